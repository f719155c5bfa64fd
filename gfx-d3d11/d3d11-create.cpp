/* The creating and destroying exports of the Direct3D 11 backend: each runs one
 * constructor form and turns whatever it raises into its log lines and a null result. */
#include "d3d11-subsystem.h"

/* Runs make under the export's name; the object or null. */
template <class T, class Make> static T *create(const char *name, gs_device_t *device, Make make)
{
	// T * is spelled out because nullptr carries no object type. The lambdas return derived
	// pointers such as gs_texture_2d *, which convert to it.
	return guarded<T *>(name, device, nullptr, make);
}

gs_texture_t *device_texture_create(gs_device_t *device, uint32_t width, uint32_t height,
				    enum gs_color_format color_format, uint32_t levels,
				    const uint8_t **data, uint32_t flags)
{
	return create<gs_texture_t>("device_texture_create", device, [&] {
		// The last two arguments select special forms: the first is true in
		// device_texture_create_gdi, the second in create_pair, and both are false for ordinary
		// and cube textures.
		return new gs_texture_2d(device, width, height, color_format, levels, data, flags,
					 GS_TEXTURE_2D, false, false);
	});
}

gs_texture_t *device_cubetexture_create(gs_device_t *device, uint32_t size,
					enum gs_color_format color_format, uint32_t levels,
					const uint8_t **data, uint32_t flags)
{
	return create<gs_texture_t>("device_cubetexture_create", device, [&] {
		// Cube faces are square, so size serves as both width and height.
		return new gs_texture_2d(device, size, size, color_format, levels, data, flags,
					 GS_TEXTURE_CUBE, false, false);
	});
}

gs_texture_t *device_voltexture_create(gs_device_t *device, uint32_t width, uint32_t height,
				       uint32_t depth, enum gs_color_format color_format,
				       uint32_t levels, const uint8_t *const *data, uint32_t flags)
{
	return create<gs_texture_t>("device_voltexture_create", device, [&] {
		// Volume textures have a class of their own, yet leave as gs_texture_t like the others, so
		// callers handle all kinds through one type.
		return new gs_texture_3d(device, width, height, depth, color_format, levels, data,
					 flags);
	});
}

gs_texture_t *device_texture_create_gdi(gs_device_t *device, uint32_t width, uint32_t height)
{
	return create<gs_texture_t>("device_texture_create_gdi", device, [&] {
		// Format, level count and usage are fixed here: BGRA, a single level, no initial data and
		// usable as a render target. The caller chooses the size only.
		return new gs_texture_2d(device, width, height, GS_BGRA_UNORM, 1, nullptr,
					 GS_RENDER_TARGET, GS_TEXTURE_2D, true, false);
	});
}

gs_texture_t *device_texture_open_shared(gs_device_t *device, uint32_t handle)
{
	// Failures are logged as gs_texture_open_shared, not under the export's own name; the NT and
	// wrapping exports below differ in the same way.
	return create<gs_texture_t>("gs_texture_open_shared", device,
				    [&] { return new gs_texture_2d(device, handle, false); });
}

gs_texture_t *device_texture_open_nt_shared(gs_device_t *device, uint32_t handle)
{
	// The flag tells the constructor that the value is an NT handle, which Direct3D opens through
	// a different call than the older shared handles.
	return create<gs_texture_t>("gs_texture_open_nt_shared", device,
				    [&] { return new gs_texture_2d(device, handle, true); });
}

gs_texture_t *device_texture_wrap_obj(gs_device_t *device, void *obj)
{
	return create<gs_texture_t>("gs_texture_wrap_obj", device, [&] {
		// The cast from void * is unchecked, so obj must really be an ID3D11Texture2D pointer;
		// another interface of the same object would not do.
		return new gs_texture_2d(device, static_cast<ID3D11Texture2D *>(obj));
	});
}

gs_zstencil_t *device_zstencil_create(gs_device_t *device, uint32_t width, uint32_t height,
				      enum gs_zstencil_format format)
{
	return create<gs_zstencil_t>("device_zstencil_create", device, [&] {
		return new gs_zstencil_buffer(device, width, height, format);
	});
}

gs_stagesurf_t *device_stagesurface_create(gs_device_t *device, uint32_t width, uint32_t height,
					   enum gs_color_format color_format)
{
	return create<gs_stagesurf_t>("device_stagesurface_create", device, [&] {
		// The type of the fourth argument picks the constructor: a colour format makes a plain
		// surface, a bool one of the two video surfaces below.
		return new gs_stage_surface(device, width, height, color_format);
	});
}

gs_stagesurf_t *device_stagesurface_create_nv12(gs_device_t *device, uint32_t width,
						uint32_t height)
{
	return create<gs_stagesurf_t>("device_stagesurface_create", device, [&] {
		// The bool selects the layout: false for NV12 here, true for P010 in the next export. Both
		// log under device_stagesurface_create, so the log does not tell the three exports apart.
		return new gs_stage_surface(device, width, height, false);
	});
}

gs_stagesurf_t *device_stagesurface_create_p010(gs_device_t *device, uint32_t width,
						uint32_t height)
{
	return create<gs_stagesurf_t>("device_stagesurface_create", device, [&] {
		return new gs_stage_surface(device, width, height, true);
	});
}

gs_samplerstate_t *device_samplerstate_create(gs_device_t *device,
					      const struct gs_sampler_desc *info)
{
	return create<gs_samplerstate_t>("device_samplerstate_create", device,
					 [&] { return new gs_sampler_state(device, info); });
}

