static const bool zub_glsl_compile = false;

struct FragPos {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

struct VertexIndex {
	uint id : SV_VertexID;
};

FragPos VSFullTarget(VertexIndex v_in)
{
	float id_high = float(v_in.id >> 1u);
	float id_low = float(v_in.id & 1u);
	FragPos vert_out;
	vert_out.pos = float4(id_high * 4.0 - 1.0, id_low * 4.0 - 1.0, 0.0, 1.0);

	vert_out.uv = float2(id_high * 2.0, 1.0 - id_low * 2.0);

	return vert_out;
}

FragPos main(VertexIndex v_in)
{
	return VSFullTarget(v_in);
}
