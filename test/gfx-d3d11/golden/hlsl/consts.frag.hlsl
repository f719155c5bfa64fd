static const bool zub_glsl_compile = false;

const float gain = 2;
const float4 tint = {1, 0.5, 0.25, 1};
const int count = 3;
uniform float4 list[3];
uniform float4x4 color_matrix;

struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float4 PSConsts(VertInOut vert_in)
{
	float4 sum = float4(0.0, 0.0, 0.0, 0.0);
	for (int i = 0; i < count; i++)
		sum += list[i];
	return mul(sum * tint * gain, color_matrix);
}

float4 main(VertInOut vert_in) : SV_Target
{
	return PSConsts(vert_in);
}
