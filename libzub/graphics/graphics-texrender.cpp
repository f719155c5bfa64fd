/* Render-to-texture: draw into a texture of one's own, then use it as an input. */
#include "graphics-internal.h"

// Lets a caller draw into a texture it owns and use the result afterwards. Begin remakes the
// buffers when the size changes, pushes viewport, projection and matrix, notes the targets in use
// and switches to its own; end puts these back and marks the object as rendered. That mark makes
// another begin fail until reset clears it, so a redraw runs reset, begin, draw, end.
struct gs_texture_render {
	gs_texture_t *target;
	// Borrowed from begin to end and only handed back; destroy frees target and zs but not the
	// prev_ pointers.
	gs_texture_t *prev_target;
	gs_zstencil_t *zs;
	gs_zstencil_t *prev_zs;
	enum gs_color_space prev_space;
	uint32_t cx, cy;
	enum gs_color_format format;
	enum gs_zstencil_format zsformat;
	bool rendered;
};

gs_texrender_t *gs_texrender_create(enum gs_color_format format, enum gs_zstencil_format zsformat)
{
	// Zeroed memory gives a size of 0 by 0, so the first begin with a non-zero size differs from
	// it and creates the buffers.
	gs_texrender_t *texrender = (gs_texrender_t *)bzalloc(sizeof(gs_texrender_t));
	texrender->format = format;
	texrender->zsformat = zsformat;
	return texrender;
}

void gs_texrender_destroy(gs_texrender_t *texrender)
{
	if (!texrender)
		return;
	// Both calls return early if gs_valid fails, so the graphics context must be current or the
	// two resources stay allocated.
	gs_texture_destroy(texrender->target);
	gs_zstencil_destroy(texrender->zs);
	bfree(texrender);
}

/* Remakes the texture (and depth buffer) at a new size.  A failure leaves no texture, and
 * the same size is not tried again until it changes. */
static bool texrender_resetbuffer(gs_texrender_t *texrender, uint32_t cx, uint32_t cy)
{
	gs_texture_destroy(texrender->target);
	gs_zstencil_destroy(texrender->zs);
	texrender->target = nullptr;
	texrender->zs = nullptr;
	texrender->cx = cx;
	texrender->cy = cy;

	texrender->target =
	    gs_texture_create(cx, cy, texrender->format, 1, nullptr, GS_RENDER_TARGET);
	if (!texrender->target)
		return false;

	if (texrender->zsformat != GS_ZS_NONE) {
		texrender->zs = gs_zstencil_create(cx, cy, texrender->zsformat);
		if (!texrender->zs) {
			gs_texture_destroy(texrender->target);
			texrender->target = nullptr;
			return false;
		}
	}
	return true;
}

bool gs_texrender_begin(gs_texrender_t *texrender, uint32_t cx, uint32_t cy)
{
	return gs_texrender_begin_with_color_space(texrender, cx, cy, GS_CS_SRGB);
}

bool gs_texrender_begin_with_color_space(gs_texrender_t *texrender, uint32_t cx, uint32_t cy,
					 enum gs_color_space space)
{
	if (!texrender || texrender->rendered)
		return false;
	if (!cx || !cy)
		return false;

	if (texrender->cx != cx || texrender->cy != cy)
		if (!texrender_resetbuffer(texrender, cx, cy))
			return false;

	// Reached without a texture when an earlier attempt at this same size failed.
	if (!texrender->target)
		return false;

	gs_viewport_push();
	gs_projection_push();
	gs_matrix_push();
	gs_matrix_identity();

	texrender->prev_target = gs_get_render_target();
	texrender->prev_zs = gs_get_zstencil_target();
	texrender->prev_space = gs_get_color_space();
	gs_set_render_target_with_color_space(texrender->target, texrender->zs, space);

	// Comes after the push, which saved the caller's viewport.
	gs_set_viewport(0, 0, (int)texrender->cx, (int)texrender->cy);
	return true;
}

void gs_texrender_end(gs_texrender_t *texrender)
{
	if (!texrender)
		return;

	gs_set_render_target_with_color_space(texrender->prev_target, texrender->prev_zs,
					      texrender->prev_space);

	// Undoes the three pushes of begin, so end must follow only a begin that returned true.
	gs_matrix_pop();
	gs_projection_pop();
	gs_viewport_pop();

	texrender->rendered = true;
}

void gs_texrender_reset(gs_texrender_t *texrender)
{
	if (texrender)
		texrender->rendered = false;
}

gs_texture_t *gs_texrender_get_texture(const gs_texrender_t *texrender)
{
	return texrender ? texrender->target : nullptr;
}

enum gs_color_format gs_texrender_get_format(const gs_texrender_t *texrender)
{
	// Needs a non-null object, unlike gs_texrender_get_texture.
	return texrender->format;
}
