static const bool zub_glsl_compile = false;

uniform float undistort_factor;
uniform float multiplier;


struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float2 undistort_coord(float2 uv, float factor)
{
	float t = uv.x * 2.0 - 1.0;
	float s = t * factor / (1.0 + (factor - 1.0) * abs(t));
	return float2((s + 1.0) * 0.5, uv.y);
}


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


uniform float2 base_dimension;


float lanczos_weight(float x)
{
	float ax = max(abs(x), 0.00001);
	if (ax >= 3.0)
		return 0.0;
	float px = 3.14159265 * ax;
	return 3.0 * sin(px) * sin(px / 3.0) / (px * px);
}


uniform Texture2D image;
uniform float2 base_dimension_i;


SamplerState texel_sampler {
	Filter = Point;

	AddressU = Clamp;

	AddressV = Clamp;

};

float4 texel_at(float2 t)
{
	return image.Sample(texel_sampler, (t + 0.5) * base_dimension_i);
}


float4 clamp_to_neighbours(float4 v, float2 p)
{
	float2 i = floor(p);
	float4 a = texel_at(i);
	float4 b = texel_at(i + float2(1.0, 0.0));
	float4 c = texel_at(i + float2(0.0, 1.0));
	float4 d = texel_at(i + float2(1.0, 1.0));
	return clamp(v, min(min(a, b), min(c, d)), max(max(a, b), max(c, d)));
}


float4 sample_lanczos(float2 uv)
{
	float2 p = uv * base_dimension - 0.5;
	float2 i = floor(p);
	float2 f = p - i;
	float4 sum = float4(0.0, 0.0, 0.0, 0.0);
	float total = 0.0;
	for (int y = -2; y <= 3; y++) {
		float wy = lanczos_weight(float(y) - f.y);
		for (int x = -2; x <= 3; x++) {
			float w = wy * lanczos_weight(float(x) - f.x);
			sum += texel_at(i + float2(float(x), float(y))) * w;
			total += w;
		}
	}
	return clamp_to_neighbours(sum / total, p);
}


float4 PSLanczos(VertInOut frag_in, bool undistort, int variant)
{
	float2 uv = undistort ? undistort_coord(frag_in.uv, undistort_factor) : frag_in.uv;
	return draw_variant(sample_lanczos(uv), variant, multiplier);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSLanczos(frag_in,false,2);
}
