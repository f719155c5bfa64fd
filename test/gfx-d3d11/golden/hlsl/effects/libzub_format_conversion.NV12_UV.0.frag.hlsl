static const bool zub_glsl_compile = false;

uniform float4 color_vec1;
uniform float4 color_vec2;


struct FragPos {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

uniform float height_i;
uniform float width_i;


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


float3 rgb_left_chroma(float2 uv)
{
	float2 up = float2(0.0, -0.5 * height_i);
	float2 down = float2(0.0, 0.5 * height_i);
	float2 left = uv - float2(1.5 * width_i, 0.0);
	float2 centre = uv - float2(0.5 * width_i, 0.0);
	float2 right = uv + float2(0.5 * width_i, 0.0);
	float3 sum = rgb_at(left + up) + rgb_at(left + down) + rgb_at(right + up) +
		     rgb_at(right + down);
	sum += (rgb_at(centre + up) + rgb_at(centre + down)) * 2.0;
	return sum * 0.125;
}


float yuv_of(float3 rgb, float4 row)
{
	return dot(row.xyz, rgb) + row.w;
}


float4 PSPlaneUV(FragPos frag_in)
{
	float3 rgb = rgb_left_chroma(frag_in.uv);
	return float4(yuv_of(rgb, color_vec1), yuv_of(rgb, color_vec2), 0.0, 1.0);
}

float4 main(FragPos frag_in) : SV_Target
{
	return PSPlaneUV(frag_in);
}
