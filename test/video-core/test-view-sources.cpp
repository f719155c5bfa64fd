/* Views and the main view with real sources of a test type that draws itself in one
 * colour: showing and activity counts, removal seen by the next render, the
 * "channel_change" signal and its replacement, and the main view's source reaching the
 * raw frames while the graphics thread ticks it. */
#include "video-core-fixture.h"

#include "zub-source-internal.h"

namespace
{

struct color_source {
	std::atomic<int> ticks{0};
	float green = 1.0f;
};

const char *color_name(void *)
{
	return "Video core test colour";
}

void *color_create(zub_data_t *, zub_source_t *)
{
	return new color_source;
}

void color_destroy(void *data)
{
	delete static_cast<color_source *>(data);
}

uint32_t color_width(void *)
{
	return 64;
}

uint32_t color_height(void *)
{
	return 36;
}

void color_tick(void *data, float)
{
	static_cast<color_source *>(data)->ticks++;
}

void color_render(void *data, gs_effect_t *)
{
	solid_fill fill;
	fill.g = static_cast<color_source *>(data)->green;
	solid_fill::draw(&fill, 64, 36);
}

void register_color_source()
{
	struct zub_source_info info = {};
	info.id = "video_core_test_color";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_VIDEO | ZUB_SOURCE_CUSTOM_DRAW;
	info.get_name = color_name;
	info.create = color_create;
	info.destroy = color_destroy;
	info.get_width = color_width;
	info.get_height = color_height;
	info.video_tick = color_tick;
	info.video_render = color_render;
	zub_register_source(&info);
}

struct view_sources_test : video_core_test {
	zub_source_t *a = nullptr, *b = nullptr;

	void SetUp() override
	{
		video_core_test::SetUp();
		register_color_source();
		a = zub_source_create("video_core_test_color", "a", nullptr, nullptr);
		b = zub_source_create("video_core_test_color", "b", nullptr, nullptr);
		ASSERT_NE(a, nullptr);
		ASSERT_NE(b, nullptr);
	}

	void TearDown() override
	{
		zub_source_release(a);
		zub_source_release(b);
		video_core_test::TearDown();
	}
};

void render_view(void *param)
{
	zub_enter_graphics();
	zub_view_render(static_cast<zub_view_t *>(param));
	zub_leave_graphics();
}

/* Replaces the source of every channel change with the one in param. */
void replace_source(void *param, calldata_t *data)
{
	calldata_set_ptr(data, "source", param);
}

} // namespace

TEST_F(view_sources_test, ViewChannelsShowTheirSourcesAndDropRemovedOnes)
{
	struct zub_video_info ovi = small_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);

	zub_view_t *view = zub_view_create();
	zub_view_set_source(view, 3, a);
	EXPECT_TRUE(zub_source_showing(a));
	EXPECT_FALSE(zub_source_active(a));

	/* Setting it again shows it once more and hides it once: still shown, once. */
	zub_view_set_source(view, 3, a);
	EXPECT_TRUE(zub_source_showing(a));
	zub_view_set_source(view, 3, b);
	EXPECT_FALSE(zub_source_showing(a));
	EXPECT_TRUE(zub_source_showing(b));

	zub_source_t *got = zub_view_get_source(view, 3);
	EXPECT_EQ(got, b);
	zub_source_release(got);

	zub_source_remove(b);
	zub_queue_task(ZUB_TASK_GRAPHICS, render_view, view, true);
	EXPECT_EQ(zub_view_get_source(view, 3), nullptr);

	zub_view_set_source(view, 0, a);
	zub_view_destroy(view);
	EXPECT_FALSE(zub_source_showing(a));
}

TEST_F(view_sources_test, OutputChannelsActivateAndHandlersMayReplaceTheSource)
{
	zub_set_output_source(0, a);
	EXPECT_TRUE(zub_source_active(a));
	zub_source_t *got = zub_get_output_source(0);
	EXPECT_EQ(got, a);
	zub_source_release(got);

	signal_handler_connect(zub_get_signal_handler(), "channel_change", replace_source, b);
	zub_set_output_source(1, a);
	signal_handler_disconnect(zub_get_signal_handler(), "channel_change", replace_source, b);
	got = zub_get_output_source(1);
	EXPECT_EQ(got, b);
	zub_source_release(got);
	EXPECT_TRUE(zub_source_active(b));

	zub_set_output_source(0, nullptr);
	zub_set_output_source(1, nullptr);
	EXPECT_FALSE(zub_source_active(a));
	EXPECT_FALSE(zub_source_active(b));
}

TEST_F(view_sources_test, MainViewSourceIsTickedAndReachesTheRawFrames)
{
	struct zub_video_info ovi = small_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	zub_set_output_source(0, a);

	frame_sink sink;
	sink.row_bytes[0] = 1;
	sink.row_bytes[1] = 2;
	ASSERT_TRUE(zub_add_raw_video_callback(nullptr, frame_sink::receive, &sink));
	ASSERT_TRUE(sink.wait_for(4));
	zub_remove_raw_video_callback(frame_sink::receive, &sink);
	zub_set_output_source(0, nullptr);

	EXPECT_GT(static_cast<color_source *>(zub_obj_get_data(a))->ticks.load(), 0);
	/* Pure green in Rec. 709 studio range: Y 173, U 42, V 26. */
	std::lock_guard<std::mutex> lock(sink.mutex);
	const frame_sink::frame &last = sink.frames.back();
	EXPECT_NEAR(last.planes[0][0], 173, 2);
	EXPECT_NEAR(last.planes[1][0], 42, 2);
	EXPECT_NEAR(last.planes[1][1], 26, 2);
}
