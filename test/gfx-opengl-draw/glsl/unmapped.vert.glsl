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


in vec4 _input_attrib0;

out vec4 _vertex_shader_attrib0;

out gl_PerVertex {
	vec4 gl_Position;
};

vec4 VSPlain(vec4 pos)
{
	return pos;
}

vec4 _main_wrap(vec4 pos)
{
	return VSPlain(pos);
}

void main(void)
{
	vec4 pos;
	pos = _input_attrib0;

	_vertex_shader_attrib0 = _main_wrap(pos);
}
