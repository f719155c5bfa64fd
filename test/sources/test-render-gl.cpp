// Rendering inside a real graphics context (the OpenGL module on headless Mesa) with the
// core's default effect: which renders run, when the colour-space renderer is used, the
// filter texture pass made once per frame, and the direct bypass.  Pixels are checked
// where the graphics thread renders whole frames.
#include "sources-test.h"

#include "graphics/effect.h"

#include <cstdlib>

namespace
{

class SourcesGlTest : public SourcesTest
{
      protected:
	void SetUp() override
	{
#if defined(__SANITIZE_THREAD__)
		/* Mesa's software rasteriser is not instrumented and its worker threads
		 * synchronise in ways the race detector reports as races of its own. */
		GTEST_SKIP() << "rendering on Mesa is not checked under the race detector";
#endif
		SourcesTest::SetUp();
		unsetenv("DISPLAY");
		/* The core owns the graphics object and its default effect from here on, as
		 * after a video reset, and frees them at shutdown. */
		ASSERT_EQ(gs_create(&graphics_, TAVI_GFX_OPENGL_MODULE, 0), 0);
		zub->video.graphics = graphics_;
		gs_enter_context(graphics_);
		char *errors = nullptr;
		zub->video.default_effect =
		    gs_effect_create_from_file(TAVI_CORE_EFFECT_DIR "/default.effect", &errors);
		ASSERT_NE(zub->video.default_effect, nullptr) << (errors ? errors : "");
		bfree(errors);
		gs_set_cull_mode(GS_NEITHER);
		zub->video.sdr_white_level = 300.0f;
	}

	void TearDown() override
	{
		if (graphics_) {
			for (gs_texture_t *tex : targets_)
				gs_texture_destroy(tex);
			gs_leave_context();
		}
		/* Sources still alive destroy their renderers inside the context, then the core
		 * frees the effect and the graphics object. */
		SourcesTest::TearDown();
	}

	/* Sources released while this thread holds the graphics context finish destruction
	 * once TearDown leaves it, as they would wait for the graphics thread's frame. */

	/* Makes a new 64x32 texture of format the render target in space. */
	void target(enum gs_color_format format, enum gs_color_space space)
	{
		gs_texture_t *tex = gs_texture_create(64, 32, format, 1, nullptr, GS_RENDER_TARGET);
		ASSERT_NE(tex, nullptr);
		targets_.push_back(tex);
		gs_set_render_target_with_color_space(tex, nullptr, space);
		gs_set_viewport(0, 0, 64, 32);
		gs_ortho(0.0f, 64.0f, 0.0f, 32.0f, -100.0f, 100.0f);
	}

	/* Renders the source count times in one frame and returns the journal's renders. */
	std::vector<std::string> frame(zub_source_t *source, int count = 1)
	{
		Journal::get().clear();
		for (int i = 0; i < count; i++)
			zub_source_video_render(source);
		/* Earlier sources may finish their destruction meanwhile. */
		std::vector<std::string> events = Journal::get().events();
		events.erase(std::remove_if(events.begin(), events.end(),
					    [](const std::string &e) {
						    return e.find(":destroy") != std::string::npos;
					    }),
			     events.end());
		return events;
	}

	graphics_t *graphics_ = nullptr;
	std::vector<gs_texture_t *> targets_;
};

} // namespace

TEST_F(SourcesGlTest, PlainSourceDrawsThroughTheDefaultEffect)
{
	target(GS_RGBA, GS_CS_SRGB);
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	EXPECT_EQ(frame(source), std::vector<std::string>{"cam:render(effect)"});
	EXPECT_EQ(source->color_space_texrender, nullptr);

	zub_source_t *custom = zub_source_create(T_CUSTOM, "custom", nullptr, nullptr);
	EXPECT_EQ(frame(custom), std::vector<std::string>{"custom:render"});
	zub_source_release(custom);
	zub_source_release(source);
}

TEST_F(SourcesGlTest, ColourSpaceRendererOnlyWhereSpacesDiffer)
{
	struct Case {
		enum gs_color_format format;
		enum gs_color_space space;
		bool converted;
	};
	const Case cases[] = {
	    {GS_RGBA, GS_CS_SRGB, false},
	    {GS_RGBA16F, GS_CS_709_SCRGB, true},
	    {GS_RGBA16F, GS_CS_709_EXTENDED, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE((int)c.space);
		target(c.format, c.space);
		zub_source_t *source = zub_source_create(T_CUSTOM, "cam", nullptr, nullptr);
		EXPECT_EQ(frame(source), std::vector<std::string>{"cam:render"});
		EXPECT_EQ(source->color_space_texrender != nullptr, c.converted);
		if (c.converted) {
			EXPECT_EQ(gs_texrender_get_format(source->color_space_texrender), GS_RGBA);
		}
		/* Its second stage waits for this thread to leave the graphics context. */
		zub_source_release(source);
	}
}

TEST_F(SourcesGlTest, FilterTexturePassRunsOncePerFrame)
{
	target(GS_RGBA, GS_CS_SRGB);
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	zub_source_t *filter = zub_source_create(T_TEXTURE_FILTER, "tex", nullptr, nullptr);
	zub_source_filter_add(source, filter);

	std::vector<std::string> first = {"tex:render", "cam:render(effect)", "tex:render"};
	EXPECT_EQ(frame(source, 2), first);
	EXPECT_NE(filter->filter_texrender, nullptr);

	zub_source_video_tick(filter, 0.016f);
	std::vector<std::string> next = {"tex:render", "cam:render(effect)"};
	EXPECT_EQ(frame(source), next);

	zub_source_release(filter);
	zub_source_release(source);
}

TEST_F(SourcesGlTest, DirectFilterDrawsItsParentWithoutATexture)
{
	target(GS_RGBA, GS_CS_SRGB);
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	zub_source_t *filter = zub_source_create(T_DIRECT_FILTER, "direct", nullptr, nullptr);
	zub_source_filter_add(source, filter);

	std::vector<std::string> expected = {"direct:render", "cam:render(effect)", "direct:render",
					     "cam:render(effect)"};
	EXPECT_EQ(frame(source, 2), expected);
	EXPECT_EQ(filter->filter_texrender, nullptr);

	/* A custom-draw parent cannot be drawn directly: the texture pass is made. */
	zub_source_t *custom = zub_source_create(T_CUSTOM, "custom", nullptr, nullptr);
	zub_source_t *filter2 = zub_source_create(T_DIRECT_FILTER, "direct2", nullptr, nullptr);
	zub_source_filter_add(custom, filter2);
	EXPECT_EQ(frame(custom), (std::vector<std::string>{"direct2:render", "custom:render"}));
	EXPECT_NE(filter2->filter_texrender, nullptr);

	for (zub_source_t *s : {filter2, custom, filter, source})
		zub_source_release(s);
}
