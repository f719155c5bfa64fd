static const bool zub_glsl_compile = false;

uniform float3 domain_min;
uniform float3 domain_max;
uniform float clut_amount;


struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

uniform Texture2D image;


SamplerState def_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};

float4 straight_alpha(float4 rgba)
{
	return (rgba.a > 0.0) ? float4(rgba.rgb / rgba.a, rgba.a) : float4(0.0, 0.0, 0.0, 0.0);
}


float4 source_pixel(VertInOut frag_in)
{
	return straight_alpha(image.Sample(def_sampler, frag_in.uv));
}


float srgb_encode_channel(float u)
{
	return (u <= 0.0031308) ? (12.92 * u) : ((1.055 * pow(u, 1.0 / 2.4)) - 0.055);
}


float3 srgb_encode(float3 v)
{
	return float3(srgb_encode_channel(v.r), srgb_encode_channel(v.g),
		      srgb_encode_channel(v.b));
}


uniform Texture3D clut_3d;
uniform float3 clut_scale;
uniform float3 clut_offset;


SamplerState clut_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

	AddressW = Clamp;

};

float4 look_up_3d(float3 encoded)
{
	return clut_3d.Sample(clut_sampler, encoded * clut_scale + clut_offset);
}


float4 premultiplied(float3 rgb, float a)
{
	return float4(rgb * a, a);
}


float4 PSDrawDomain3D(VertInOut frag_in)
{
	float4 src = source_pixel(frag_in);
	float3 encoded = clamp(srgb_encode(max(src.rgb, float3(0.0, 0.0, 0.0))), domain_min,
			       domain_max);
	float4 graded = look_up_3d(encoded);
	float3 mixed = lerp(src.rgb, graded.rgb, clut_amount);
	return premultiplied(mixed, src.a);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSDrawDomain3D(frag_in);
}
