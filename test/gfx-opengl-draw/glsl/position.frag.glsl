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

uniform vec4 color;


out vec4 _pixel_shader_attrib0;

vec4 PSPosition(vec4 pos)
{
	return color * fract(pos.x / 2.0);
}

vec4 _main_wrap(vec4 pos)
{
	return PSPosition(pos);
}

void main(void)
{
	vec4 pos;
	pos = gl_FragCoord;

	_pixel_shader_attrib0 = _main_wrap(pos);
}
