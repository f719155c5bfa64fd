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

const float gain = 2.0;
const vec4 tint = vec4(1.0, 0.5, 0.25, 1.0);
const int count = 3;
uniform vec4 list[3];
uniform mat4x4 color_matrix;

in vec2 _vertex_shader_attrib0;

out vec4 _pixel_shader_attrib0;

struct VertInOut {
	vec4 pos;
	vec2 uv;
};

vec4 PSConsts(VertInOut vert_in)
{
	vec4 sum = vec4(0.0, 0.0, 0.0, 0.0);
	for (int i = 0; i < count; i++)
		sum += list[i];
	return ((sum * tint * gain) * (color_matrix));
}

vec4 _main_wrap(VertInOut vert_in)
{
	return PSConsts(vert_in);
}

void main(void)
{
	VertInOut vert_in;
	vert_in.pos = gl_FragCoord;
	vert_in.uv = _vertex_shader_attrib0;

	_pixel_shader_attrib0 = _main_wrap(vert_in);
}
