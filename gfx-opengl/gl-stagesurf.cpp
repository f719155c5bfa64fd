/* Stage surfaces: a 2D texture's level 0 is read back into a pixel-pack buffer, which the
 * caller maps later, so the copy does not wait for the GPU.  A surface whose last staging
 * failed refuses to be mapped: its buffer holds an older picture or nothing at all. */
#include "gl-subsystem.h"

namespace
{

bool create_pixel_pack_buffer(gs_stagesurf_t *surf)
{
	uint32_t size = gl_stage_row_pitch(surf->format, surf->width) * surf->height;

	if (!gl_gen_buffers(1, &surf->pack_buffer))
		return false;
	if (!gl_bind_buffer(GL_PIXEL_PACK_BUFFER, surf->pack_buffer))
		return false;
	glBufferData(GL_PIXEL_PACK_BUFFER, size, nullptr, GL_STREAM_READ);
	bool success = gl_check_errors("glBufferData");
	if (!gl_bind_buffer(GL_PIXEL_PACK_BUFFER, 0))
		success = false;
	return success;
}

bool can_stage(gs_stagesurf_t *dst, gs_texture_t *src)
{
	if (!src) {
		blog(LOG_ERROR, "Source texture is NULL");
		return false;
	}
	if (src->type != GS_TEXTURE_2D) {
		blog(LOG_ERROR, "Source texture must be a 2D texture");
		return false;
	}
	if (!dst) {
		blog(LOG_ERROR, "Destination surface is NULL");
		return false;
	}
	if (src->format != dst->format) {
		blog(LOG_ERROR, "Source and destination formats do not match");
		return false;
	}
	auto src2d = (const struct gs_texture_2d *)src;
	if (src2d->width != dst->width || src2d->height != dst->height) {
		blog(LOG_ERROR, "Source and destination must have the same dimensions");
		return false;
	}
	return true;
}

bool stage_texture(gs_stagesurf_t *dst, gs_texture_t *src)
{
	if (!can_stage(dst, src))
		return false;
	if (gl_stage_fault(dst))
		return false;
	if (!gl_bind_buffer(GL_PIXEL_PACK_BUFFER, dst->pack_buffer))
		return false;
	if (!gl_bind_texture(GL_TEXTURE_2D, src->texture))
		return false;
	glGetTexImage(GL_TEXTURE_2D, 0, dst->gl_format, dst->gl_type, nullptr);
	if (!gl_check_errors("glGetTexImage"))
		return false;
	gl_bind_texture(GL_TEXTURE_2D, 0);
	gl_bind_buffer(GL_PIXEL_PACK_BUFFER, 0);
	return true;
}

} // namespace

extern "C" {

gs_stagesurf_t *device_stagesurface_create(gs_device_t *device, uint32_t width, uint32_t height,
					   enum gs_color_format color_format)
{
	auto surf = (gs_stagesurf_t *)bzalloc(sizeof(gs_stagesurf_t));
	surf->device = device;
	surf->format = color_format;
	surf->width = width;
	surf->height = height;
	surf->gl_format = convert_gs_format(color_format);
	surf->gl_internal_format = (GLint)convert_gs_internal_format(color_format);
	surf->gl_type = get_gl_format_type(color_format);
	surf->bytes_per_pixel = gl_format_bits(color_format) / 8;

	if (!create_pixel_pack_buffer(surf)) {
		blog(LOG_ERROR, "device_stagesurface_create (GL) failed");
		gs_stagesurface_destroy(surf);
		return nullptr;
	}
	return surf;
}

void gs_stagesurface_destroy(gs_stagesurf_t *stagesurf)
{
	if (!stagesurf)
		return;
	if (stagesurf->pack_buffer)
		gl_delete_buffers(1, &stagesurf->pack_buffer);
	bfree(stagesurf);
}

void device_stage_texture(gs_device_t *device, gs_stagesurf_t *dst, gs_texture_t *src)
{
	(void)device;
	if (dst)
		dst->stage_failed = true;
	if (stage_texture(dst, src)) {
		dst->stage_failed = false;
		return;
	}
	gl_bind_texture(GL_TEXTURE_2D, 0);
	gl_bind_buffer(GL_PIXEL_PACK_BUFFER, 0);
	blog(LOG_ERROR, "device_stage_texture (GL) failed");
}

uint32_t gs_stagesurface_get_width(const gs_stagesurf_t *stagesurf)
{
	return stagesurf->width;
}

uint32_t gs_stagesurface_get_height(const gs_stagesurf_t *stagesurf)
{
	return stagesurf->height;
}

enum gs_color_format gs_stagesurface_get_color_format(const gs_stagesurf_t *stagesurf)
{
	return stagesurf->format;
}

bool gs_stagesurface_map(gs_stagesurf_t *stagesurf, uint8_t **data, uint32_t *linesize)
{
	/* The staging already said why it failed; the refusal adds no line of its own. */
	if (stagesurf->stage_failed)
		return false;
	if (!gl_bind_buffer(GL_PIXEL_PACK_BUFFER, stagesurf->pack_buffer))
		goto fail;
	*data = (uint8_t *)glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
	if (!gl_check_errors("glMapBuffer"))
		goto fail;
	gl_bind_buffer(GL_PIXEL_PACK_BUFFER, 0);

	*linesize = gl_stage_row_pitch(stagesurf->format, stagesurf->width);
	return true;

fail:
	blog(LOG_ERROR, "stagesurf_map (GL) failed");
	return false;
}

void gs_stagesurface_unmap(gs_stagesurf_t *stagesurf)
{
	if (!gl_bind_buffer(GL_PIXEL_PACK_BUFFER, stagesurf->pack_buffer))
		return;
	glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
	gl_check_errors("glUnmapBuffer");
	gl_bind_buffer(GL_PIXEL_PACK_BUFFER, 0);
}

} // extern "C"

/* The shipped module's seam: no staging fails on purpose.  A test build links a strong
 * definition over this weak one (test-build/gl-stage-fault-test.cpp). */
__attribute__((weak)) bool gl_stage_fault(gs_stagesurf_t *dst)
{
	(void)dst;
	return false;
}
