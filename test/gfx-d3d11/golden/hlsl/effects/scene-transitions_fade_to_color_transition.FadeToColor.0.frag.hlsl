static const bool zub_glsl_compile = false;

uniform Texture2D tex;
uniform float4 color;
uniform float swp;


SamplerState textureSampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

struct VertData {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float4 PSFadeToColor(VertData v_in)
{
	float4 picture = tex.Sample(textureSampler, v_in.uv);
	return lerp(picture, float4(color.rgb, 1.0), swp);
}

float4 main(VertData v_in) : SV_Target
{
	return PSFadeToColor(v_in);
}
