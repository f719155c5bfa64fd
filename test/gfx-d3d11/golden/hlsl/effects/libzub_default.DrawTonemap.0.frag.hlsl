static const bool zub_glsl_compile = false;

uniform Texture2D image;
uniform float multiplier;


SamplerState def_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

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


float4 PSDraw(VertInOut frag_in, int variant)
{
	return draw_variant(image.Sample(def_sampler, frag_in.uv), variant, multiplier);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSDraw(frag_in,2);
}