gs_vertbuffer_t *device_vertexbuffer_create(gs_device_t *device, struct gs_vb_data *data,
					    uint32_t flags)
{
	return create<gs_vertbuffer_t>("device_vertexbuffer_create", device,
				       [&] { return new gs_vertex_buffer(device, data, flags); });
}

gs_indexbuffer_t *device_indexbuffer_create(gs_device_t *device, enum gs_index_type type,
					    void *indices, size_t num, uint32_t flags)
{
	return create<gs_indexbuffer_t>("device_indexbuffer_create", device, [&] {
		return new gs_index_buffer(device, type, indices, num, flags);
	});
}

gs_timer_t *device_timer_create(gs_device_t *device)
{
	return create<gs_timer_t>("device_timer_create", device,
				  [&] { return new gs_timer(device); });
}

gs_timer_range_t *device_timer_range_create(gs_device_t *device)
{
	return create<gs_timer_range_t>("device_timer_range_create", device,
					[&] { return new gs_timer_range(device); });
}

/* Two planes over one native texture; a chroma plane that cannot be made takes its luma
 * plane with it. */
static bool create_pair(gs_device_t *device, gs_texture_t **p_tex_y, gs_texture_t **p_tex_uv,
			uint32_t width, uint32_t height, uint32_t flags, bool p010)
{
	// Without support the function returns before it writes the outputs, which keep the caller's
	// values; a later failure leaves both null. Callers should therefore go by the returned bool.
	if (!(p010 ? device->p010Supported : device->nv12Supported))
		return false;
	*p_tex_y = nullptr;
	*p_tex_uv = nullptr;
	return guarded(
	    p010 ? "gs_texture_create_p010" : "gs_texture_create_nv12", device, false, [&] {
		    // The luma plane creates the native texture and is viewed as one channel: 8 bits for
		    // NV12, 16 bits for P010.
		    gs_texture_2d *luma =
			new gs_texture_2d(device, width, height, p010 ? GS_R16 : GS_R8, 1, nullptr,
					  flags, GS_TEXTURE_2D, false, true);
		    gs_texture_2d *chroma;
		    try {
			    // The chroma plane is built over the texture luma already holds, so luma has to
			    // exist first.
			    chroma = new gs_texture_2d(device, luma->texture.Get(), flags);
		    } catch (...) {
			    // Luma is a plain pointer that nothing else owns yet, so it would leak here.
			    // Throwing again lets guarded log the error and return false.
			    delete luma;
			    throw;
		    }
		    // The planes are linked, and the outputs written, once both exist. Nothing from here
		    // on can throw, so a caller gets both planes or neither.
		    luma->pairedTexture = chroma;
		    chroma->pairedTexture = luma;
		    *p_tex_y = luma;
		    *p_tex_uv = chroma;
		    return true;
	    });
}

bool device_texture_create_nv12(gs_device_t *device, gs_texture_t **tex_y, gs_texture_t **tex_uv,
				uint32_t width, uint32_t height, uint32_t flags)
{
	return create_pair(device, tex_y, tex_uv, width, height, flags, false);
}

bool device_texture_create_p010(gs_device_t *device, gs_texture_t **tex_y, gs_texture_t **tex_uv,
				uint32_t width, uint32_t height, uint32_t flags)
{
	return create_pair(device, tex_y, tex_uv, width, height, flags, true);
}

/* --- destruction: the object's own destructor releases and unlinks it ------------------ */

void gs_texture_destroy(gs_texture_t *tex)
{
	// Deleting null does nothing, so no test is needed. The object may be a gs_texture_2d or a
	// gs_texture_3d behind a gs_texture_t pointer, which requires a virtual destructor.
	delete tex;
}

void gs_cubetexture_destroy(gs_texture_t *cubetex)
{
	delete cubetex;
}

void gs_voltexture_destroy(gs_texture_t *voltex)
{
	delete voltex;
}

void gs_zstencil_destroy(gs_zstencil_t *zstencil)
{
	delete zstencil;
}

void gs_stagesurface_destroy(gs_stagesurf_t *stagesurf)
{
	delete stagesurf;
}

void gs_indexbuffer_destroy(gs_indexbuffer_t *indexbuffer)
{
	delete indexbuffer;
}

void gs_timer_destroy(gs_timer_t *timer)
{
	delete timer;
}

void gs_timer_range_destroy(gs_timer_range_t *range)
{
	delete range;
}

void gs_samplerstate_destroy(gs_samplerstate_t *samplerstate)
{
	// The test is needed because the device is read through the pointer before the delete.
	if (!samplerstate)
		return;
	// One sampler can sit in several units, so every slot is checked. A stale pointer could equal
	// a new sampler allocated at the same address, and device_load_samplerstate would then skip
	// binding it.
	for (gs_sampler_state *&slot : samplerstate->device->curSamplers)
		if (slot == samplerstate)
			slot = nullptr;
	delete samplerstate;
}

void gs_vertexbuffer_destroy(gs_vertbuffer_t *vertbuffer)
{
	if (!vertbuffer)
		return;
	// The device must not keep the address of a freed buffer: a new one allocated there would
	// compare equal to it.
	if (vertbuffer->device->lastVertexBuffer == vertbuffer)
		vertbuffer->device->lastVertexBuffer = nullptr;
	delete vertbuffer;
}
