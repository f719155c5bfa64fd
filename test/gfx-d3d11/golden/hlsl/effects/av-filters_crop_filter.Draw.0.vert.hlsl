static const bool zub_glsl_compile = false;

uniform float4x4 ViewProj;
uniform float2 mul_val;
uniform float2 add_val;


struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

VertInOut VSCrop(VertInOut vert_in)
{
	VertInOut vert_out;
	vert_out.pos = mul(float4(vert_in.pos.xyz, 1.0), ViewProj);
	vert_out.uv  = vert_in.uv * mul_val + add_val;
	return vert_out;
}

VertInOut main(VertInOut vert_in)
{
	return VSCrop(vert_in);
}
