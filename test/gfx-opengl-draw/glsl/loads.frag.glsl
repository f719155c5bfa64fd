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
uniform sampler3D volume;
uniform sampler2D overlay;

in vec2 _vertex_shader_attrib0;

out vec4 _pixel_shader_attrib0;

struct VertInOut {
	vec4 pos;
	vec2 uv;
};

vec4 PSLoad(VertInOut vert_in)
{
	ivec2 p = ivec2(vert_in.pos.xy);
	vec4 a = zub_load_2d(image, ivec3(p, 0));
	vec4 b = zub_load_3d(volume, ivec4(p, 0, 0));
	vec4 c = textureLod(overlay, vert_in.uv, 0.0);
	return a + b + c;
}

vec4 _main_wrap(VertInOut vert_in)
{
	return PSLoad(vert_in);
}

void main(void)
{
	VertInOut vert_in;
	vert_in.pos = gl_FragCoord;
	vert_in.uv = _vertex_shader_attrib0;

	_pixel_shader_attrib0 = _main_wrap(vert_in);
}
