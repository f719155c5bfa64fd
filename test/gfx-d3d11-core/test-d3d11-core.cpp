/* The core on the Direct3D 11 module: a video reset succeeds on a scripted adapter, says
 * "not supported" without one and the OpenGL module then takes over; the device name and
 * every shipped effect through the core; frames of colour, picture, text and a group drawn
 * into the stand-in; a display on a scripted window presents once per frame through its
 * swap chain; a device removed at a present is rebuilt while the scene goes on; desktop
 * duplicators through the core. */
#include "video-core-fixture.h"

#include "d3d11-standin.h"
#include "zub-display.h"
#include "zub-module.h"
#include "zub-scene.h"
#include "zub-source-filters.h"
#include "zub-source-object.h"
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

/* A picture, a text and a group holding another text drawn over a solid colour each
 * frame; the text sources come from the glyph-text module. */
struct studio_scene {
	solid_fill fill;
	gs_texture_t *picture = nullptr;
	zub_module_t *module = nullptr;
	zub_source_t *text = nullptr;
	zub_scene_t *group = nullptr;

	/* Outside the graphics context; false when a part cannot be made. */
	bool make()
	{
		fill.r = 1.0f;
		if (zub_open_module(&module, GLYPH_TEXT_MODULE, GLYPH_TEXT_DATA) != 0 ||
		    !zub_init_module(module))
			return false;
		text = make_text("Tavicast");
		group = zub_scene_create_private("group");
		zub_source_t *inner = make_text("In a group");
		if (!text || !group || !inner)
			return false;
		zub_sceneitem_t *item = zub_scene_add(group, inner);
		zub_source_release(inner);
		if (!item)
			return false;
		zub_enter_graphics();
		uint8_t pixels[4 * 4 * 4] = {0x80};
		const uint8_t *levels[] = {pixels};
		picture = gs_texture_create(4, 4, GS_RGBA, 1, levels, 0);
		zub_leave_graphics();
		return picture != nullptr;
	}
	~studio_scene()
	{
		zub_enter_graphics();
		gs_texture_destroy(picture);
		zub_leave_graphics();
		zub_source_release(text);
		zub_scene_release(group);
	}

	static zub_source_t *make_text(const char *text)
	{
		zub_data_t *settings = zub_data_create();
		zub_data_set_string(settings, "text", text);
		zub_source_t *source =
		    zub_source_create_private("text_ft2_source_v2", text, settings);
		zub_data_release(settings);
		return source;
	}

	static void draw(void *param, uint32_t cx, uint32_t cy)
	{
		auto *self = static_cast<studio_scene *>(param);
		solid_fill::draw(&self->fill, cx, cy);
		gs_effect_t *effect = zub_get_base_effect(ZUB_EFFECT_DEFAULT);
		gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), self->picture);
		while (gs_effect_loop(effect, "Draw"))
			gs_draw_sprite(self->picture, 0, cx / 2, cy / 2);
		zub_source_video_render(self->text);
		zub_source_video_render(zub_scene_get_source(self->group));
	}
};

/* A display on a scripted window, presenting through its own swap chain. */
zub_display_t *display_on_window(void *window)
{
	gs_init_data data{};
	data.window = window;
	data.num_backbuffers = 2;
	data.format = GS_BGRA;
	data.zsformat = GS_ZS_NONE;
	d3d11_standin_set_window(data.window, 320, 180, nullptr);
	return zub_display_create(&data, 0);
}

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
	zub_leave_graphics();

	studio_scene scene;
	ASSERT_TRUE(scene.make());
	log.clear();
	d3d11_standin_journal_clear();
	zub_add_main_render_callback(studio_scene::draw, &scene);
	/* 60 frames of four draws at least: the colour, the picture and the two texts. */
	EXPECT_TRUE(wait_for("Draw", 240));
	zub_display_t *display = display_on_window((void *)0x5001);
	ASSERT_NE(display, nullptr);
	const size_t before = journalled("Present");
	EXPECT_TRUE(wait_for("Present", before + 60));
	zub_display_destroy(display);
	zub_remove_main_render_callback(studio_scene::draw, &scene);
	EXPECT_GT(zub_source_get_width(scene.text), 0u) << "the text was laid out";
	EXPECT_EQ(log.texts_at(LOG_ERROR), std::vector<std::string>());
}

