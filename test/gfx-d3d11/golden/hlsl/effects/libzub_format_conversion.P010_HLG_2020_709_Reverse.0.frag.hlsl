static const bool zub_glsl_compile = false;

uniform Texture2D image;
uniform Texture2D image1;


SamplerState def_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

struct FragPos {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

uniform float maximum_over_sdr_white_nits;
uniform float hlg_exponent;


float3 rec2020_to_rec709(float3 v)
{
	return float3(dot(float3(1.6604910, -0.5876411, -0.0728499), v),
		      dot(float3(-0.1245505, 1.1328999, -0.0083494), v),
		      dot(float3(-0.0181508, -0.1005789, 1.1187297), v));
}


float3 st2084_to_linear(float3 v)
{
	float3 e = pow(clamp(v, 0.0, 1.0), float3(1.0 / 78.84375, 1.0 / 78.84375, 1.0 / 78.84375));
	float3 num = max(e - 0.8359375, 0.0);
	float3 den = 18.8515625 - 18.6875 * e;
	return pow(num / den, float3(1.0 / 0.1593017578125, 1.0 / 0.1593017578125,
				   1.0 / 0.1593017578125));
}


float hlg_to_linear_channel(float u)
{
	float e = max(u, 0.0);
	return (e <= 0.5) ? ((e * e) / 3.0) : ((exp((e - 0.55991073) / 0.17883277) + 0.28466892) / 12.0);
}


float3 hlg_to_linear(float3 v)
{
	return float3(hlg_to_linear_channel(v.r), hlg_to_linear_channel(v.g),
		      hlg_to_linear_channel(v.b));
}


float rec2020_luminance(float3 v)
{
	return dot(float3(0.2627, 0.6780, 0.0593), v);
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


float3 decode_hdr(float3 rgb, int transfer)
{
	if (transfer == 1)
		return rec2020_to_rec709(st2084_to_linear(rgb) * maximum_over_sdr_white_nits);
	if (transfer == 2) {
		float3 scene = hlg_to_linear(rgb);
		float ys = rec2020_luminance(scene);
		float3 display = (ys > 0.0) ? (scene * pow(ys, hlg_exponent)) : float3(0.0, 0.0, 0.0);
		return rec2020_to_rec709(display * maximum_over_sdr_white_nits);
	}
	return srgb_nonlinear_to_linear(rgb);
}


uniform float3 color_range_min;
uniform float3 color_range_max;
uniform float4 color_vec0;
uniform float4 color_vec1;
uniform float4 color_vec2;


float3 rgb_of(float3 yuv)
{
	float3 v = clamp(yuv, color_range_min, color_range_max);
	return float3(dot(color_vec0.xyz, v) + color_vec0.w, dot(color_vec1.xyz, v) + color_vec1.w,
		      dot(color_vec2.xyz, v) + color_vec2.w);
}


float4 PSP010Reverse(FragPos frag_in, int transfer)
{
	float scale = 65535.0 / 65472.0;
	float y = image.Sample(def_sampler, frag_in.uv).r * scale;
	float2 uv = image1.Sample(def_sampler, frag_in.uv).rg * scale;
	return float4(decode_hdr(rgb_of(float3(y, uv)), transfer), 1.0);
}

float4 main(FragPos frag_in) : SV_Target
{
	return PSP010Reverse(frag_in,2);
}
