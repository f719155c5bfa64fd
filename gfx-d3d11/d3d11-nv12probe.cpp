/* Whether NV12 and P010 textures can be offered: the adapter's answers, and a draw into
 * both planes of a small NV12 texture read back, since some drivers leave the chroma plane
 * black. */
#include "d3d11-shaders.h"

#include "graphics/vec3.h"

namespace
{

// The positions pass through unchanged, so the quad's corners are already clip coordinates. Both
// pixel shaders write 1.0, so a working 8-bit plane reads back as 255 and an ignored draw can be
// told apart as 0.
const char *const probe_vs = "struct VertInOut { \tfloat4 pos : POSITION; }; "
			     "VertInOut main(VertInOut vert_in) { \tVertInOut vert_out; "
			     "\tvert_out.pos = float4(vert_in.pos.xyz, 1.0); \treturn vert_out; } ";
const char *const probe_luma_ps = "struct VertInOut { \tfloat4 pos : POSITION; }; "
				  "float main(VertInOut vert_in) : TARGET { \treturn 1.0; }";
const char *const probe_chroma_ps =
    "struct VertInOut { \tfloat4 pos : POSITION; }; "
    "float2 main(VertInOut vert_in) : TARGET { \treturn float2(1.0, 1.0); }";

/* What the probe makes, destroyed on every path. */
struct ProbeObjects {
	gs_texture_2d *luma = nullptr, *chroma = nullptr;
	gs_stage_surface *stage = nullptr;
	gs_vertex_buffer *vb = nullptr;
	gs_shader *vs = nullptr, *lumaPs = nullptr, *chromaPs = nullptr;

