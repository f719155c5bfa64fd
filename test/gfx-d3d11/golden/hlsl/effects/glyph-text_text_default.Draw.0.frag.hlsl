static const bool zub_glsl_compile = false;

uniform Texture2D image;


SamplerState def_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

struct VertInOut {
	float4 pos : SV_Position;
	float4 color : COLOR;
	float2 uv : TEXCOORD0;
};

float4 PSDraw(VertInOut frag_in)
{
	float4 color = frag_in.color;
	color.a *= image.Sample(def_sampler, frag_in.uv).a;
	return color;
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSDraw(frag_in);
}
