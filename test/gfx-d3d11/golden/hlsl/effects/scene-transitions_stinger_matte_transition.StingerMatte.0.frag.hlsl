static const bool zub_glsl_compile = false;

uniform Texture2D matte_tex;
uniform bool invert_matte;
uniform Texture2D a_tex;
uniform Texture2D b_tex;


SamplerState textureSampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

struct VertData {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float4 PSStingerMatte(VertData v_in)
{
	float matte = matte_tex.Sample(textureSampler, v_in.uv).r;
	if (invert_matte)
		matte = 1.0 - matte;
	float4 a = a_tex.Sample(textureSampler, v_in.uv);
	float4 b = b_tex.Sample(textureSampler, v_in.uv);
	return lerp(a, b, matte);
}

float4 main(VertData v_in) : SV_Target
{
	return PSStingerMatte(v_in);
}
