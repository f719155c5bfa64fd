/* The render target check shared by the colour and image sources. */
#include "srgb-target.h"

#include "graphics/graphics.h"

bool picture_target_is_srgb8(void)
{
	if (gs_get_color_space() != GS_CS_SRGB)
		return false;
	gs_texture_t *target = gs_get_render_target();
	if (!target)
		return false;
	switch (gs_texture_get_color_format(target)) {
	case GS_RGBA:
	case GS_BGRA:
	case GS_BGRX:
		return true;
	default:
		return false;
	}
}
