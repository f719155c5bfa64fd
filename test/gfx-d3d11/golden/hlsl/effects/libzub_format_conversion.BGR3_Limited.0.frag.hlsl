static const bool zub_glsl_compile = false;

uniform Texture2D image;


struct FragPos {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

uniform float width;
uniform float height;


int2 pixel_of(float2 uv)
{
	return int2(floor(uv * float2(width, height)));
}


uniform float3 color_range_min;
uniform float3 color_range_max;


float3 expand_range(float3 rgb)
{
	return clamp((rgb - color_range_min) / (color_range_max - color_range_min), 0.0, 1.0);
}


float4 PSBGR3(FragPos frag_in, bool limited)
{
	int2 p = pixel_of(frag_in.uv);
	float b = image.Load(int3(p.x * 3, p.y, 0)).r;
	float g = image.Load(int3(p.x * 3 + 1, p.y, 0)).r;
	float r = image.Load(int3(p.x * 3 + 2, p.y, 0)).r;
	float3 rgb = float3(r, g, b);
	return float4(limited ? expand_range(rgb) : rgb, 1.0);
}

float4 main(FragPos frag_in) : SV_Target
{
	return PSBGR3(frag_in,true);
}
