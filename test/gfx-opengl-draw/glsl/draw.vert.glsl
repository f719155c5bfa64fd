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

out vec2 _vertex_shader_attrib0;

out gl_PerVertex {
	vec4 gl_Position;
};

struct VertInOut {
	vec4 pos;
	vec2 uv;
};

VertInOut VSDefault(VertInOut vert_in)
{
	VertInOut vert_out;
	vert_out.pos = ((vec4(vert_in.pos.xyz, 1.0)) * (ViewProj));
	vert_out.uv = vert_in.uv;
	return vert_out;
}

VertInOut _main_wrap(VertInOut vert_in)
{
	return VSDefault(vert_in);
}

void main(void)
{
	VertInOut vert_in;
	VertInOut outputval;

	vert_in.pos = _input_attrib0;
	vert_in.uv = _input_attrib1;

	outputval = _main_wrap(vert_in);

	gl_Position = outputval.pos;
	_vertex_shader_attrib0 = outputval.uv;
}
