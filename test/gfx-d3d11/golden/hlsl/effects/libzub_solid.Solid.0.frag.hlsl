static const bool zub_glsl_compile = false;

uniform float4 color;


struct SolidVertInOut {
	float4 pos : SV_Position;
};

float4 PSSolid(SolidVertInOut frag_in)
{
	return color;
}

float4 main(SolidVertInOut frag_in) : SV_Target
{
	return PSSolid(frag_in);
}
