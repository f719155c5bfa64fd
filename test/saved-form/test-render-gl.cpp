// The picture of a collection: its main scene rendered on the built OpenGL module
// (headless Mesa) before saving, and again by a fresh core that loaded what was saved,
// must be the same (PSNR).
#include "saved-test.h"

#include "core-gl-fixture.h"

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
		ASSERT_NE(core_gl_open(TAVI_GFX_OPENGL_MODULE, TAVI_CORE_EFFECT_DIR), nullptr);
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
		const std::vector<uint8_t> rgba = core_gl_draw(&target_, SIZE, [&] {
			zub_source_video_tick(source, 0.016f);
			zub_source_video_render(source);
		});
		std::vector<uint8_t> rgb;
		for (size_t i = 0; i + 3 < rgba.size(); i += 4)
			rgb.insert(rgb.end(), &rgba[i], &rgba[i + 3]);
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
