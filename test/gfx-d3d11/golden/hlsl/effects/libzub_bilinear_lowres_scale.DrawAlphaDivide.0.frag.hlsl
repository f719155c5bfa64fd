static const bool zub_glsl_compile = false;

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


uniform Texture2D image;


SamplerState def_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

float4 sample_lowres(float2 uv, float2 footprint_uv)
{
	float4 sum = float4(0.0, 0.0, 0.0, 0.0);
	for (int y = 0; y < 4; y++) {
		for (int x = 0; x < 4; x++) {
			float2 offset = (float2(float(x), float(y)) + 0.5) / 4.0 - 0.5;
			sum += image.Sample(def_sampler, uv + offset * footprint_uv);
		}
	}
	return sum / 16.0;
}


float4 PSLowres(VertInOut frag_in, int variant)
{
	float2 footprint_uv = fwidth(frag_in.uv);
	return draw_variant(sample_lowres(frag_in.uv, footprint_uv), variant, multiplier);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSLowres(frag_in,4);
}
