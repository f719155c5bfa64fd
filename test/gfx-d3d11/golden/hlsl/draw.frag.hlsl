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

float4 PSDrawBare(VertInOut vert_in)
{
	return image.Sample(def_sampler, vert_in.uv);
}

float4 main(VertInOut vert_in) : SV_Target
{
	return PSDrawBare(vert_in);
}
