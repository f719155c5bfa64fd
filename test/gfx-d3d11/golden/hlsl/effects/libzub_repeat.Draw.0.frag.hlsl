static const bool zub_glsl_compile = false;

uniform Texture2D image;
uniform float2 scale;


SamplerState repeat_sampler {
	Filter = Linear;

	AddressU = Wrap;

	AddressV = Wrap;

};

struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float4 PSDrawRepeat(VertInOut frag_in)
{
	return image.Sample(repeat_sampler, frag_in.uv * scale);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSDrawRepeat(frag_in);
}
