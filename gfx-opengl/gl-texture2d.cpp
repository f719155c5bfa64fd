/* 2D textures: creation with mip levels, placeholders and dynamic upload buffers, size
 * queries, and CPU writes through a pixel-unpack buffer. */
#include "gl-subsystem.h"

namespace
{

// Allocates a pixel-unpack buffer that holds the top level only. With a compressed format of 4
// bits per pixel, 16 by 16 pixels need 4 * 16 * 16 / 8 = 128 bytes; other formats use the row
// pitch, so the buffer matches the line size that map_texture reports.
bool create_unpack_buffer(struct gs_texture_2d *tex)
{
	enum gs_color_format format = tex->base.format;
	uint32_t size;
	if (gs_is_compressed_format(format))
		size = gl_format_bits(format) * tex->width * tex->height / 8;
	else
		size = gl_texture_row_pitch(format, tex->width) * tex->height;

	if (!gl_gen_buffers(1, &tex->unpack_buffer))
		return false;
	if (!gl_bind_buffer(GL_PIXEL_UNPACK_BUFFER, tex->unpack_buffer))
		return false;
	glBufferData(GL_PIXEL_UNPACK_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
	bool success = gl_check_errors("glBufferData");
	// Unbind even after an error: while an unpack buffer is bound, GL reads the pixel pointers of
	// texture uploads as offsets into it.
	if (!gl_bind_buffer(GL_PIXEL_UNPACK_BUFFER, 0))
		success = false;
	return success;
}

// Uploads all levels from data, an array with one pointer per level, or only allocates them when
// data is null. base->levels must already be resolved from 0 to a real count.
bool upload_texture_2d(struct gs_texture_2d *tex, const uint8_t **data)
{
	struct gs_texture *base = &tex->base;
	uint32_t size = tex->width * tex->height * gl_format_bits(base->format) / 8;
	const uint8_t **cursor = data;

	if (!gl_bind_texture(GL_TEXTURE_2D, base->texture))
		return false;
	bool success =
	    gl_upload_face(GL_TEXTURE_2D, base->gl_type, base->levels, base->gl_format,
			   (GLint)base->gl_internal_format, gs_is_compressed_format(base->format),
			   tex->width, tex->height, size, &cursor);
	// GL expects a far longer chain by default, and a mipmap filter on a texture with missing
	// levels makes it incomplete. The last index is levels - 1, so a single level gives 0.
	if (!gl_tex_param_i(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)base->levels - 1))
		success = false;
	if (!gl_bind_texture(GL_TEXTURE_2D, 0))
		success = false;
	return success;
}

// Creates the GL objects in order and stops at the first failure. It frees nothing itself;
// device_texture_create destroys the partly built texture.
bool init_texture_2d(struct gs_texture_2d *tex, const uint8_t **data)
{
	struct gs_texture *base = &tex->base;
	if (!gl_gen_textures(1, &base->texture))
		return false;

	// A placeholder gets one level of storage, ignores the caller's data and has no unpack buffer,
	// even if it is flagged dynamic.
	if (base->is_dummy) {
		base->levels = 1;
		return upload_texture_2d(tex, nullptr);
	}

	if (base->is_dynamic && !create_unpack_buffer(tex))
		return false;
	// A level count of 0 asks for the full chain, whose length follows from the larger side.
	if (!base->levels)
		base->levels =
		    gl_full_mip_levels(tex->width > tex->height ? tex->width : tex->height);
	return upload_texture_2d(tex, data);
}

// Guards the casts to gs_texture_2d: the fields behind base mean something else in the other
// texture kinds. func only names the caller in the log.
bool is_2d(const gs_texture_t *tex, const char *func)
{
	if (tex->type == GS_TEXTURE_2D)
		return true;
	blog(LOG_ERROR, "%s (GL) failed:  Not a 2D texture", func);
	return false;
}

// Gives the caller write access to the unpack buffer, not to the texture. The pixels reach the
// texture in unmap_texture, so each successful map needs an unmap.
bool map_texture(gs_texture_t *tex, uint8_t **ptr, uint32_t *linesize)
{
	auto tex2d = (struct gs_texture_2d *)tex;
	if (!is_2d(tex, "gs_texture_map"))
		return false;
	if (!tex->is_dynamic) {
		blog(LOG_ERROR, "Texture is not dynamic");
		return false;
	}

	if (!gl_bind_buffer(GL_PIXEL_UNPACK_BUFFER, tex2d->unpack_buffer))
		return false;
	*ptr = (uint8_t *)glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
	if (!gl_check_errors("glMapBuffer"))
		return false;
	// The buffer stays mapped after it is unbound. Leaving it bound would redirect other texture
	// uploads to it while the caller writes.
	gl_bind_buffer(GL_PIXEL_UNPACK_BUFFER, 0);

	*linesize = gl_texture_row_pitch(tex->format, tex2d->width);
	return true;
}

// Ends the mapping and copies the buffer into level 0 of the texture; other levels are not
// touched.
bool unmap_texture(gs_texture_t *tex)
{
	auto tex2d = (struct gs_texture_2d *)tex;
	if (!is_2d(tex, "gs_texture_unmap"))
		return false;

	if (!gl_bind_buffer(GL_PIXEL_UNPACK_BUFFER, tex2d->unpack_buffer))
		return false;
	// GL may not read from a buffer that is still mapped, so unmap before the upload below.
	glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
	if (!gl_check_errors("glUnmapBuffer"))
		return false;
	if (!gl_bind_texture(GL_TEXTURE_2D, tex->texture))
		return false;

	// With the unpack buffer bound, the null pointer means offset 0 in that buffer, not absent
	// pixels. Unbinding the buffer before this call would leave the level undefined.
	glTexImage2D(GL_TEXTURE_2D, 0, (GLint)tex->gl_internal_format, (GLsizei)tex2d->width,
		     (GLsizei)tex2d->height, 0, tex->gl_format, tex->gl_type, nullptr);
	if (!gl_check_errors("glTexImage2D"))
		return false;

	gl_bind_buffer(GL_PIXEL_UNPACK_BUFFER, 0);
	gl_bind_texture(GL_TEXTURE_2D, 0);
	return true;
}

} // namespace

