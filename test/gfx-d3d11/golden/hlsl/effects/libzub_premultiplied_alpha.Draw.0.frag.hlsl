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

float4 PSDrawPremultiplied(VertInOut frag_in)
{
	float4 rgba = image.Sample(def_sampler, frag_in.uv);
	return float4(rgba.rgb * rgba.a, rgba.a);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSDrawPremultiplied(frag_in);
}
