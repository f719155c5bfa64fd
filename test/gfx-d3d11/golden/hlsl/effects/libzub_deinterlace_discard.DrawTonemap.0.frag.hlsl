static const bool zub_glsl_compile = false;

uniform float multiplier;


struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float3 tonemap_to_sdr(float3 v)
{
	float3 c = max(v, 0.0);
	float peak = max(c.r, max(c.g, c.b));
	float knee = 0.75;
	if (peak <= knee)
		return c;
	float mapped = knee + (1.0 - knee) * (1.0 - exp(-(peak - knee) / (1.0 - knee)));
	return c * (mapped / peak);
}


float4 draw_variant(float4 rgba, int variant, float m)
{
	float3 rgb = rgba.rgb;
	if (variant == 1 || variant == 3)
		rgb = rgb * m;
	if (variant == 2 || variant == 3)
		rgb = tonemap_to_sdr(rgb);
	if (variant == 4)
		rgb = (rgba.a > 0.0) ? (rgb / rgba.a) : float3(0.0, 0.0, 0.0);
	return float4(rgb, rgba.a);
}


uniform float2 dimensions;


float line_of(float2 uv)
{
	return floor(uv.y * dimensions.y);
}


uniform Texture2D image;


SamplerState def_sampler {
	Filter = Linear;

	AddressU = Clamp;

	AddressV = Clamp;

};



float clamp_line(float line)
{
	return clamp(line, 0.0, dimensions.y - 1.0);
}


float4 current_line(float x, float line)
{
	return image.Sample(def_sampler, float2(x, (clamp_line(line) + 0.5) / dimensions.y));
}


float parity_of(float line)
{
	return line - 2.0 * floor(line * 0.5);
}


float4 line_doubled(float2 uv, float parity)
{
	float line = line_of(uv);
	return current_line(uv.x, line - parity_of(line) + parity);
}


uniform int field_order;


float first_field_parity()
{
	return (field_order == 1) ? 0.0 : 1.0;
}


float4 deinterlace(float2 uv)
{
	return line_doubled(uv, first_field_parity());
}


float4 PSDeinterlace(VertInOut frag_in, int variant)
{
	return draw_variant(deinterlace(frag_in.uv), variant, multiplier);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSDeinterlace(frag_in,2);
}
