static const bool zub_glsl_compile = false;

uniform float2 tex_a_dir;
uniform float2 tex_b_dir;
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


float4 PSSlide(VertData v_in)
{
	float2 uv_a = v_in.uv + tex_a_dir;
	float2 uv_b = v_in.uv - tex_b_dir;
	if (inside(uv_a))
		return tex_a.Sample(textureSampler, uv_a);
	if (inside(uv_b))
		return tex_b.Sample(textureSampler, uv_b);
	return float4(0.0, 0.0, 0.0, 0.0);
}

float4 main(VertData v_in) : SV_Target
{
	return PSSlide(v_in);
}
