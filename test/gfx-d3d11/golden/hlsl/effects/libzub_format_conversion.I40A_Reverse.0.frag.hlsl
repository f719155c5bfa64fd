static const bool zub_glsl_compile = false;

uniform Texture2D image;
uniform Texture2D image1;
uniform Texture2D image2;
uniform Texture2D image3;


SamplerState def_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

struct FragPos {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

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


float4 PSPlanarReverse(FragPos frag_in, bool alpha)
{
	float y = image.Sample(def_sampler, frag_in.uv).r;
	float u = image1.Sample(def_sampler, frag_in.uv).r;
	float v = image2.Sample(def_sampler, frag_in.uv).r;
	float a = alpha ? image3.Sample(def_sampler, frag_in.uv).r : 1.0;
	return float4(rgb_of(float3(y, u, v)), a);
}

float4 main(FragPos frag_in) : SV_Target
{
	return PSPlanarReverse(frag_in,true);
}
