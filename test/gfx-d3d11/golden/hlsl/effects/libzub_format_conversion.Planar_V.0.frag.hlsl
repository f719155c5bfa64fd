static const bool zub_glsl_compile = false;

uniform float4 color_vec2;
struct FragPos {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float yuv_of(float3 rgb, float4 row)
{
	return dot(row.xyz, rgb) + row.w;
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


float4 PSPlaneChroma(FragPos frag_in, float4 row)
{
	return float4(yuv_of(rgb_at(frag_in.uv), row), 0.0, 0.0, 1.0);
}

float4 main(FragPos frag_in) : SV_Target
{
	return PSPlaneChroma(frag_in,color_vec2);
}