/* Another native device with a shared texture of its own; its handle stays valid while the
 * texture lives. */
struct foreign_device {
	ID3D11Device *device = nullptr;
	ID3D11DeviceContext *context = nullptr;
	ID3D11Texture2D *texture = nullptr;
	uint32_t handle = 0;

	foreign_device()
	{
		IDXGIFactory1 *factory = nullptr;
		IDXGIAdapter1 *adapter = nullptr;
		if (FAILED(CreateDXGIFactory1(IID_IDXGIFactory1, (void **)&factory)))
			return;
		if (SUCCEEDED(factory->EnumAdapters1(0, &adapter))) {
			const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
			D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, &level, 1,
					  D3D11_SDK_VERSION, &device, nullptr, &context);
			adapter->Release();
		}
		factory->Release();
		D3D11_TEXTURE2D_DESC td{16,
					16,
					1,
					1,
					DXGI_FORMAT_B8G8R8A8_UNORM,
					{1, 0},
					D3D11_USAGE_DEFAULT,
					D3D11_BIND_SHADER_RESOURCE,
					0,
					D3D11_RESOURCE_MISC_SHARED};
		IDXGIResource *resource = nullptr;
		HANDLE shared = nullptr;
		if (device && SUCCEEDED(device->CreateTexture2D(&td, nullptr, &texture)) &&
		    SUCCEEDED(texture->QueryInterface(IID_IDXGIResource, (void **)&resource)) &&
		    SUCCEEDED(resource->GetSharedHandle(&shared)))
			handle = (uint32_t)(uintptr_t)shared;
		if (resource)
			resource->Release();
	}
	~foreign_device()
	{
		release_texture();
		for (IUnknown *object : {(IUnknown *)context, (IUnknown *)device})
			if (object)
				object->Release();
	}
	/* The producer of the handle goes away. */
	void release_texture()
	{
		if (texture)
			texture->Release();
		texture = nullptr;
	}
	/* Opens a texture of the core's device, as a consumer elsewhere would. */
	IDXGIKeyedMutex *open_keyed(uint32_t shared)
	{
		ID3D11Texture2D *opened = nullptr;
		IDXGIKeyedMutex *mutex = nullptr;
		if (SUCCEEDED(device->OpenSharedResource((HANDLE)(uintptr_t)shared,
							 IID_ID3D11Texture2D, (void **)&opened))) {
			opened->QueryInterface(IID_IDXGIKeyedMutex, (void **)&mutex);
			opened->Release();
		}
		return mutex;
	}
};

/* A removal found at a present while the scene renders: the warning once, every handle
 * valid, draws and presents going on on the new device. */
