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


uniform bool frame2;


uniform float2 dimensions;


float line_of(float2 uv)
{
	return floor(uv.y * dimensions.y);
}


float parity_of(float line)
{
	return line - 2.0 * floor(line * 0.5);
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


float line_above(float line)
{
	return (line < 1.0) ? (line + 1.0) : (line - 1.0);
}




float line_below(float line)
{
	return (line + 1.0 > dimensions.y - 1.0) ? (line - 1.0) : (line + 1.0);
}


uniform Texture2D previous_image;


float4 previous_line(float x, float line)
{
	return previous_image.Sample(def_sampler,
				     float2(x, (clamp_line(line) + 0.5) / dimensions.y));
}




float4 shifted_line(float2 uv, float line, float dx)
{
	return current_line(uv.x + dx / dimensions.x, line);
}


float direction_score(float2 uv, float above, float below, float k)
{
	float3 score = float3(0.0, 0.0, 0.0);
	for (int j = -1; j <= 1; j++) {
		float4 c = shifted_line(uv, above, float(j) + k);
		float4 e = shifted_line(uv, below, float(j) - k);
		score += abs(c.rgb - e.rgb);
	}
	return score.r + score.g + score.b;
}


float4 spatial_prediction(float2 uv, float above, float below)
{
	float best = 0.0;
	float best_score = direction_score(uv, above, below, 0.0);
	float left_score = direction_score(uv, above, below, -1.0);
	float right_score = direction_score(uv, above, below, 1.0);
	if (left_score < best_score) {
		best = -1.0;
		best_score = left_score;
	}
	if (right_score < best_score)
		best = 1.0;
	return (shifted_line(uv, above, best) + shifted_line(uv, below, -best)) * 0.5;
}


float4 line_adaptive(float2 uv, float parity)
{
	float line = line_of(uv);
	if (parity_of(line) == parity)
		return current_line(uv.x, line);

	float above = line_above(line);
	float below = line_below(line);
	float4 c = current_line(uv.x, above);
	float4 e = current_line(uv.x, below);
	float4 before = previous_line(uv.x, line);
	float4 after = current_line(uv.x, line);

	float4 predicted = (before + after) * 0.5;
	float4 diff = max(abs(before - after) * 0.5,
			  (abs(previous_line(uv.x, above) - c) + abs(previous_line(uv.x, below) - e)) *
			      0.5);
	return clamp(spatial_prediction(uv, above, below), predicted - diff, predicted + diff);
}


uniform int field_order;


float first_field_parity()
{
	return (field_order == 1) ? 0.0 : 1.0;
}


float shown_field_parity(bool second_due)
{
	return second_due ? (1.0 - first_field_parity()) : first_field_parity();
}


float4 deinterlace(float2 uv)
{
	return line_adaptive(uv, shown_field_parity(frame2));
}


float4 PSDeinterlace(VertInOut frag_in, int variant)
{
	return draw_variant(deinterlace(frag_in.uv), variant, multiplier);
}

float4 main(VertInOut frag_in) : SV_Target
{
	return PSDeinterlace(frag_in,2);
}
