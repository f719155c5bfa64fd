static const bool zub_glsl_compile = false;

uniform float texture_width;
uniform float texture_height;
uniform Texture2D image;
uniform float sharpness;


SamplerState def_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float4 PSSharpen(VertInOut frag_in)
{
	float2 step = float2(1.0 / texture_width, 1.0 / texture_height);
	float4 centre = image.Sample(def_sampler, frag_in.uv);
	float4 around = image.Sample(def_sampler, frag_in.uv + float2(step.x, 0.0)) +
			image.Sample(def_sampler, frag_in.uv - float2(step.x, 0.0)) +
			image.Sample(def_sampler, frag_in.uv + float2(0.0, step.y)) +
			image.Sample(def_sampler, frag_in.uv - float2(0.0, step.y));
	float4 sharpened = centre + (centre * 4.0 - around) * sharpness;
	float a = centre.a;
	return float4(clamp(sharpened.rgb, float3(0.0, 0.0, 0.0), float3(a, a, a)), a);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSSharpen(frag_in);
}
