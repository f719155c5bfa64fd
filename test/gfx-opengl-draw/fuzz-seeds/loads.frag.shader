uniform texture2d image;
uniform texture3d volume;
uniform texture2d overlay;

sampler_state point_sampler {
	Filter = Point;
};

sampler_state def_sampler {
	Filter = Linear;
	AddressU = Wrap;
};

struct VertInOut {
	float4 pos : POSITION;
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

float4 main(VertInOut vert_in) : TARGET
{
	return PSLoad(vert_in);
}
