static const bool zub_glsl_compile = false;

uniform float4 color;

float4 PSPosition(float4 pos : SV_Position)
{
	return color * frac(pos.x / 2.0);
}

float4 main(float4 pos : SV_Position) : SV_Target
{
	return PSPosition(pos);
}
