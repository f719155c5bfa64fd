static const bool zub_glsl_compile = false;

uniform float width_i;
uniform float4 color_vec0;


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


float4 PSPlaneYPacked(FragPos frag_in)
{
	float4 y;
	y.x = yuv_of(rgb_at(frag_in.uv - float2(1.5 * width_i, 0.0)), color_vec0);
	y.y = yuv_of(rgb_at(frag_in.uv - float2(0.5 * width_i, 0.0)), color_vec0);
	y.z = yuv_of(rgb_at(frag_in.uv + float2(0.5 * width_i, 0.0)), color_vec0);
	y.w = yuv_of(rgb_at(frag_in.uv + float2(1.5 * width_i, 0.0)), color_vec0);
	return y;
}

float4 main(FragPos frag_in) : SV_Target
{
	return PSPlaneYPacked(frag_in);
}
