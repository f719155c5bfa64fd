static const bool zub_glsl_compile = false;

uniform float opacity;


struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

uniform Texture2D image;
uniform float4 key_color;


SamplerState def_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

float4 straight_alpha(float4 rgba)
{
	return (rgba.a > 0.0) ? float4(rgba.rgb / rgba.a, rgba.a) : float4(0.0, 0.0, 0.0, 0.0);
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


uniform float similarity;
uniform float smoothness;


float key_mask(float distance_to_key)
{
	return pow(saturate((distance_to_key - similarity) / smoothness), 1.5);
}


uniform float gamma;
uniform float contrast;
uniform float brightness;


float3 adjust_kept(float3 rgb)
{
	return saturate(pow(max(rgb, float3(0.0, 0.0, 0.0)), float3(gamma, gamma, gamma)) *
				contrast +
			brightness);
}


float4 color_key_pixel(float2 uv, bool linear_input)
{
	float4 rgba = straight_alpha(image.Sample(def_sampler, uv));
	float3 rgb = linear_input ? srgb_encode(rgba.rgb) : rgba.rgb;
	float mask = key_mask(distance(key_color.rgb, rgb));
	return float4(adjust_kept(rgb), rgba.a * mask);
}


float srgb_decode_channel(float u)
{
	return (u <= 0.04045) ? (u / 12.92) : pow((u + 0.055) / 1.055, 2.4);
}


float3 srgb_decode(float3 v)
{
	return float3(srgb_decode_channel(v.r), srgb_decode_channel(v.g),
		      srgb_decode_channel(v.b));
}


float4 PSColorKey(VertInOut frag_in)
{
	float4 keyed = color_key_pixel(frag_in.uv, true);
	float a = keyed.a * opacity;
	return float4(srgb_decode(keyed.rgb) * a, a);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSColorKey(frag_in);
}
