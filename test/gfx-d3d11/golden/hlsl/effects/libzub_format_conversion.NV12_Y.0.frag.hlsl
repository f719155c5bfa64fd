static const bool zub_glsl_compile = false;

uniform float4 color_vec0;


struct FragPos {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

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


float yuv_of(float3 rgb, float4 row)
{
	return dot(row.xyz, rgb) + row.w;
}


float4 PSPlaneY(FragPos frag_in)
{
	float3 rgb = rgb_at(frag_in.uv);
	return float4(yuv_of(rgb, color_vec0), 0.0, 0.0, 1.0);
}

float4 main(FragPos frag_in) : SV_Target
{
	return PSPlaneY(frag_in);
}