TEST_F(d3d11_core, RebuildWhileTheSceneRenders)
{
	add_adapter();
	struct zub_video_info ovi = d3d11_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	studio_scene scene;
	ASSERT_TRUE(scene.make());

	foreign_device foreign;
	ASSERT_NE(foreign.handle, 0u);
	zub_enter_graphics();
	gs_texture_t *luma = nullptr, *chroma = nullptr;
	ASSERT_TRUE(gs_texture_create_nv12(&luma, &chroma, 64, 64, GS_RENDER_TARGET));
	gs_texture_t *keyed = gs_texture_create(8, 8, GS_BGRA, 1, nullptr, GS_SHARED_KM_TEX);
	gs_texture_t *opened = gs_texture_open_shared(foreign.handle);
	ASSERT_TRUE(keyed && opened);
	/* The consumer keeps the keyed texture's resource alive through the rebuild. */
	IDXGIKeyedMutex *consumer = foreign.open_keyed(gs_texture_get_shared_handle(keyed));
	ASSERT_NE(consumer, nullptr);
	zub_leave_graphics();
	foreign.release_texture();

	zub_add_main_render_callback(studio_scene::draw, &scene);
	zub_display_t *display = display_on_window((void *)0x5002);
	ASSERT_NE(display, nullptr);
	EXPECT_TRUE(wait_for("Present", journalled("Present") + 10));

	d3d11_standin_fail("Present", DXGI_ERROR_DEVICE_REMOVED, 1);
	bool rebuilt = false;
	for (int i = 0; i < 1000 && !rebuilt; i++) {
		rebuilt = log.has(LOG_WARNING, "Device Remove/Reset!  Rebuilding all assets...");
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	ASSERT_TRUE(rebuilt);
	d3d11_standin_journal_clear();
	EXPECT_TRUE(wait_for("Present", 30)) << "the display presents again";
	EXPECT_TRUE(wait_for("Draw", 120)) << "the scene renders on the new device";

	zub_display_destroy(display);
	zub_remove_main_render_callback(studio_scene::draw, &scene);
	size_t warnings = 0;
	for (const std::string &line : log.texts_at(LOG_WARNING))
		warnings += line == "Device Remove/Reset!  Rebuilding all assets...";
	EXPECT_EQ(warnings, 1u);

	zub_enter_graphics();
	EXPECT_EQ(gs_texture_get_width(opened), 2u) << "its producer is gone: a placeholder";
	EXPECT_EQ(gs_texture_get_height(opened), 2u);
	EXPECT_EQ(gs_texture_get_width(luma), 64u);
	EXPECT_EQ(gs_texture_get_width(chroma), 32u);
	EXPECT_EQ(gs_texture_get_width(keyed), 8u);
	EXPECT_NE(gs_texture_get_shared_handle(keyed), GS_INVALID_HANDLE);
	EXPECT_EQ(consumer->AcquireSync(0, 0), WAIT_TIMEOUT) << "held again with key 0";
	consumer->Release();
	for (gs_texture_t *tex : {luma, chroma, keyed, opened})
		gs_texture_destroy(tex);
	zub_leave_graphics();
}

/* The duplicator functions of the core reach the backend; the frame texture is made
 * through the core's own texture creation. */
TEST_F(d3d11_core, DuplicatorsThroughTheCore)
{
	add_adapter();
	d3d11_standin_output output{};
	output.monitor = (HMONITOR)0x7401;
	output.desktop = RECT{0, 0, 64, 36};
	output.attached = true;
	output.rotation = 2;
	output.output1 = true;
	output.output5 = true;
	d3d11_standin_add_output(0, &output);
	struct zub_video_info ovi = d3d11_video();
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);

	zub_enter_graphics();
	gs_duplicator_t *dup = gs_duplicator_create(0);
	ASSERT_NE(dup, nullptr);
	EXPECT_EQ(gs_duplicator_create(1), nullptr);
	EXPECT_TRUE(gs_duplicator_update_frame(dup));
	gs_texture_t *frame = gs_duplicator_get_texture(dup);
	ASSERT_NE(frame, nullptr);
	EXPECT_EQ(gs_texture_get_width(frame), 64u);
	EXPECT_EQ(gs_texture_get_color_format(frame), GS_BGRA);
	gs_monitor_info info{};
	EXPECT_TRUE(gs_get_duplicator_monitor_info(0, &info));
	EXPECT_EQ(info.rotation_degrees, 90);
	EXPECT_EQ(info.cx, 64);
	EXPECT_EQ(gs_duplicator_get_monitor_index((void *)0x7401), 0);
	EXPECT_EQ(gs_duplicator_get_monitor_index((void *)0x7777), -1);
	gs_duplicator_destroy(dup);
	zub_leave_graphics();
}
