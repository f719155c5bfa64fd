static const bool zub_glsl_compile = false;

uniform float4 color;
uniform float amount;

struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float mainly(float x)
{
	return frac(x) + rsqrt(x + 1.0) + fmod(x, 2.0);
}

float4 PSMath(VertInOut vert_in)
{
	float s1, c1, s2, c2;
	sincos(vert_in.uv.x, s1, c1);
	sincos(amount * 2.0, s2, c2);
	float a = atan2(s1, c1) + ddx(vert_in.uv.x) + ddy(vert_in.uv.y);
	float3 rgb = lerp(color.rgb, float3(s2, c2, a), saturate(amount));
	return float4(rgb, mainly(a));
}

float4 main(VertInOut vert_in) : SV_Target
{
	return PSMath(vert_in);
}
