/* Views and the main view's channels, displays without a window, and the main texture
 * drawn over a target with both blend modes (headless). */
#include "video-core-fixture.h"

namespace
{

// Records what the last "channel_change" signal carried. The start values are ones the test never
// expects (channel -1, pointers of 1), so a null source or prev after a call was written by the
// handler and not left over.
struct channel_event {
	int calls = 0;
	long long channel = -1;
	void *source = (void *)1;
	void *prev = (void *)1;

	static void handler(void *param, calldata_t *data)
	{
		channel_event *self = static_cast<channel_event *>(param);
		self->calls++;
		self->channel = calldata_int(data, "channel");
		self->source = calldata_ptr(data, "source");
		self->prev = calldata_ptr(data, "prev_source");
	}
};

} // namespace

TEST_F(video_core_test, ViewChannelsOutOfRangeAndEmpty)
{
	zub_view_t *view = zub_view_create();
	ASSERT_NE(view, nullptr);
	// 0 and 63 are the two ends of the valid range, 64 is the first channel past it and 1000 lies
	// far outside. All of them must read back as null.
	for (uint32_t channel : {0u, 63u, 64u, 1000u}) {
		zub_view_set_source(view, channel, nullptr);
		EXPECT_EQ(zub_view_get_source(view, channel), nullptr) << channel;
	}
	zub_view_set_source(nullptr, 0, nullptr);
	EXPECT_EQ(zub_view_get_source(nullptr, 0), nullptr);
	zub_view_render(nullptr);
	zub_view_destroy(view);
	zub_view_destroy(nullptr);
}

TEST_F(video_core_test, OutputChannelChangesAreSignalled)
{
	channel_event event;
	signal_handler_connect(zub_get_signal_handler(), "channel_change", channel_event::handler,
			       &event);

	// The channel is already empty, so this sets null over null. The signal is still expected
	// once, with both pointers null.
	zub_set_output_source(5, nullptr);
	EXPECT_EQ(event.calls, 1);
	EXPECT_EQ(event.channel, 5);
	EXPECT_EQ(event.source, nullptr);
	EXPECT_EQ(event.prev, nullptr);
	EXPECT_EQ(zub_get_output_source(5), nullptr);

	/* Channels past the last are ignored without a signal. */
	zub_set_output_source(64, nullptr);
	EXPECT_EQ(event.calls, 1);
	EXPECT_EQ(zub_get_output_source(64), nullptr);

	// The handler writes into event, a local, so it is disconnected before event goes out of
	// scope.
	signal_handler_disconnect(zub_get_signal_handler(), "channel_change",
				  channel_event::handler, &event);
}

TEST_F(video_core_test, DisplayWithoutWindowAndNullDisplays)
{
	zub_display_t *display = zub_display_create(nullptr, 0xFF000000);
	ASSERT_NE(display, nullptr);
	// Non-zero starts, so the zeros checked below must have been written by the call.
	uint32_t w = 1, h = 1;
	zub_display_size(display, &w, &h);
	EXPECT_EQ(w, 0u);
	EXPECT_EQ(h, 0u);
	EXPECT_TRUE(zub_display_enabled(display));
	zub_display_set_enabled(display, false);
	EXPECT_FALSE(zub_display_enabled(display));

	/* A requested size is applied by a draw, never by the request. */
	zub_display_resize(display, 100, 50);
	zub_display_size(display, &w, &h);
	EXPECT_EQ(w, 0u);

	w = h = 7;
	zub_display_size(nullptr, &w, &h);
	EXPECT_EQ(w, 0u);
	EXPECT_EQ(h, 0u);
	EXPECT_FALSE(zub_display_enabled(nullptr));
	zub_display_resize(nullptr, 1, 1);
	zub_display_add_draw_callback(nullptr, solid_fill::draw, nullptr);
	zub_display_destroy(nullptr);

	/* A window without graphics to make its swap chain on is refused. */
	log.clear();
	// No video reset has run in this test, so there are no graphics to create on. The log was
	// cleared first so that the match can only come from this call.
	struct gs_init_data data = {};
	data.cx = 10;
	data.cy = 10;
	EXPECT_EQ(zub_display_create(&data, 0), nullptr);
	EXPECT_TRUE(log.has(LOG_ERROR, "zub_display_init: Failed to create swap chain"));

	/* Left for shutdown, which destroys and counts it. */
	zub_display_set_enabled(display, true);
}

