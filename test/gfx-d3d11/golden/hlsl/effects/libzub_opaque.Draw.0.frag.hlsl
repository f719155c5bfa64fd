static const bool zub_glsl_compile = false;

uniform Texture2D image;


SamplerState def_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float4 PSDrawOpaque(VertInOut frag_in)
{
	return float4(image.Sample(def_sampler, frag_in.uv).rgb, 1.0);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSDrawOpaque(frag_in);
}
