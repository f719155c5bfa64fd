uniform texture2d image;

sampler_state def_sampler {
	Filter = Linear;
	AddressU = Clamp;
	AddressV = Clamp;
};

struct VertInOut {
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
};

float4 PSDrawBare(VertInOut vert_in)
{
	return image.Sample(def_sampler, vert_in.uv);
}

float4 main(VertInOut vert_in) : TARGET
{
	return PSDrawBare(vert_in);
}
