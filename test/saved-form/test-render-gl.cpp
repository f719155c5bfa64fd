// The picture of a collection: its main scene rendered on the built OpenGL module
// (headless Mesa) before saving, and again by a fresh core that loaded what was saved,
// must be the same (PSNR).
#include "saved-test.h"

#include "graphics/effect.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace
{

const int SIZE = 64;

/* Peak signal-to-noise ratio of two RGB pictures in dB; infinite when equal. */
double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
	double sum = 0.0;
	for (size_t i = 0; i < a.size(); i++) {
		double d = (double)a[i] - (double)b[i];
		sum += d * d;
	}
	double mse = sum / (double)a.size();
	return mse == 0.0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class SavedRenderTest : public SavedFormTest
{
      protected:
	void SetUp() override
	{
#if defined(__SANITIZE_THREAD__)
		/* Mesa's software rasteriser is not instrumented for the race detector. */
		GTEST_SKIP() << "rendering on Mesa is not checked under the race detector";
#endif
		SavedFormTest::SetUp();
		unsetenv("DISPLAY");
	}
	void TearDown() override
	{
		close_graphics();
		SavedFormTest::TearDown();
	}

	/* A graphics context owned by the current core, which frees it at shutdown. */
	void open_graphics()
	{
		graphics_t *graphics = nullptr;
		ASSERT_EQ(gs_create(&graphics, TAVI_GFX_OPENGL_MODULE, 0), 0);
		gs_enter_context(graphics);
		char *errors = nullptr;
		gs_effect_t *effect =
		    gs_effect_create_from_file(TAVI_CORE_EFFECT_DIR "/default.effect", &errors);
		ASSERT_NE(effect, nullptr) << (errors ? errors : "");
		bfree(errors);
		gs_set_cull_mode(GS_NEITHER);
		zub->video.graphics = graphics;
		zub->video.default_effect = effect;
		zub->video.sdr_white_level = 300.0f;
		target_ = gs_texture_create(SIZE, SIZE, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
		ASSERT_NE(target_, nullptr);
	}
	void close_graphics()
	{
		if (!target_)
			return;
		gs_texture_destroy(target_);
		target_ = nullptr;
		gs_leave_context();
	}
	/* Sources released while this thread holds the context finish destroying once it
	 * leaves it, as they would wait for the graphics thread. */
	void restart_with_graphics()
	{
		close_graphics();
		restart();
		open_graphics();
	}

	/* One frame of the source as the graphics thread draws it, read back as RGB. */
	std::vector<uint8_t> render(zub_source_t *source)
	{
		gs_set_render_target_with_color_space(target_, nullptr, GS_CS_SRGB);
		gs_set_viewport(0, 0, SIZE, SIZE);
		gs_ortho(0.0f, (float)SIZE, 0.0f, (float)SIZE, -100.0f, 100.0f);
		struct vec4 black;
		vec4_set(&black, 0.0f, 0.0f, 0.0f, 1.0f);
		gs_clear(GS_CLEAR_COLOR, &black, 0.0f, 0);
		zub_source_video_tick(source, 0.016f);
		zub_source_video_render(source);

		std::vector<uint8_t> rgb;
		gs_stagesurf_t *surf = gs_stagesurface_create(SIZE, SIZE, GS_RGBA);
		gs_stage_texture(surf, target_);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		if (gs_stagesurface_map(surf, &data, &linesize)) {
			for (int y = 0; y < SIZE; y++)
				for (int x = 0; x < SIZE; x++)
					rgb.insert(rgb.end(), data + y * linesize + x * 4,
						   data + y * linesize + x * 4 + 3);
			gs_stagesurface_unmap(surf);
		}
		gs_stagesurface_destroy(surf);
		return rgb;
	}

	gs_texture_t *target_ = nullptr;
};

size_t colours(const std::vector<uint8_t> &rgb)
{
	std::set<uint32_t> seen;
	for (size_t i = 0; i + 2 < rgb.size(); i += 3)
		seen.insert(rgb[i] | rgb[i + 1] << 8 | rgb[i + 2] << 16);
	return seen.size();
}

} // namespace

TEST_F(SavedRenderTest, CollectionLooksTheSameAfterSavingAndLoading)
{
	open_graphics();
	ASSERT_TRUE(collection.load(fixture("collection.json").c_str()));
	const std::vector<uint8_t> before = render(named("Scene"));
	ASSERT_EQ(before.size(), (size_t)(SIZE * SIZE * 3));
	/* Background halves, the turned logo over it and both cameras of the group. */
	EXPECT_GE(colours(before), 6u);
	const std::string saved = save_collection();

	restart_with_graphics();
	ASSERT_TRUE(collection.load(saved.c_str()));
	const std::vector<uint8_t> after = render(named("Scene"));
	ASSERT_EQ(after.size(), before.size());
	EXPECT_GE(psnr(before, after), 50.0);

	/* The comparison notices a change: the same collection with the logo moved. */
	zub_sceneitem_t *logo = zub_scene_find_source(scene_named("Scene"), "Logo");
	struct vec2 pos;
	vec2_set(&pos, 20.0f, 10.0f);
	zub_sceneitem_set_pos(logo, &pos);
	EXPECT_LT(psnr(before, render(named("Scene"))), 30.0);
}
