static const bool zub_glsl_compile = false;

uniform Texture2D tex_a;
uniform float fade_val;


SamplerState textureSampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

struct VertData {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float4 PSFadeSingle(VertData v_in)
{
	return tex_a.Sample(textureSampler, v_in.uv) * fade_val;
}

float4 main(VertData v_in) : SV_Target
{
	return PSFadeSingle(v_in);
}
