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



out vec2 _vertex_shader_attrib0;

out gl_PerVertex {
	vec4 gl_Position;
};

struct VertIdIn {
	uint id;
};

struct VertInOut {
	vec4 pos;
	vec2 uv;
};

VertInOut VSFullFrame(VertIdIn v_in)
{
	float id_high = float(v_in.id >> 1u);
	float id_low = float(v_in.id & 1u);
	VertInOut vert_out;
	vert_out.pos = vec4(id_high * 4.0 - 1.0, id_low * 4.0 - 1.0, 0.0, 1.0);
	vert_out.uv = vec2(id_high * 2.0, 1.0 - id_low * 2.0);
	return vert_out;
}

VertInOut _main_wrap(VertIdIn v_in)
{
	return VSFullFrame(v_in);
}

void main(void)
{
	VertIdIn v_in;
	VertInOut outputval;

	v_in.id = uint(gl_VertexID);

	outputval = _main_wrap(v_in);

	gl_Position = outputval.pos;
	_vertex_shader_attrib0 = outputval.uv;
}