namespace
{

// One way of drawing the main texture and the RGBA bytes it should leave on the red target.
struct main_texture_case {
	const char *name;
	void (*render)(void);
	uint8_t want[4];
};

/* Canvas: blue at half coverage, premultiplied (0, 0, 0.5, 0.5); target: opaque red.  The
 * blend runs on linear values: half of linear red encodes to 188. */
const main_texture_case kMainTextureCases[] = {
    {"colour replaces", zub_render_main_texture_src_color_only, {0, 0, 128, 255}},
    {"over the target", zub_render_main_texture, {188, 0, 128, 255}},
};

// Carries one case to the graphics thread and its results back. The fields are plain, so read them
// only after the waiting queue call has returned.
struct main_texture_draw {
	void (*render)(void);
	std::vector<uint8_t> pixel;
	bool had_texture = false;

	static void task(void *param)
	{
		main_texture_draw *self = static_cast<main_texture_draw *>(param);
		zub_enter_graphics();
		self->had_texture = zub_get_main_texture() != nullptr;
		gs_texture_t *target =
		    gs_texture_create(8, 8, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
		gs_set_render_target(target, nullptr);
		gs_ortho(0.0f, 8.0f, 0.0f, 8.0f, -100.0f, 100.0f);
		gs_set_viewport(0, 0, 8, 8);
		struct vec4 red;
		vec4_set(&red, 1.0f, 0.0f, 0.0f, 1.0f);
		gs_clear(GS_CLEAR_COLOR, &red, 1.0f, 0);
		bool srgb = gs_framebuffer_srgb_enabled();
		// Drawing starts with sRGB writes off. A blend of the stored values would give red 128, so
		// the expected 188 shows that the render call blends in linear space itself.
		gs_enable_framebuffer_srgb(false);
		gs_enable_blending(true);
		self->render();
		gs_enable_framebuffer_srgb(srgb);

		gs_stagesurf_t *surf = gs_stagesurface_create(8, 8, GS_RGBA);
		gs_stage_texture(surf, target);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		// If mapping fails, pixel stays empty and the size check in the test reports it.
		if (gs_stagesurface_map(surf, &data, &linesize)) {
			// Four rows down and 16 bytes in, at 4 bytes a pixel, is pixel (4, 4), well inside the
			// 8x8 target. Rows are stepped by linesize because they may be padded.
			self->pixel.assign(data + 4 * linesize + 16, data + 4 * linesize + 20);
			gs_stagesurface_unmap(surf);
		}
		gs_stagesurface_destroy(surf);
		// Unbinds the target before it is destroyed, so the context is not left pointing at it.
		gs_set_render_target(nullptr, nullptr);
		gs_texture_destroy(target);
		zub_leave_graphics();
	}
};

} // namespace

TEST_F(video_core_test, MainTextureDrawnOverATarget)
{
	// Before the first video reset there is no main texture, and drawing it must be harmless.
	EXPECT_EQ(zub_get_main_texture(), nullptr);
	zub_render_main_texture();

	solid_fill fill;
	fill.b = 0.5f;
	fill.a = 0.5f;
	// Added before the reset so that the first rendered frames already hold the fill.
	zub_add_main_render_callback(solid_fill::draw, &fill);
	struct zub_video_info ovi = small_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);

	for (const main_texture_case &c : kMainTextureCases) {
		SCOPED_TRACE(c.name);
		main_texture_draw draw;
		draw.render = c.render;
		// Waits, because draw lives on this stack frame and is read right after.
		zub_queue_task(ZUB_TASK_GRAPHICS, main_texture_draw::task, &draw, true);
		EXPECT_TRUE(draw.had_texture);
		ASSERT_EQ(draw.pixel.size(), 4u);
		for (int i = 0; i < 4; i++)
			EXPECT_NEAR(draw.pixel[i], c.want[i], 3) << "channel " << i;
	}
	// The graphics thread keeps rendering after the loop, so the callback is removed while fill
	// still exists.
	zub_remove_main_render_callback(solid_fill::draw, &fill);
}
