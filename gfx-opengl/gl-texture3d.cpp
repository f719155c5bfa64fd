/* Volume textures.  Their size queries answer 0 (gl-subsystem.cpp). */
#include "gl-subsystem.h"

namespace
{

// Sizes the buffer for all slices of the top level. For example, 8 by 8 by 4 pixels at 32 bits
// with a pitch of 32 bytes need 32 * 8 * 4 = 1024 bytes.
bool create_unpack_buffer(struct gs_texture_3d *tex)
{
	enum gs_color_format format = tex->base.format;
	uint32_t size;
	if (gs_is_compressed_format(format))
		size = gl_format_bits(format) * tex->width * tex->height * tex->depth / 8;
	else
		size = gl_texture_row_pitch(format, tex->width) * tex->height * tex->depth;

	if (!gl_gen_buffers(1, &tex->unpack_buffer))
		return false;
	if (!gl_bind_buffer(GL_PIXEL_UNPACK_BUFFER, tex->unpack_buffer))
		return false;
	glBufferData(GL_PIXEL_UNPACK_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
	bool success = gl_check_errors("glBufferData");
	// Left bound, the buffer would make GL take the pixel pointers of the following upload as
	// offsets.
	if (!gl_bind_buffer(GL_PIXEL_UNPACK_BUFFER, 0))
		success = false;
	return success;
}

// Uploads every level of the volume. data holds one pointer per level, each to all slices of that
// level; a null data allocates storage without contents. After an error the loop goes on, and the
// result is false at the end.
bool upload_texture_3d(struct gs_texture_3d *tex, const uint8_t *const *data)
{
	struct gs_texture *base = &tex->base;
	uint32_t width = tex->width, height = tex->height, depth = tex->depth;
	uint32_t bits = gl_format_bits(base->format);
	bool compressed = gs_is_compressed_format(base->format);
	bool success = true;

	if (!gl_bind_texture(GL_TEXTURE_3D, base->texture))
		return false;

	for (uint32_t i = 0; i < base->levels; i++) {
		const uint8_t *pixels = data ? data[i] : nullptr;
		if (compressed) {
			// The byte count is worked out anew from the shrunken sides of each level.
			glCompressedTexImage3D(GL_TEXTURE_3D, (GLint)i, base->gl_internal_format,
					       (GLsizei)width, (GLsizei)height, (GLsizei)depth, 0,
					       (GLsizei)(bits * width * height * depth / 8),
					       pixels);
			success &= gl_check_errors("glCompressedTexImage3D");
		} else {
			glTexImage3D(GL_TEXTURE_3D, (GLint)i, (GLint)base->gl_internal_format,
				     (GLsizei)width, (GLsizei)height, (GLsizei)depth, 0,
				     base->gl_format, base->gl_type, pixels);
			success &= gl_check_errors("glTexImage3D");
		}
		// Depth halves along with width and height, and each side stops at 1: 8 by 4 by 2 is
		// followed by 4 by 2 by 1, 2 by 1 by 1 and 1 by 1 by 1.
		if (width > 1)
			width /= 2;
		if (height > 1)
			height /= 2;
		if (depth > 1)
			depth /= 2;
	}

	// Tells GL where the chain ends; otherwise a mipmap filter would find levels missing. The
	// results are combined with &=, so the unbind runs even if this call fails.
	success &= gl_tex_param_i(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, (GLint)base->levels - 1);
	success &= gl_bind_texture(GL_TEXTURE_3D, 0);
	return success;
}

bool init_texture_3d(struct gs_texture_3d *tex, const uint8_t *const *data)
{
	struct gs_texture *base = &tex->base;
	if (!gl_gen_textures(1, &base->texture))
		return false;

	// A placeholder is allocated with one empty level and returns before the unpack buffer is
	// created, which is why texture_destroy skips that buffer for placeholders.
	if (base->is_dummy) {
		base->levels = 1;
		return upload_texture_3d(tex, nullptr);
	}

	if (base->is_dynamic && !create_unpack_buffer(tex))
		return false;
	// A count of 0 asks for the full chain. The largest of the three sides sets its length, since
	// that side is the last to reach 1.
	if (!base->levels) {
		uint32_t largest = tex->width;
		if (tex->height > largest)
			largest = tex->height;
		if (tex->depth > largest)
			largest = tex->depth;
		base->levels = gl_full_mip_levels(largest);
	}
	return upload_texture_3d(tex, data);
}

} // namespace

extern "C" {

// On failure the partly built texture is destroyed here and the caller gets null. The caller's
// pixel data is never freed.
gs_texture_t *device_voltexture_create(gs_device_t *device, uint32_t width, uint32_t height,
				       uint32_t depth, enum gs_color_format color_format,
				       uint32_t levels, const uint8_t *const *data, uint32_t flags)
{
	// Zeroed memory lets the destroy path recognise GL names that were not generated yet.
	auto tex = (struct gs_texture_3d *)bzalloc(sizeof(struct gs_texture_3d));
	struct gs_texture *base = &tex->base;
	base->device = device;
	base->type = GS_TEXTURE_3D;
	base->format = color_format;
	base->levels = levels;
	base->gl_format = convert_gs_format(color_format);
	base->gl_internal_format = convert_gs_internal_format(color_format);
	base->gl_type = get_gl_format_type(color_format);
	base->gl_target = GL_TEXTURE_3D;
	base->is_dynamic = (flags & GS_DYNAMIC) != 0;
	// GS_RENDER_TARGET in the flags is ignored for volumes.
	base->is_render_target = false;
	base->is_dummy = (flags & GS_GL_DUMMYTEX) != 0;
	base->gen_mipmaps = (flags & GS_BUILD_MIPMAPS) != 0;
	tex->width = width;
	tex->height = height;
	tex->depth = depth;

	if (!init_texture_3d(tex, data)) {
		blog(LOG_ERROR, "device_voltexture_create (GL) failed");
		gs_voltexture_destroy(base);
		return nullptr;
	}
	return base;
}

} // extern "C"
