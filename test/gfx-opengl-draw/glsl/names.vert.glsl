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

uniform mat4x4 ViewProj;

in vec4 _input_attrib0;
in vec2 _input_attrib1;
in vec2 _input_attrib2;
in vec4 _input_attrib3;

out vec2 _vertex_shader_attrib0;
out vec2 _vertex_shader_attrib1;
out vec4 _vertex_shader_attrib2;

out gl_PerVertex {
	vec4 gl_Position;
};

struct Inner {
	vec2 a;
	vec4 b;
};

struct VertIn {
	vec4 pos;
	vec2 uv;
	vec2 uv2;
	vec4 col;
};

struct VertOut {
	vec4 pos;
	vec2 uv;
	Inner inner;
};

VertOut VSNames(VertIn v)
{
	VertOut o;
	o.pos = ((vec4(v.pos.xyz, 1.0)) * (ViewProj));
	o.uv = v.uv;
	o.inner.a = v.uv2;
	o.inner.b = v.col;
	return o;
}

VertOut _main_wrap(VertIn v)
{
	return VSNames(v);
}

void main(void)
{
	VertIn v;
	VertOut outputval;

	v.pos = _input_attrib0;
	v.uv = _input_attrib1;
	v.uv2 = _input_attrib2;
	v.col = _input_attrib3;

	outputval = _main_wrap(v);

	gl_Position = outputval.pos;
	_vertex_shader_attrib0 = outputval.uv;
	_vertex_shader_attrib1 = outputval.inner.a;
	_vertex_shader_attrib2 = outputval.inner.b;
}
