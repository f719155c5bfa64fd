static const bool zub_glsl_compile = false;

uniform float width_i;
uniform float4 color_vec1;
uniform float4 color_vec2;


struct FragPos {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

uniform float height_i;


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


float4 PSPlaneUVPacked(FragPos frag_in)
{
	float3 first = rgb_left_chroma(frag_in.uv - float2(width_i, 0.0));
	float3 second = rgb_left_chroma(frag_in.uv + float2(width_i, 0.0));
	return float4(yuv_of(first, color_vec1), yuv_of(first, color_vec2),
		      yuv_of(second, color_vec1), yuv_of(second, color_vec2));
}

float4 main(FragPos frag_in) : SV_Target
{
	return PSPlaneUVPacked(frag_in);
}
