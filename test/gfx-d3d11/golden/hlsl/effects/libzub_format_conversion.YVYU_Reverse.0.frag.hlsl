static const bool zub_glsl_compile = false;

uniform float width_d2;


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


uniform Texture2D image;


float4 texel_bytes(int2 p)
{
	float4 bgra = image.Load(int3(p, 0));
	return float4(bgra.b, bgra.g, bgra.r, bgra.a);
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


float4 PSPacked422Reverse(FragPos frag_in, int y0_at, int u_at, int y1_at, int v_at)
{
	int2 p = pixel_of(frag_in.uv);
	int texel = p.x / 2;
	int last = int(ceil(width_d2)) - 1;
	float4 here = texel_bytes(int2(texel, p.y));
	float4 next = texel_bytes(int2(min(texel + 1, last), p.y));
	bool odd = (p.x - texel * 2) == 1;
	float y = odd ? here[y1_at] : here[y0_at];
	float u = odd ? (here[u_at] + next[u_at]) * 0.5 : here[u_at];
	float v = odd ? (here[v_at] + next[v_at]) * 0.5 : here[v_at];
	return float4(rgb_of(float3(y, u, v)), 1.0);
}

float4 main(FragPos frag_in) : SV_Target
{
	return PSPacked422Reverse(frag_in,0,3,2,1);
}
