static const bool zub_glsl_compile = false;

uniform float opacity;


struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

uniform Texture2D image;
uniform float similarity;
uniform float spill;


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


uniform float2 chroma_key;
uniform float2 pixel_size;


float2 chroma_of(float3 rgb)
{
	float cb = -0.100644 * rgb.r - 0.338572 * rgb.g + 0.439216 * rgb.b + 0.501961;
	float cr = 0.439216 * rgb.r - 0.398942 * rgb.g - 0.040274 * rgb.b + 0.501961;
	return float2(cb, cr);
}




float3 encoded_at(float2 uv, bool linear_input)
{
	float3 rgb = straight_alpha(image.Sample(def_sampler, uv)).rgb;
	return linear_input ? srgb_encode(rgb) : rgb;
}


float box_chroma_distance(float3 centre, float2 uv, bool linear_input)
{
	float sum = distance(chroma_key, chroma_of(centre)) * 9.0;
	for (int y = -1; y <= 1; y++) {
		for (int x = -1; x <= 1; x++) {
			float2 offset = float2(float(x), float(y)) * pixel_size;
			sum += distance(chroma_key, chroma_of(encoded_at(uv + offset, linear_input)));
		}
	}
	return sum / 18.0;
}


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


float4 chroma_key_pixel(float2 uv, bool linear_input)
{
	float4 rgba = straight_alpha(image.Sample(def_sampler, uv));
	float3 rgb = linear_input ? srgb_encode(rgba.rgb) : rgba.rgb;
	float d = box_chroma_distance(rgb, uv, linear_input);
	float mask = key_mask(d);
	float spill_amount = pow(saturate((d - similarity) / spill), 1.5);
	float luma = dot(rgb, float3(0.2126, 0.7152, 0.0722));
	rgb = lerp(float3(luma, luma, luma), rgb, spill_amount);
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


float4 PSChromaKey(VertInOut frag_in)
{
	float4 keyed = chroma_key_pixel(frag_in.uv, true);
	float a = keyed.a * opacity;
	return float4(srgb_decode(keyed.rgb) * a, a);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSChromaKey(frag_in);
}
