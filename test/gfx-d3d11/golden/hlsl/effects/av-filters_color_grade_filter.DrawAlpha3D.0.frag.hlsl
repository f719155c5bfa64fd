static const bool zub_glsl_compile = false;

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


float srgb_encode_channel(float u)
{
	return (u <= 0.0031308) ? (12.92 * u) : ((1.055 * pow(u, 1.0 / 2.4)) - 0.055);
}


float3 srgb_encode(float3 v)
{
	return float3(srgb_encode_channel(v.r), srgb_encode_channel(v.g),
		      srgb_encode_channel(v.b));
}


float4 premultiplied(float3 rgb, float a)
{
	return float4(rgb * a, a);
}


float4 PSDrawAlpha3D(VertInOut frag_in)
{
	float4 src = source_pixel(frag_in);
	float4 graded = look_up_3d(srgb_encode(saturate(src.rgb)));
	return premultiplied(graded.rgb, src.a * graded.a);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSDrawAlpha3D(frag_in);
}
