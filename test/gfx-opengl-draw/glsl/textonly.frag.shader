uniform texture_rect rect_image;
uniform texture_cube cube_image;
uniform float4x3 m;

struct VertInOut {
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
};

float4 PSText(VertInOut vert_in)
{
	float4 r = rect_image.Load(int3(0, 0, 0)) + cube_image.Load(int3(1, 1, 0));
	float4 s = rect_image.Gather(vert_in.uv) + saturate;
	return mul(r, m) + s;
}

float4 main(VertInOut vert_in) : TARGET
{
	return PSText(vert_in);
}
