static const bool zub_glsl_compile = false;

uniform Texture2D image;
uniform float4 color;


SamplerState def_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

struct MaskInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
	float2 uv2 : TEXCOORD1;
};

uniform Texture2D target;


SamplerState mask_sampler {
	Filter = Linear;

	AddressU = Border;

	AddressV = Border;

	BorderColor = 00000000;

};

float4 mask_texel(MaskInOut frag_in)
{
	return target.Sample(mask_sampler, frag_in.uv2);
}


float4 PSMask(MaskInOut frag_in)
{
	float4 rgba = image.Sample(def_sampler, frag_in.uv);
	float4 mask = mask_texel(frag_in);
	float3 blended = max(rgba.rgb - mask.rgb * color.rgb * rgba.a, float3(0.0, 0.0, 0.0));
	return float4(lerp(rgba.rgb, blended, mask.a * color.a), rgba.a);
}

float4 main(MaskInOut frag_in) : SV_Target
{
	return PSMask(frag_in);
}
