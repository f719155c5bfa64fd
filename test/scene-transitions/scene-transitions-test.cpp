// The fixture of the scene-transitions tests and its colour block type.
#include "scene-transitions-test.h"

#include "zub-module.h"
#include "colour-block.h"
#include "core-gl-fixture.h"
#include "util/platform.h"

#include <cstdlib>

namespace
{

const char *color_name(void *)
{
	return "Colour block";
}

void *color_create(zub_data_t *s, zub_source_t *)
{
	// The block is the source's own data: it comes back to every callback as `data` until
	// color_destroy frees it.
	auto *c = new ColourBlock;
	c->width = (uint32_t)zub_data_get_int(s, "w");
	c->height = (uint32_t)zub_data_get_int(s, "h");
	c->left = (uint32_t)zub_data_get_int(s, "left");
	c->right = (uint32_t)zub_data_get_int(s, "right");
	/* A split of 0 draws it all in `left`. */
	c->split = (uint32_t)zub_data_get_int(s, "split");
	if (!c->split)
		c->split = UINT32_MAX;
	return c;
}

void color_destroy(void *data)
{
	auto *c = static_cast<ColourBlock *>(data);
	// Must come before the delete, since it works on the block's own fields.
	colour_block_release(c);
	delete c;
}

uint32_t color_width(void *data)
{
	return static_cast<ColourBlock *>(data)->width;
}

uint32_t color_height(void *data)
{
	return static_cast<ColourBlock *>(data)->height;
}

void color_render(void *data, gs_effect_t *effect)
{
	colour_block_draw(static_cast<ColourBlock *>(data), effect);
}

} // namespace

// The core has to be up before the colour type is registered, and the graphics context is open
// before the module is loaded. A failed ASSERT leaves SetUp at once; googletest then skips the
// test body but still runs TearDown.
void SceneTransitionsTest::SetUp()
{
#if defined(__SANITIZE_THREAD__)
	// Returns from SetUp before the core is started, so TearDown finds `graphics` null and nothing
	// to shut down.
	GTEST_SKIP() << "rendering on Mesa is not checked under the race detector";
#endif
	unsetenv("DISPLAY");
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));

	struct zub_source_info info = {};
	info.id = T_COLOR;
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_VIDEO;
	info.get_name = color_name;
	info.create = color_create;
	info.destroy = color_destroy;
	info.get_width = color_width;
	info.get_height = color_height;
	info.video_render = color_render;
	zub_register_source(&info);

	graphics = core_gl_open(TAVI_GFX_OPENGL_MODULE, TAVI_CORE_EFFECT_DIR, true);
	ASSERT_NE(graphics, nullptr);

	ASSERT_EQ(zub_open_module(&module, SCENE_TRANSITIONS_MODULE, SCENE_TRANSITIONS_DATA), 0);
	ASSERT_TRUE(zub_init_module(module));
}

void SceneTransitionsTest::TearDown()
{
	// Also reached after a skipped or half-done SetUp, so each part is undone only if it was set
	// up. The texture goes first, while its context is still entered.
	if (graphics) {
		gs_texture_destroy(target);
		gs_leave_context();
	}
	if (zub_initialized()) {
		// Lets destructions still queued on that thread finish before the core they use goes down.
		os_task_queue_wait(zub->destruction_task_thread);
		zub_shutdown();
	}
}

zub_source_t *SceneTransitionsTest::color(const char *name, uint32_t w, uint32_t h, uint32_t rgba,
					  uint32_t right, uint32_t split)
{
	zub_data_t *s = zub_data_create();
	zub_data_set_int(s, "w", w);
	zub_data_set_int(s, "h", h);
	zub_data_set_int(s, "left", rgba);
	zub_data_set_int(s, "right", right);
	zub_data_set_int(s, "split", split);
	// color_create reads these same keys while the source is being made.
	zub_source_t *source = zub_source_create(T_COLOR, name, s, nullptr);
	zub_data_release(s);
	return source;
}

zub_source_t *SceneTransitionsTest::transition(const char *id, const char *json)
{
	// Without JSON the type is left at its own defaults.
	zub_data_t *s = json ? zub_data_create_from_json(json) : nullptr;
	zub_source_t *tr = zub_source_create(id, id, s, nullptr);
	zub_data_release(s);
	return tr;
}

std::vector<Rgba> SceneTransitionsTest::render(zub_source_t *tr, int size)
{
	/* A fresh target each time: the size may differ from the last call. */
	gs_texture_destroy(target);
	// Cleared so that the draw is not handed a pointer to the destroyed texture; what it stores
	// here lives until the next render or TearDown.
	target = nullptr;
	const std::vector<uint8_t> rgba = core_gl_draw(&target, size, [&] {
		gs_blend_state_push();
		// Starts from a known blend state whatever was drawn before; the pop below restores the
		// old one.
		gs_reset_blend_state();
		/* A fresh device may not have blending on yet whatever the recorded state says. */
		gs_enable_blending(true);
		zub_source_video_tick(tr, 0.016f);
		/* A frame time after anything the tick started, as the next frame would have. */
		zub->video.video_time = os_gettime_ns();
		zub_source_video_render(tr);
		gs_blend_state_pop();
	});
	std::vector<Rgba> out;
	// Four bytes make one pixel, so a 32 x 32 target gives 1024 entries, row by row as px()
	// indexes them. An empty read-back gives an empty vector, for which px() answers -1 in all
	// channels.
	for (size_t i = 0; i + 3 < rgba.size(); i += 4)
		out.push_back({rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]});
	return out;
}

std::vector<Rgba> SceneTransitionsTest::picture_at(zub_source_t *tr, zub_source_t *a,
						   zub_source_t *b, float t, int size)
{
	/* Settings of a transition are applied at its first tick. */
	zub_source_video_tick(tr, 0.0f);
	zub_transition_set(tr, a);
	// In manual mode the position is the t set next, not the 1000 ms. EXPECT is used because
	// ASSERT cannot return from a function that has a result.
	EXPECT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_MANUAL, 1000, b));
	zub_transition_set_manual_time(tr, t);
	return render(tr, size);
}

bool near(const Rgba &c, uint32_t rgb, int tol)
{
	// Red is the lowest byte: 0xff0000 asks for r 0, g 0, b 255, and with tol 3 a blue of 252
	// passes but 251 does not. The casts keep the differences signed. Alpha is not compared.
	return std::abs(c.r - (int)(rgb & 0xff)) <= tol &&
	       std::abs(c.g - (int)((rgb >> 8) & 0xff)) <= tol &&
	       std::abs(c.b - (int)((rgb >> 16) & 0xff)) <= tol;
}

std::string str(const Rgba &c)
{
	return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
	       std::to_string(c.a);
}
