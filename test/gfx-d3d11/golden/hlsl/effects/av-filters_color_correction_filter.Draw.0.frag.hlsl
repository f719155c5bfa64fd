static const bool zub_glsl_compile = false;

uniform Texture2D image;
uniform float gamma;
uniform float4x4 color_matrix;


SamplerState def_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float4 PSColorCorrection(VertInOut frag_in)
{
	float4 rgba = image.Sample(def_sampler, frag_in.uv);
	if (rgba.a <= 0.0)
		return float4(0.0, 0.0, 0.0, 0.0);
	float3 straight = pow(max(rgba.rgb / rgba.a, float3(0.0, 0.0, 0.0)),
			      float3(gamma, gamma, gamma));
	float4 graded = saturate(mul(color_matrix, float4(straight, rgba.a)));
	return float4(graded.rgb * graded.a, graded.a);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSColorCorrection(frag_in);
}
