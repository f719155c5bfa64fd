static const bool zub_glsl_compile = false;

uniform Texture2D image;
uniform float3 color_range_min;
uniform float3 color_range_max;


SamplerState def_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

struct FragPos {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float4 PSY800(FragPos frag_in, bool limited)
{
	float y = image.Sample(def_sampler, frag_in.uv).r;
	if (limited)
		y = clamp((y - color_range_min.x) / (color_range_max.x - color_range_min.x), 0.0, 1.0);
	return float4(y, y, y, 1.0);
}

float4 main(FragPos frag_in) : SV_Target
{
	return PSY800(frag_in,false);
}
