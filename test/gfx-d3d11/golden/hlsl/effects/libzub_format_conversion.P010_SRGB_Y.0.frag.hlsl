static const bool zub_glsl_compile = false;

uniform float4 color_vec0;


struct FragPos {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

uniform float sdr_white_nits_over_maximum;
uniform float hlg_lw;


float3 linear_to_st2084(float3 v)
{
	float3 y = pow(clamp(v, 0.0, 1.0), float3(0.1593017578125, 0.1593017578125, 0.1593017578125));
	float3 num = 0.8359375 + 18.8515625 * y;
	float3 den = 1.0 + 18.6875 * y;
	return pow(num / den, float3(78.84375, 78.84375, 78.84375));
}


float3 rec709_to_rec2020(float3 v)
{
	return float3(dot(float3(0.6274039, 0.3292830, 0.0433131), v),
		      dot(float3(0.0690973, 0.9195404, 0.0113623), v),
		      dot(float3(0.0163914, 0.0880133, 0.8955953), v));
}


float rec2020_luminance(float3 v)
{
	return dot(float3(0.2627, 0.6780, 0.0593), v);
}


float linear_to_hlg_channel(float u)
{
	float ln = max(u, 0.0);
	return (ln <= (1.0 / 12.0)) ? sqrt(3.0 * ln)
				    : ((0.17883277 * log(12.0 * ln - 0.28466892)) + 0.55991073);
}


float3 linear_to_hlg(float3 v)
{
	return float3(linear_to_hlg_channel(v.r), linear_to_hlg_channel(v.g),
		      linear_to_hlg_channel(v.b));
}


float srgb_linear_to_nonlinear_channel(float u)
{
	return (u <= 0.0031308) ? (12.92 * u) : ((1.055 * pow(u, 1.0 / 2.4)) - 0.055);
}


float3 srgb_linear_to_nonlinear(float3 v)
{
	return float3(srgb_linear_to_nonlinear_channel(v.r), srgb_linear_to_nonlinear_channel(v.g),
		      srgb_linear_to_nonlinear_channel(v.b));
}


float3 encode_hdr(float3 rgb, int transfer)
{
	if (transfer == 1)
		return linear_to_st2084(rec709_to_rec2020(rgb) * sdr_white_nits_over_maximum);
	if (transfer == 2) {
		 
		 
		float3 display =
		    max(rec709_to_rec2020(rgb) * (sdr_white_nits_over_maximum * 10000.0 / hlg_lw), 0.0);
		float gamma = 1.2 + 0.42 * log2(hlg_lw / 1000.0) * 0.30103;
		float yd = rec2020_luminance(display);
		float3 scene = (yd > 0.0) ? (display * pow(yd, (1.0 - gamma) / gamma))
					  : float3(0.0, 0.0, 0.0);
		return linear_to_hlg(scene);
	}
	return srgb_linear_to_nonlinear(clamp(rgb, 0.0, 1.0));
}


uniform Texture2D image;


SamplerState point_sampler {
	Filter = Point;

	AddressU = Clamp;

	AddressV = Clamp;

};

float3 rgb_at(float2 uv)
{
	return image.Sample(point_sampler, uv).rgb;
}


float pack10(float v, float shift)
{
	return round(clamp(v, 0.0, 1.0) * 1023.0) * shift / 65535.0;
}


float yuv_of(float3 rgb, float4 row)
{
	return dot(row.xyz, rgb) + row.w;
}


float4 PSPlaneY10(FragPos frag_in, int transfer, float shift)
{
	float3 rgb = encode_hdr(rgb_at(frag_in.uv), transfer);
	return float4(pack10(yuv_of(rgb, color_vec0), shift), 0.0, 0.0, 1.0);
}

float4 main(FragPos frag_in) : SV_Target
{
	return PSPlaneY10(frag_in,0,64.0);
}
