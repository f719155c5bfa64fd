/* The core on the Direct3D 11 module: a video reset succeeds on a scripted adapter, says
 * "not supported" without one and the OpenGL module then takes over; the device name and
 * every shipped effect through the core; frames of colour and picture drawn into the
 * stand-in; a display on a scripted window presents once per frame through its swap
 * chain. */
#include "video-core-fixture.h"

#include "d3d11-standin.h"
#include "zub-display.h"
#include "util/platform.h"

#include <chrono>
#include <dirent.h>
#include <string>
#include <thread>

namespace
{

struct d3d11_core : video_core_test {
	void SetUp() override
	{
		d3d11_standin_reset();
		video_core_test::SetUp();
	}
	void TearDown() override
	{
		video_core_test::TearDown();
		d3d11_standin_reset();
	}

	static void add_adapter()
	{
		d3d11_standin_adapter a;
		d3d11_standin_adapter_defaults(&a);
		d3d11_standin_add_adapter(&a);
	}

	static struct zub_video_info d3d11_video()
	{
		struct zub_video_info ovi = small_video();
		ovi.graphics_module = TAVI_GFX_D3D11_MODULE;
		return ovi;
	}
};

/* Journal entries of the call, as the stand-in counts them. */
size_t journalled(const char *call)
{
	size_t n = 0;
	for (size_t i = 0; i < d3d11_standin_journal_size(); i++)
		n += std::string(d3d11_standin_journal_call(i)) == call;
	return n;
}

/* Waits (bounded) until the journal holds count entries of the call. */
bool wait_for(const char *call, size_t count)
{
	for (int i = 0; i < 1000; i++) {
		if (journalled(call) >= count)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return false;
}

/* A picture drawn over a solid colour each frame. */
struct colour_and_picture {
	solid_fill fill;
	gs_texture_t *picture = nullptr;

	static void draw(void *param, uint32_t cx, uint32_t cy)
	{
		auto *self = static_cast<colour_and_picture *>(param);
		solid_fill::draw(&self->fill, cx, cy);
		gs_effect_t *effect = zub_get_base_effect(ZUB_EFFECT_DEFAULT);
		gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), self->picture);
		while (gs_effect_loop(effect, "Draw"))
			gs_draw_sprite(self->picture, 0, cx / 2, cy / 2);
	}
};

} // namespace

TEST_F(d3d11_core, WithoutAnAdapterTheResetIsNotSupportedAndOpenGLTakesOver)
{
	struct zub_video_info ovi = d3d11_video();
	EXPECT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_NOT_SUPPORTED);
	ovi.graphics_module = TAVI_GFX_OPENGL_MODULE;
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	zub_enter_graphics();
	EXPECT_STREQ(gs_get_device_name(), "OpenGL");
	zub_leave_graphics();
}

TEST_F(d3d11_core, ResetEffectsAndFrames)
{
	add_adapter();
	struct zub_video_info ovi = d3d11_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	EXPECT_TRUE(log.has(LOG_INFO, "NV12 texture support enabled"));

	zub_enter_graphics();
	EXPECT_STREQ(gs_get_device_name(), "Direct3D 11");
	EXPECT_EQ(gs_get_device_type(), GS_DEVICE_DIRECT3D_11);
	DIR *dir = opendir(TAVI_CORE_DATA_DIR);
	ASSERT_NE(dir, nullptr);
	int effects = 0;
	while (dirent *entry = readdir(dir)) {
		const std::string name = entry->d_name;
		if (name.size() < 7 || name.compare(name.size() - 7, 7, ".effect") != 0)
			continue;
		/* Fragments that other effects include do not stand alone. */
		if (name.find("_common.") != std::string::npos ||
		    name == "deinterlace_techniques.effect")
			continue;
		SCOPED_TRACE(name);
		gs_effect_t *effect =
		    gs_effect_create_from_file((TAVI_CORE_DATA_DIR + name).c_str(), nullptr);
		/* Rectangle textures exist only in OpenGL. */
		EXPECT_EQ(effect != nullptr, name != "default_rect.effect");
		gs_effect_destroy(effect);
		effects++;
	}
	closedir(dir);
	EXPECT_GT(effects, 10);
	colour_and_picture scene;
	scene.fill.r = 1.0f;
	uint8_t pixels[4 * 4 * 4] = {0x80};
	const uint8_t *levels[] = {pixels};
	scene.picture = gs_texture_create(4, 4, GS_RGBA, 1, levels, 0);
	ASSERT_NE(scene.picture, nullptr);
	zub_leave_graphics();

	d3d11_standin_journal_clear();
	zub_add_main_render_callback(colour_and_picture::draw, &scene);
	/* Two draws a frame at least: the colour and the picture. */
	EXPECT_TRUE(wait_for("Draw", 120));

	gs_init_data data{};
	data.window = (void *)0x5001;
	data.num_backbuffers = 2;
	data.format = GS_BGRA;
	data.zsformat = GS_ZS_NONE;
	d3d11_standin_set_window(data.window, 320, 180, nullptr);
	zub_display_t *display = zub_display_create(&data, 0);
	ASSERT_NE(display, nullptr);
	const size_t before = journalled("Present");
	EXPECT_TRUE(wait_for("Present", before + 60));
	zub_display_destroy(display);
	zub_remove_main_render_callback(colour_and_picture::draw, &scene);

	zub_enter_graphics();
	gs_texture_destroy(scene.picture);
	zub_leave_graphics();
}
