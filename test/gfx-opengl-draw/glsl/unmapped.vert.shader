float4 VSPlain(float4 pos : POSITION)
{
	return pos;
}

float4 main(float4 pos : POSITION)
{
	return VSPlain(pos);
}