extern "C" {

gs_texture_t *device_texture_create(gs_device_t *device, uint32_t width, uint32_t height,
				    enum gs_color_format color_format, uint32_t levels,
				    const uint8_t **data, uint32_t flags)
{
	// The memory comes zeroed, so texture_destroy can tell by a 0 name which GL objects were never
	// made.
	auto tex = (struct gs_texture_2d *)bzalloc(sizeof(struct gs_texture_2d));
	struct gs_texture *base = &tex->base;
	base->device = device;
	base->type = GS_TEXTURE_2D;
	base->format = color_format;
	base->levels = levels;
	base->gl_format = convert_gs_format(color_format);
	base->gl_internal_format = convert_gs_internal_format(color_format);
	base->gl_type = get_gl_format_type(color_format);
	base->gl_target = GL_TEXTURE_2D;
	base->is_dynamic = (flags & GS_DYNAMIC) != 0;
	base->is_render_target = (flags & GS_RENDER_TARGET) != 0;
	base->is_dummy = (flags & GS_GL_DUMMYTEX) != 0;
	base->gen_mipmaps = (flags & GS_BUILD_MIPMAPS) != 0;
	tex->width = width;
	tex->height = height;

	if (!init_texture_2d(tex, data)) {
		blog(LOG_ERROR, "device_texture_create (GL) failed");
		gs_texture_destroy(base);
		return nullptr;
	}
	return base;
}

uint32_t gs_texture_get_width(const gs_texture_t *tex)
{
	if (!is_2d(tex, "gs_texture_get_width"))
		return 0;
	return ((const struct gs_texture_2d *)tex)->width;
}

uint32_t gs_texture_get_height(const gs_texture_t *tex)
{
	if (!is_2d(tex, "gs_texture_get_height"))
		return 0;
	return ((const struct gs_texture_2d *)tex)->height;
}

// Returns the address of the texture's GL name, not the name itself. It points into the texture
// and is valid only as long as the texture lives.
void *gs_texture_get_obj(gs_texture_t *tex)
{
	if (!is_2d(tex, "gs_texture_get_obj")) {
		blog(LOG_ERROR, "gs_texture_get_obj (GL) failed");
		return nullptr;
	}
	return &tex->texture;
}

bool gs_texture_is_rect(const gs_texture_t *tex)
{
	// Volume textures are answered here so that asking about one does not log an error; other
	// kinds that are not 2D do.
	if (tex->type == GS_TEXTURE_3D)
		return false;
	if (!is_2d(tex, "gs_texture_is_rect")) {
		blog(LOG_ERROR, "gs_texture_is_rect (GL) failed");
		return false;
	}
	return tex->gl_target == GL_TEXTURE_RECTANGLE;
}

bool gs_texture_map(gs_texture_t *tex, uint8_t **ptr, uint32_t *linesize)
{
	if (map_texture(tex, ptr, linesize))
		return true;
	blog(LOG_ERROR, "gs_texture_map (GL) failed");
	return false;
}

// unmap_texture can stop halfway with the buffer or the texture still bound, so the failure path
// clears both bindings.
void gs_texture_unmap(gs_texture_t *tex)
{
	if (unmap_texture(tex))
		return;
	gl_bind_buffer(GL_PIXEL_UNPACK_BUFFER, 0);
	gl_bind_texture(GL_TEXTURE_2D, 0);
	blog(LOG_ERROR, "gs_texture_unmap (GL) failed");
}

} // extern "C"
