static const bool zub_glsl_compile = false;

uniform Texture2D image;
uniform Texture3D volume;
uniform Texture2D overlay;

SamplerState point_sampler {
	Filter = Point;
};

SamplerState def_sampler {
	Filter = Linear;
	AddressU = Wrap;
};

struct VertInOut {
	float4 pos : SV_Position;
	float2 uv : TEXCOORD0;
};

float4 PSLoad(VertInOut vert_in)
{
	int2 p = int2(vert_in.pos.xy);
	float4 a = image.Load(int3(p, 0));
	float4 b = volume.Load(int4(p, 0, 0));
	float4 c = overlay.SampleLevel(def_sampler, vert_in.uv, 0.0);
	return a + b + c;
}

float4 main(VertInOut vert_in) : SV_Target
{
	return PSLoad(vert_in);
}
