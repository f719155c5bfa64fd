/* For tests that draw through the core on this thread with the built OpenGL module
 * (headless Mesa), standing in for the video thread: graphics handed to the core, and one
 * frame drawn into a square target and read back. */
#pragma once

#include "zub-internal.h"
#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/vec4.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

/* Creates the graphics from `module` off-screen, enters it on this thread and hands it,
 * with the default effect from `effect_dir`, to the running core, which frees both at
 * shutdown.  With `transparent` the core also gets its 2x2 clear texture.  The graphics,
 * or null with a test failure. */
inline graphics_t *core_gl_open(const char *module, const char *effect_dir,
				bool transparent = false)
{
	unsetenv("DISPLAY");
	graphics_t *graphics = nullptr;
	if (gs_create(&graphics, module, 0) != 0) {
		ADD_FAILURE() << "no graphics from " << module;
		return nullptr;
	}
	gs_enter_context(graphics);
	char *errors = nullptr;
	const std::string file = std::string(effect_dir) + "/default.effect";
	gs_effect_t *effect = gs_effect_create_from_file(file.c_str(), &errors);
	EXPECT_NE(effect, nullptr) << (errors ? errors : "");
	bfree(errors);
	gs_set_cull_mode(GS_NEITHER);
	zub->video.graphics = graphics;
	zub->video.default_effect = effect;
	if (transparent) {
		uint8_t clear[16] = {};
		const uint8_t *levels[] = {clear};
		zub->video.transparent_texture = gs_texture_create(2, 2, GS_RGBA, 1, levels, 0);
	}
	return graphics;
}

/* Makes `*target` a size x size RGBA render target if it is not one yet (the caller
 * destroys it), clears it to opaque black, calls draw() with an orthographic view of it
 * and reads it back: size * size RGBA pixels, row by row, or nothing when the map fails.
 * Runs inside the graphics context. */
template <typename Draw>
std::vector<uint8_t> core_gl_draw(gs_texture_t **target, int size, Draw &&draw)
{
	if (!*target)
		*target = gs_texture_create(size, size, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
	gs_set_render_target_with_color_space(*target, nullptr, GS_CS_SRGB);
	gs_set_viewport(0, 0, size, size);
	gs_ortho(0.0f, (float)size, 0.0f, (float)size, -100.0f, 100.0f);
	struct vec4 black;
	vec4_set(&black, 0.0f, 0.0f, 0.0f, 1.0f);
	gs_clear(GS_CLEAR_COLOR, &black, 0.0f, 0);
	draw();

	std::vector<uint8_t> rgba;
	gs_stagesurf_t *surf = gs_stagesurface_create(size, size, GS_RGBA);
	gs_stage_texture(surf, *target);
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	if (gs_stagesurface_map(surf, &data, &linesize)) {
		for (int y = 0; y < size; y++)
			rgba.insert(rgba.end(), data + y * linesize,
				    data + y * linesize + size * 4);
		gs_stagesurface_unmap(surf);
	}
	gs_stagesurface_destroy(surf);
	return rgba;
}
