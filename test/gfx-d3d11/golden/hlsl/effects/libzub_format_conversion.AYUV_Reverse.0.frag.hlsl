static const bool zub_glsl_compile = false;

struct FragPos {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

uniform Texture2D image;


float4 texel_bytes(int2 p)
{
	float4 bgra = image.Load(int3(p, 0));
	return float4(bgra.b, bgra.g, bgra.r, bgra.a);
}


uniform float width;
uniform float height;


int2 pixel_of(float2 uv)
{
	return int2(floor(uv * float2(width, height)));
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


float4 PSAYUVReverse(FragPos frag_in)
{
	float4 b = texel_bytes(pixel_of(frag_in.uv));
	return float4(rgb_of(b.yzw), b.x);
}

float4 main(FragPos frag_in) : SV_Target
{
	return PSAYUVReverse(frag_in);
}