	~ProbeObjects()
	{
		// Reverse of the order of creation; the chroma object was made from the luma object's
		// native texture and goes before it.
		gs_shader_destroy(chromaPs);
		gs_shader_destroy(lumaPs);
		gs_shader_destroy(vs);
		gs_vertexbuffer_destroy(vb);
		delete stage;
		delete chroma;
		delete luma;
	}
};

gs_vertex_buffer *probe_quad(gs_device_t *device)
{
	gs_vb_data *data = gs_vbdata_create();
	data->num = 4;
	data->points = (vec3 *)bmalloc(sizeof(vec3) * 4);
	// Bottom left, top left, bottom right, top right: the order a triangle strip needs to cover
	// the whole of clip space with two triangles.
	vec3_set(&data->points[0], -1.0f, -1.0f, 0.0f);
	vec3_set(&data->points[1], -1.0f, 1.0f, 0.0f);
	vec3_set(&data->points[2], 1.0f, -1.0f, 0.0f);
	vec3_set(&data->points[3], 1.0f, 1.0f, 0.0f);
	return new gs_vertex_buffer(device, data, 0);
}

void draw_plane(gs_device_t *device, gs_texture_2d *plane, gs_shader *ps)
{
	// Draws without device_draw, so the state objects and output views are applied here. Vertex
	// streams and topology must already be bound, which HasBadNV12Output does once for both
	// planes. The probe shaders declare no parameters, so nothing is uploaded.
	device_set_render_target(device, plane, nullptr);
	device_load_pixelshader(device, ps);
	ApplyBlendState(device);
	ApplyRasterState(device);
	ApplyDepthStencilState(device);
	if (device->BindOutputViews())
		device->context->Draw(4, 0);
}

/* True when the chroma plane came back empty. */
bool HasBadNV12Output(gs_device_t *device)
try {
	ProbeObjects o;
	const uint32_t flags = GS_RENDER_TARGET | GS_SHARED_KM_TEX;
	o.luma = new gs_texture_2d(device, 128, 128, GS_R8, 1, nullptr, flags, GS_TEXTURE_2D,
				   false, true);
	// Wraps the luma object's native texture instead of making its own, so both draws land in one
	// resource and a single copy reads them back.
	o.chroma = new gs_texture_2d(device, o.luma->texture.Get(), flags);
	o.stage = new gs_stage_surface(device, 128, 128, false);
	o.vb = probe_quad(device);
	o.vs = new gs_vertex_shader(device, "", probe_vs);
	o.lumaPs = new gs_pixel_shader(device, "", probe_luma_ps);
	o.chromaPs = new gs_pixel_shader(device, "", probe_chroma_ps);

	device_load_vertexbuffer(device, o.vb);
	device_load_vertexshader(device, o.vs);
	device->context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
	device_set_viewport(device, 0, 0, 128, 128);
	device_set_cull_mode(device, GS_NEITHER);
	device_enable_depth_test(device, false);
	device_enable_blending(device, false);
	device->BindVertexBuffers();

	draw_plane(device, o.luma, o.lumaPs);
	// NV12 stores chroma at half size in both directions, so the 128x128 texture has a 64x64
	// chroma plane.
	device_set_viewport(device, 0, 0, 64, 64);
	draw_plane(device, o.chroma, o.chromaPs);

	// The device is cleared of the probe's objects before they are destroyed at the end of the
	// scope.
	device_load_pixelshader(device, nullptr);
	device_load_vertexbuffer(device, nullptr);
	device_load_vertexshader(device, nullptr);
	device_set_render_target(device, nullptr, nullptr);
	device->context->CopyResource(o.stage->texture.Get(), o.luma->texture.Get());

	D3D11_MAPPED_SUBRESOURCE map;
	if (FAILED(device->context->Map(o.stage->texture.Get(), 0, D3D11_MAP_READ, 0, &map)))
		throw "Could not map surface";
	// The chroma rows follow the 128 luma rows, so with a pitch of 128 the first chroma byte lies
	// at 128 * 128 = 16384. The driver may pad rows, hence RowPitch and not the width.
	const uint8_t chroma = static_cast<const uint8_t *>(map.pData)[map.RowPitch * 128];
	device->context->Unmap(o.stage->texture.Get(), 0);

	if (chroma != 0)
		return false;
	blog(LOG_WARNING,
	     "Bad NV12 texture handling detected!  Disabling NV12 texture support.");
	return true;
} catch (const HRError &error) {
	// A probe that could not run proves nothing about the driver, so all three handlers answer
	// false and NV12 is not ruled out by them.
	blog(LOG_WARNING, "HasBadNV12Output failed: %s (%08lX)", error.str,
	     (unsigned long)(uint32_t)error.hr);
	return false;
} catch (const ShaderError &error) {
	blog(LOG_WARNING, "HasBadNV12Output failed: %s (%08lX)", error.text(),
	     (unsigned long)(uint32_t)error.hr);
	return false;
} catch (const char *message) {
	blog(LOG_WARNING, "HasBadNV12Output failed: %s", message);
	return false;
}

bool format_renders(ID3D11Device *device, DXGI_FORMAT format)
{
	UINT support = 0;
	const UINT needed = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET;
	// Both bits must be present; a format that can be sampled from a 2D texture but not rendered
	// to is refused.
	return SUCCEEDED(device->CheckFormatSupport(format, &support)) &&
	       (support & needed) == needed;
}

} // namespace

void gs_device::InitNV12Support(const DXGI_ADAPTER_DESC *desc)
{
	// Both flags start as false, so each early return below leaves the formats off. The adapter's
	// answers are asked first, and the drawing probe runs only when NV12 is reported as
	// renderable.
	nv12Supported = false;
	p010Supported = false;
	if (desc && is_basic_render_driver(*desc))
		return;
	ComPtr<ID3D11Device1> device1;
	if (FAILED(device->QueryInterface(IID_ID3D11Device1, (void **)device1.Assign())))
		return;
	D3D11_FEATURE_DATA_D3D11_OPTIONS options{};
	if (FAILED(device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &options,
					       sizeof(options))) ||
	    !options.ExtendedResourceSharing)
		return;
	if (!format_renders(device.Get(), DXGI_FORMAT_NV12) || HasBadNV12Output(this))
		return;
	nv12Supported = true;
	// P010 is not drawn by the probe: it needs NV12 to have passed and the adapter to report the
	// format as renderable.
	p010Supported = format_renders(device.Get(), DXGI_FORMAT_P010);
}
