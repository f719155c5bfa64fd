static const bool zub_glsl_compile = false;

uniform float4x4 ViewProj;

struct Inner {
	float2 a : TEXCOORD1;
	float4 b : COLOR;
};

struct VertIn {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
	float2 uv2 : TEXCOORD1;
	float4 col : COLOR;
};

struct VertOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
	Inner inner;
};

VertOut VSNames(VertIn v)
{
	VertOut o;
	o.pos = mul(float4(v.pos.xyz, 1.0), ViewProj);
	o.uv = v.uv;
	o.inner.a = v.uv2;
	o.inner.b = v.col;
	return o;
}

VertOut main(VertIn v)
{
	return VSNames(v);
}
