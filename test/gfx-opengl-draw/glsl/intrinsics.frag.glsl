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
uniform float amount;

in vec2 _vertex_shader_attrib0;

out vec4 _pixel_shader_attrib0;

struct VertInOut {
	vec4 pos;
	vec2 uv;
};

float mainly(float x)
{
	return fract(x) + inversesqrt(x + 1.0) + mod(x, 2.0);
}

vec4 PSMath(VertInOut vert_in)
{
	float s1, c1, s2, c2;
	float sincos_var_internal_1 = (vert_in.uv.x); s1 = sin(sincos_var_internal_1); c1 = cos(sincos_var_internal_1);
	float sincos_var_internal_2 = (amount * 2.0); s2 = sin(sincos_var_internal_2); c2 = cos(sincos_var_internal_2);
	float a = atan(s1, c1) + dFdx(vert_in.uv.x) + dFdy(vert_in.uv.y);
	vec3 rgb = mix(color.rgb, vec3(s2, c2, a), clamp(amount, 0.0, 1.0));
	return vec4(rgb, mainly(a));
}

vec4 _main_wrap(VertInOut vert_in)
{
	return PSMath(vert_in);
}

void main(void)
{
	VertInOut vert_in;
	vert_in.pos = gl_FragCoord;
	vert_in.uv = _vertex_shader_attrib0;

	_pixel_shader_attrib0 = _main_wrap(vert_in);
}
