static const bool zub_glsl_compile = false;

uniform Texture2D image;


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


float3 expand_range(float3 rgb)
{
	return clamp((rgb - color_range_min) / (color_range_max - color_range_min), 0.0, 1.0);
}


float4 PSRGBLimited(FragPos frag_in)
{
	float4 rgba = image.Sample(def_sampler, frag_in.uv);
	return float4(expand_range(rgba.rgb), rgba.a);
}

float4 main(FragPos frag_in) : SV_Target
{
	return PSRGBLimited(frag_in);
}
