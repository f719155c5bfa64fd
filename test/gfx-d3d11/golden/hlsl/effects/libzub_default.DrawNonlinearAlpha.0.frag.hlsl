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

float srgb_linear_to_nonlinear_channel(float u)
{
	return (u <= 0.0031308) ? (12.92 * u) : ((1.055 * pow(u, 1.0 / 2.4)) - 0.055);
}


float3 srgb_linear_to_nonlinear(float3 v)
{
	return float3(srgb_linear_to_nonlinear_channel(v.r), srgb_linear_to_nonlinear_channel(v.g),
		      srgb_linear_to_nonlinear_channel(v.b));
}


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


float srgb_nonlinear_to_linear_channel(float u)
{
	return (u <= 0.04045) ? (u / 12.92) : pow((u + 0.055) / 1.055, 2.4);
}


float3 srgb_nonlinear_to_linear(float3 v)
{
	return float3(srgb_nonlinear_to_linear_channel(v.r), srgb_nonlinear_to_linear_channel(v.g),
		      srgb_nonlinear_to_linear_channel(v.b));
}


float4 PSDrawNonlinearAlpha(VertInOut frag_in, int variant)
{
	float4 rgba = image.Sample(def_sampler, frag_in.uv);
	float3 encoded = srgb_linear_to_nonlinear(rgba.rgb) * rgba.a;
	return draw_variant(float4(srgb_nonlinear_to_linear(encoded), rgba.a), variant,
			    multiplier);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSDrawNonlinearAlpha(frag_in,0);
}
