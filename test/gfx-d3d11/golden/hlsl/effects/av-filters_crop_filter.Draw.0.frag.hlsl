static const bool zub_glsl_compile = false;

uniform Texture2D image;


SamplerState border_sampler {
	Filter = Linear;

	AddressU = Border;

	AddressV = Border;

	BorderColor = 00000000;

};

struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float4 PSCrop(VertInOut frag_in)
{
	return image.Sample(border_sampler, frag_in.uv);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSCrop(frag_in);
}
