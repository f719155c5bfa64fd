static const bool zub_glsl_compile = false;

uniform float2 swipe_val;
uniform Texture2D tex_a;
uniform Texture2D tex_b;


SamplerState textureSampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

struct VertData {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

bool inside(float2 uv)
{
	return uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0;
}


float4 PSSwipe(VertData v_in)
{
	float2 uv_a = v_in.uv + swipe_val;
	if (inside(uv_a))
		return tex_a.Sample(textureSampler, uv_a);
	return tex_b.Sample(textureSampler, v_in.uv);
}

float4 main(VertData v_in) : SV_Target
{
	return PSSwipe(v_in);
}
