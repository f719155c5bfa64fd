/* Cube textures: six faces of one edge size, each with its own chain of levels. */
#include "gl-subsystem.h"

namespace
{

// Uploads the six faces through one shared cursor. With 3 levels, data[0] to data[2] belong to the
// first face and data[3] to data[5] to the second. Null data allocates all faces empty.
bool upload_texture_cube(struct gs_texture_cube *tex, const uint8_t **data)
{
	struct gs_texture *base = &tex->base;
	// Bytes in the top level of one face: an edge of 64 at 32 bits gives 64 * 64 * 32 / 8 = 16384.
	// It is passed by value, so each face starts from the full size again.
	uint32_t size = tex->size * tex->size * gl_format_bits(base->format) / 8;
	bool compressed = gs_is_compressed_format(base->format);
	const uint8_t **cursor = data;
	bool success = true;

	if (!gl_bind_texture(GL_TEXTURE_CUBE_MAP, base->texture))
		return false;

	/* The data holds face after face, each face's levels in order. */
	for (uint32_t face = 0; face < 6; face++) {
		// The six face targets have consecutive values from positive X on: +X, -X, +Y, -Y, +Z, -Z.
		// The data must follow that order.
		if (!gl_upload_face(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, base->gl_type,
				    base->levels, base->gl_format, (GLint)base->gl_internal_format,
				    compressed, tex->size, tex->size, size, &cursor))
			success = false;
	}

	success &=
	    gl_tex_param_i(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, (GLint)base->levels - 1);
	success &= gl_bind_texture(GL_TEXTURE_CUBE_MAP, 0);
	return success;
}

} // namespace

extern "C" {

gs_texture_t *device_cubetexture_create(gs_device_t *device, uint32_t size,
					enum gs_color_format color_format, uint32_t levels,
					const uint8_t **data, uint32_t flags)
{
	auto tex = (struct gs_texture_cube *)bzalloc(sizeof(struct gs_texture_cube));
	struct gs_texture *base = &tex->base;
	base->device = device;
	base->type = GS_TEXTURE_CUBE;
	base->format = color_format;
	// Resolved before the upload, which loops over this count and derives the last level index
	// from it.
	base->levels = levels ? levels : gl_full_mip_levels(size);
	base->gl_format = convert_gs_format(color_format);
	base->gl_internal_format = convert_gs_internal_format(color_format);
	base->gl_type = get_gl_format_type(color_format);
	base->gl_target = GL_TEXTURE_CUBE_MAP;
	base->is_render_target = (flags & GS_RENDER_TARGET) != 0;
	base->gen_mipmaps = (flags & GS_BUILD_MIPMAPS) != 0;
	tex->size = size;

	// If no name could be generated the upload is skipped. Either failure ends in the shared
	// destroy path, which copes with a texture name of 0.
	if (!gl_gen_textures(1, &base->texture) || !upload_texture_cube(tex, data)) {
		gs_cubetexture_destroy(base);
		blog(LOG_ERROR, "device_cubetexture_create (GL) failed");
		return nullptr;
	}
	return base;
}

uint32_t gs_cubetexture_get_size(const gs_texture_t *cubetex)
{
	// Only a cube texture has the size field, so the type is checked before the cast.
	if (cubetex->type != GS_TEXTURE_CUBE) {
		blog(LOG_ERROR, "%s (GL) failed:  Not a cubemap texture",
		     "gs_cubetexture_get_size");
		return 0;
	}
	return ((const struct gs_texture_cube *)cubetex)->size;
}

} // extern "C"
