/* A main render callback for tests that need every program frame to differ: it draws a
 * solid colour that changes with each frame (param points at an int frame counter). */
#pragma once

#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/vec4.h"
#include "zub.h"

inline void draw_changing_colour(void *param, uint32_t cx, uint32_t cy)
{
	auto *frame = static_cast<int *>(param);
	(*frame)++;
	gs_effect_t *solid = zub_get_base_effect(ZUB_EFFECT_SOLID);
	struct vec4 color;
	vec4_set(&color, (float)(*frame % 200) / 255.0f, (float)((*frame * 7) % 200) / 255.0f, 0.3f,
		 1.0f);
	gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &color);
	while (gs_effect_loop(solid, "Solid"))
		gs_draw_sprite(nullptr, 0, cx, cy);
}
