/* The graphics interface with this backend: gs_create loads gfx-opengl by its file name
 * as the core names it ("gfx-opengl.dll") and the gs_ calls reach the device. */
#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/graphics.h"
#include "graphics/vec4.h"
#include "log-capture.h"

// Runs the public gs_ calls end to end without a display: an 8x8 target is cleared, copied to a
// stage surface, mapped and compared byte by byte, then everything is released in reverse order of
// creation.
TEST(gl_graphics, GsCreateLoadsTheBackendByName)
{
	// Has to precede gs_create, so that the device is created with no X display named in the
	// environment.
	unsetenv("DISPLAY");
	LogCapture log;
	graphics_t *graphics = nullptr;
	int result = gs_create(&graphics, "gfx-opengl.dll", 0);

	ASSERT_EQ(result, 0) << log.dump();
	EXPECT_FALSE(log.has_prefix("Could not load function"));

	gs_enter_context(graphics);
	EXPECT_STREQ(gs_get_device_name(), "OpenGL");
	EXPECT_EQ(gs_get_device_type(), GS_DEVICE_OPENGL);
	EXPECT_EQ(gs_get_adapter_count(), 0u);

	gs_texture_t *target = gs_texture_create(8, 8, GS_RGBA_UNORM, 1, nullptr, GS_RENDER_TARGET);
	gs_stagesurf_t *surf = gs_stagesurface_create(8, 8, GS_RGBA_UNORM);
	ASSERT_TRUE(target && surf);
	gs_set_render_target(target, nullptr);
	struct vec4 color;
	vec4_set(&color, 0.2f, 0.4f, 0.6f, 0.8f);
	gs_clear(GS_CLEAR_COLOR, &color, 1.0f, 0);
	gs_set_render_target(nullptr, nullptr);
	gs_stage_texture(surf, target);
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	ASSERT_TRUE(gs_stagesurface_map(surf, &data, &linesize));
	// A UNORM channel stores value * 255: 0.2 gives 51, 0.4 gives 102, 0.6 gives 153, 0.8 gives
	// 204.
	EXPECT_EQ(data[0], 51);
	EXPECT_EQ(data[1], 102);
	EXPECT_EQ(data[2], 153);
	EXPECT_EQ(data[3], 204);
	gs_stagesurface_unmap(surf);
	gs_stagesurface_destroy(surf);
	gs_texture_destroy(target);
	gs_leave_context();
	gs_destroy(graphics);
}
