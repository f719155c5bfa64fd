static const bool zub_glsl_compile = false;

uniform float4x4 ViewProj;
uniform float2 mul_val;
uniform float2 add_val;


struct MaskInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
	float2 uv2 : TEXCOORD1;
};

struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

MaskInOut VSMask(VertInOut vert_in)
{
	MaskInOut vert_out;
	vert_out.pos = mul(float4(vert_in.pos.xyz, 1.0), ViewProj);
	vert_out.uv  = vert_in.uv;
	vert_out.uv2 = vert_in.uv * mul_val + add_val;
	return vert_out;
}

MaskInOut main(VertInOut vert_in)
{
	return VSMask(vert_in);
}
