static const bool zub_glsl_compile = false;

uniform Texture2D image;


SamplerState def_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float4 straight_alpha(float4 rgba)
{
	return (rgba.a > 0.0) ? float4(rgba.rgb / rgba.a, rgba.a) : float4(0.0, 0.0, 0.0, 0.0);
}


uniform float lumaMin;
uniform float lumaMinSmooth;
uniform float lumaMax;
uniform float lumaMaxSmooth;


float luma_mask(float3 encoded_rgb)
{
	float luma = dot(encoded_rgb, float3(0.2126, 0.7152, 0.0722));
	float low = saturate((luma - lumaMin) / max(lumaMinSmooth, 0.00001) + 1.0);
	float high = saturate((lumaMax - luma) / max(lumaMaxSmooth, 0.00001) + 1.0);
	return low * high;
}


float srgb_encode_channel(float u)
{
	return (u <= 0.0031308) ? (12.92 * u) : ((1.055 * pow(u, 1.0 / 2.4)) - 0.055);
}


float3 srgb_encode(float3 v)
{
	return float3(srgb_encode_channel(v.r), srgb_encode_channel(v.g),
		      srgb_encode_channel(v.b));
}


float4 PSLumaKey(VertInOut frag_in)
{
	float4 rgba = straight_alpha(image.Sample(def_sampler, frag_in.uv));
	float a = rgba.a * luma_mask(srgb_encode(rgba.rgb));
	return float4(rgba.rgb * a, a);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSLumaKey(frag_in);
}
