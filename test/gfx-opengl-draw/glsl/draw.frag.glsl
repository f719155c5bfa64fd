#version 330

const bool zub_glsl_compile = true;

vec4 zub_load_2d(sampler2D s, ivec3 p_lod)
{
	int lod = p_lod.z;
	vec2 size = textureSize(s, lod);
	vec2 p = (vec2(p_lod.xy) + 0.5) / size;
	vec4 color = textureLod(s, p, lod);
	return color;
}

vec4 zub_load_3d(sampler3D s, ivec4 p_lod)
{
	int lod = p_lod.w;
	vec3 size = textureSize(s, lod);
	vec3 p = (vec3(p_lod.xyz) + 0.5) / size;
	vec4 color = textureLod(s, p, lod);
	return color;
}

uniform sampler2D image;

in vec2 _vertex_shader_attrib0;

out vec4 _pixel_shader_attrib0;

struct VertInOut {
	vec4 pos;
	vec2 uv;
};

vec4 PSDrawBare(VertInOut vert_in)
{
	return texture(image, vert_in.uv);
}

vec4 _main_wrap(VertInOut vert_in)
{
	return PSDrawBare(vert_in);
}

void main(void)
{
	VertInOut vert_in;
	vert_in.pos = gl_FragCoord;
	vert_in.uv = _vertex_shader_attrib0;

	_pixel_shader_attrib0 = _main_wrap(vert_in);
}
