static const bool zub_glsl_compile = false;

float4 VSPlain(float4 pos : SV_Position)
{
	return pos;
}

float4 main(float4 pos : SV_Position)
{
	return VSPlain(pos);
}
