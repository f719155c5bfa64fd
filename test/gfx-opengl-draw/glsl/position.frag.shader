uniform float4 color;

float4 PSPosition(float4 pos : POSITION)
{
	return color * frac(pos.x / 2.0);
}

float4 main(float4 pos : POSITION) : TARGET
{
	return PSPosition(pos);
}
