static const bool zub_glsl_compile = false;

uniform Texture2D tex_a;
uniform Texture2D tex_b;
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

float4 PSFade(VertData v_in)
{
	float4 a = tex_a.Sample(textureSampler, v_in.uv);
	float4 b = tex_b.Sample(textureSampler, v_in.uv);
	return lerp(a, b, fade_val);
}

float4 main(VertData v_in) : SV_Target
{
	return PSFade(v_in);
}
