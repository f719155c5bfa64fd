/* A test source's picture: a sized block in one colour left of a split column and another
 * from it on (0xAABBGGRR), drawn from a texture made on its first draw.  The test types
 * of the scene, transition and saved-form tests keep one and draw through it. */
#pragma once

#include "zub.h"
#include "graphics/effect.h"
#include "graphics/graphics.h"

#include <cstdint>
#include <vector>

struct ColourBlock {
	uint32_t width = 0, height = 0;
	uint32_t left = 0, right = 0;
	uint32_t split = UINT32_MAX; /* first column in `right` */
	gs_texture_t *texture = nullptr;
};

/* Draws the block at the origin with effect's "image"; nothing outside a graphics context
 * or at a size of 0.  A later change of colour or size needs colour_block_release first. */
inline void colour_block_draw(ColourBlock *b, gs_effect_t *effect)
{
	if (!gs_get_context() || !b->width || !b->height)
		return;
	if (!b->texture) {
		std::vector<uint32_t> pixels((size_t)b->width * b->height);
		for (uint32_t y = 0; y < b->height; y++)
			for (uint32_t x = 0; x < b->width; x++)
				pixels[(size_t)y * b->width + x] =
				    x >= b->split ? b->right : b->left;
		const uint8_t *levels[] = {reinterpret_cast<const uint8_t *>(pixels.data())};
		b->texture = gs_texture_create(b->width, b->height, GS_RGBA, 1, levels, 0);
	}
	gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), b->texture);
	gs_draw_sprite(b->texture, 0, b->width, b->height);
}

/* Frees the block's texture, if it has one, inside the graphics context. */
inline void colour_block_release(ColourBlock *b)
{
	if (!b->texture)
		return;
	zub_enter_graphics();
	gs_texture_destroy(b->texture);
	zub_leave_graphics();
	b->texture = nullptr;
}
