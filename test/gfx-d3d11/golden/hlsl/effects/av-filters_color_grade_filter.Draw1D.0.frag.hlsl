static const bool zub_glsl_compile = false;

uniform float3 clut_scale;
uniform float3 clut_offset;
uniform Texture2D clut_1d;
uniform float clut_amount;


SamplerState clut_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

	AddressW = Clamp;

};

struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

uniform Texture2D image;


SamplerState def_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

float4 straight_alpha(float4 rgba)
{
	return (rgba.a > 0.0) ? float4(rgba.rgb / rgba.a, rgba.a) : float4(0.0, 0.0, 0.0, 0.0);
}


float4 source_pixel(VertInOut frag_in)
{
	return straight_alpha(image.Sample(def_sampler, frag_in.uv));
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


float4 premultiplied(float3 rgb, float a)
{
	return float4(rgb * a, a);
}


float4 PSDraw1D(VertInOut frag_in)
{
	float4 src = source_pixel(frag_in);
	float3 coord = srgb_encode(saturate(src.rgb)) * clut_scale + clut_offset;
	float r = clut_1d.Sample(clut_sampler, float2(coord.r, 0.5)).r;
	float g = clut_1d.Sample(clut_sampler, float2(coord.g, 0.5)).g;
	float b = clut_1d.Sample(clut_sampler, float2(coord.b, 0.5)).b;
	float3 mixed = lerp(src.rgb, float3(r, g, b), clut_amount);
	return premultiplied(mixed, src.a);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSDraw1D(frag_in);
}
