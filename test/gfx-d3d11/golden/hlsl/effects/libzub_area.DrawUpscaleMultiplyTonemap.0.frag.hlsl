static const bool zub_glsl_compile = false;

uniform float2 base_dimension;
uniform float multiplier;


struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float3 tonemap_to_sdr(float3 v)
{
	float3 c = max(v, 0.0);
	float peak = max(c.r, max(c.g, c.b));
	float knee = 0.75;
	if (peak <= knee)
		return c;
	float mapped = knee + (1.0 - knee) * (1.0 - exp(-(peak - knee) / (1.0 - knee)));
	return c * (mapped / peak);
}


float4 draw_variant(float4 rgba, int variant, float m)
{
	float3 rgb = rgba.rgb;
	if (variant == 1 || variant == 3)
		rgb = rgb * m;
	if (variant == 2 || variant == 3)
		rgb = tonemap_to_sdr(rgb);
	if (variant == 4)
		rgb = (rgba.a > 0.0) ? (rgb / rgba.a) : float3(0.0, 0.0, 0.0);
	return float4(rgb, rgba.a);
}




float coverage(float k, float lo, float hi)
{
	return max(min(hi, k + 1.0) - max(lo, k), 0.0);
}


uniform Texture2D image;
uniform float2 base_dimension_i;


SamplerState texel_sampler {
	Filter = Point;

	AddressU = Clamp;

	AddressV = Clamp;

};

float4 texel_at(float2 t)
{
	return image.Sample(texel_sampler, (t + 0.5) * base_dimension_i);
}


float4 sample_area(float2 uv, float2 footprint, int taps)
{
	float2 centre = uv * base_dimension;
	float2 lo = centre - footprint * 0.5;
	float2 hi = centre + footprint * 0.5;
	float2 first = floor(lo);
	float4 sum = float4(0.0, 0.0, 0.0, 0.0);
	float total = 0.0;
	for (int y = 0; y < taps; y++) {
		float ty = first.y + float(y);
		float wy = coverage(ty, lo.y, hi.y);
		for (int x = 0; x < taps; x++) {
			float tx = first.x + float(x);
			float w = wy * coverage(tx, lo.x, hi.x);
			sum += texel_at(float2(tx, ty)) * w;
			total += w;
		}
	}
	return (total > 0.0) ? (sum / total) : texel_at(floor(centre));
}


float4 PSArea(VertInOut frag_in, int taps, int variant)
{
	 
	float2 footprint = max(fwidth(frag_in.uv) * base_dimension, float2(0.00001, 0.00001));
	return draw_variant(sample_area(frag_in.uv, footprint, taps), variant, multiplier);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSArea(frag_in,2,3);
}
