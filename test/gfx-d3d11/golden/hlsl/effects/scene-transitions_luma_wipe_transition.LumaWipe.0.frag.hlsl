static const bool zub_glsl_compile = false;

uniform Texture2D l_tex;
uniform bool invert;
uniform float softness;
uniform float progress;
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

float4 PSLumaWipe(VertData v_in)
{
	float luma = l_tex.Sample(textureSampler, v_in.uv).r;
	if (invert)
		luma = 1.0 - luma;
	 
	 
	float time = lerp(0.0, 1.0 + softness, progress);
	float t = (luma <= time - softness) ? 1.0
		: ((luma >= time) ? 0.0 : (time - luma) / softness);
	float4 a = a_tex.Sample(textureSampler, v_in.uv);
	float4 b = b_tex.Sample(textureSampler, v_in.uv);
	return lerp(a, b, t);
}

float4 main(VertData v_in) : SV_Target
{
	return PSLumaWipe(v_in);
}
