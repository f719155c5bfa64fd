/* The rebuild after device loss: a removal scripted at a present replaces the native device
 * in place; every handle keeps working, textures come back with their creation data,
 * shared textures are reopened or become 2x2 placeholders, keyed mutexes are taken again,
 * NV12 pairs share one new native texture, parameters fall back to their defaults, loss
 * callbacks run in order, and a failure ends the process. */
#include "d3d11-draw-fixture.h"

#include <string>
#include <vector>

namespace
{

HWND const window = (HWND)0x6001;

/* What the loss callbacks saw, in order. */
struct LossRecord {
	std::vector<std::string> calls;
	std::vector<void *> devices;
};

struct LossCallbacks {
	LossRecord *record;
	std::string name;

	static void release(void *data)
	{
		auto *self = static_cast<LossCallbacks *>(data);
		self->record->calls.push_back("release " + self->name);
	}
	static void rebuild(void *device, void *data)
	{
		auto *self = static_cast<LossCallbacks *>(data);
		self->record->calls.push_back("rebuild " + self->name);
		self->record->devices.push_back(device);
	}
	gs_device_loss callbacks() { return gs_device_loss{release, rebuild, this}; }
};

struct d3d11_rebuild : d3d11_draw_test {
	gs_swapchain_t *swap = nullptr;

	void SetUp() override
	{
		d3d11_draw_test::SetUp();
		if (HasFatalFailure())
			return;
		d3d11_standin_set_window(window, 320, 180, nullptr);
		gs_init_data data{};
		data.window = window;
		data.cx = 320;
		data.cy = 180;
		data.num_backbuffers = 2;
		data.format = GS_BGRA;
		data.zsformat = GS_Z24_S8;
		swap = device_swapchain_create(device, &data);
		ASSERT_NE(swap, nullptr);
		device_load_swapchain(device, swap);
	}

	void TearDown() override
	{
		if (device)
			gs_swapchain_destroy(swap);
		d3d11_draw_test::TearDown();
	}

	/* The next present finds the device removed. */
	void lose_device_at_present()
	{
		d3d11_standin_fail("Present", DXGI_ERROR_DEVICE_REMOVED, 1);
		device_present(device);
		d3d11_standin_fail("Present", S_OK, 0);
	}

	/* Draws the quad into target with every parameter set; true when a draw reached
	 * the context. */
	bool draws()
	{
		JournalReader journal;
		ready();
		device_draw(device, GS_TRISTRIP, 0, 0);
		return journal.count("Draw") == 1;
	}
};

/* A second device on the same adapter, for shared textures whose producer is another. */
struct OtherDevice {
	gs_device_t *device = nullptr;
	OtherDevice() { device_create(&device, 0); }
	~OtherDevice() { device_destroy(device); }
};

} // namespace

/* Every handle stays valid and draws on the new device; a present goes out again; the
 * warning comes once; the textures' rules hold. */
TEST_F(d3d11_rebuild, HandlesSurviveAndTheSceneRendersOn)
{
	OtherDevice other;
	ASSERT_NE(other.device, nullptr);

	uint8_t pixels[4 * 4 * 4];
	for (size_t i = 0; i < sizeof(pixels); i++)
		pixels[i] = (uint8_t)(i * 7);
	const uint8_t *levels[] = {pixels};
	gs_texture_t *picture =
	    device_texture_create(device, 4, 4, GS_RGBA, 1, levels, GS_RENDER_TARGET);
	gs_texture_t *luma = nullptr, *chroma = nullptr;
	ASSERT_TRUE(device_texture_create_nv12(device, &luma, &chroma, 64, 64, GS_RENDER_TARGET));

	/* Keyed mutex: the other device keeps the resource alive, so it reopens. */
	gs_texture_t *keyed =
	    device_texture_create(device, 8, 8, GS_BGRA, 1, nullptr, GS_SHARED_KM_TEX);
	ASSERT_NE(keyed, nullptr);
	device_texture_release_sync(keyed, 0);
	gs_texture_t *keyedOther =
	    device_texture_open_shared(other.device, device_texture_get_shared_handle(keyed));
	ASSERT_NE(keyedOther, nullptr);

	/* Opened from another device's handle whose producer then goes away. */
	gs_texture_t *produced =
	    device_texture_create(other.device, 16, 8, GS_RGBA, 1, nullptr, GS_SHARED_TEX);
	gs_texture_t *orphan =
	    device_texture_open_shared(device, device_texture_get_shared_handle(produced));
	ASSERT_NE(orphan, nullptr);
	gs_texture_destroy(produced);
	/* Shared by this device itself: nobody else holds it, so it cannot reopen either. */
	gs_texture_t *ownShared =
	    device_texture_create(device, 8, 8, GS_RGBA, 1, nullptr, GS_SHARED_TEX);
	/* Opened from a handle whose producer lives on. */
	gs_texture_t *living =
	    device_texture_create(other.device, 8, 8, GS_RGBA, 1, nullptr, GS_SHARED_TEX);
	gs_texture_t *opened =
	    device_texture_open_shared(device, device_texture_get_shared_handle(living));
	ASSERT_TRUE(ownShared && living && opened);

	gs_zstencil_t *depth = device_zstencil_create(device, 16, 16, GS_Z24_S8);
	gs_stagesurf_t *stage = device_stagesurface_create(device, 4, 4, GS_RGBA);
	gs_samplerstate_t *sampler = nullptr;
	{
		gs_sampler_desc desc{};
		desc.filter = GS_FILTER_LINEAR;
		sampler = device_samplerstate_create(device, &desc);
	}
	uint16_t indices[4] = {0, 1, 2, 3};
	gs_indexbuffer_t *ib = device_indexbuffer_create(device, GS_UNSIGNED_SHORT,
							 bmemdup(indices, sizeof(indices)), 4, 0);
	gs_timer_t *timer = device_timer_create(device);
	gs_timer_range_t *range = device_timer_range_create(device);
	ASSERT_TRUE(depth && stage && sampler && ib && timer && range);
	uint8_t voxels[2 * 2 * 2 * 4] = {1, 2, 3, 4};
	const uint8_t *volumeLevels[] = {voxels};
	gs_texture_t *volume =
	    device_voltexture_create(device, 2, 2, 2, GS_RGBA, 1, volumeLevels, 0);
	gs_texture_t *sharedVolume =
	    device_voltexture_create(device, 4, 4, 4, GS_RGBA, 1, nullptr, GS_SHARED_TEX);
	ASSERT_TRUE(volume && sharedVolume);

	/* Drawn into after creation: the clear replaces the initial data. */
	vec4 red;
	vec4_set(&red, 1, 0, 0, 1);
	device_set_render_target(device, picture, nullptr);
	device_clear(device, GS_CLEAR_COLOR, &red, 0, 0);
	ASSERT_EQ(read_back(picture, 4)[0], 0xFF);
	ASSERT_TRUE(draws());
	device_load_swapchain(device, swap);

	const size_t objects = object_count(device);
	/* Held, so that the new device cannot take the old one's address. */
	ComPtr<ID3D11Device> oldDevice = device->device;
	ComPtr<ID3D11Texture2D> oldLuma = tex2d(luma)->texture;
	LogCapture log;
	lose_device_at_present();

	EXPECT_EQ(log.count(LOG_WARNING, "Device Remove/Reset!  Rebuilding all assets..."), 1)
	    << log.dump();
	EXPECT_NE(device->device.Get(), oldDevice.Get());
	oldDevice.Release();
	EXPECT_EQ(object_count(device), objects);
	EXPECT_EQ(device->curSwapChain, nullptr) << "the device forgets its bindings";
	EXPECT_EQ(device->curRenderTarget, nullptr);

	/* Initial data again, not the clear. */
	EXPECT_EQ(read_back(picture, 4), std::vector<uint8_t>(pixels, pixels + sizeof(pixels)));

	/* The pair: one new native texture under both planes. */
	EXPECT_NE(tex2d(luma)->texture.Get(), oldLuma.Get());
	EXPECT_EQ(tex2d(luma)->texture.Get(), tex2d(chroma)->texture.Get());
	EXPECT_NE(tex2d(chroma)->shaderRes.Get(), nullptr);
	EXPECT_NE(tex2d(chroma)->renderTarget[0].Get(), nullptr);
	oldLuma.Release();

	/* The keyed mutex is held again with key 0: the other opener cannot take it. */
	EXPECT_TRUE(tex2d(keyed)->acquired);
	EXPECT_EQ(device_texture_acquire_sync(keyedOther, 0, 0), 138);

	/* Handles that no longer open: 2x2 placeholders without a handle. */
	for (gs_texture_t *tex : {orphan, ownShared}) {
		EXPECT_EQ(gs_texture_get_width(tex), 2u);
		EXPECT_EQ(gs_texture_get_height(tex), 2u);
		EXPECT_EQ(device_texture_get_shared_handle(tex), 0xFFFFFFFFu);
		EXPECT_EQ(tex2d(tex)->shaderRes.Get() != nullptr, true);
		EXPECT_EQ(tex2d(tex)->viewDesc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
		EXPECT_EQ(tex2d(tex)->viewDescLinear.Format, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB);
	}
	EXPECT_EQ(log.count(LOG_WARNING, "Failed to rebuild shared texture: 0x80070057"), 3)
	    << log.dump();
	EXPECT_EQ(gs_texture_get_width(opened), 8u);
	EXPECT_EQ(device_texture_get_shared_handle(opened),
		  device_texture_get_shared_handle(living));

	/* A volume texture made again; a shared one nobody else holds: 2x2x2. */
	EXPECT_NE(static_cast<gs_texture_3d *>(volume)->shaderRes.Get(), nullptr);
	auto *vol = static_cast<gs_texture_3d *>(sharedVolume);
	EXPECT_EQ(vol->width * vol->height * vol->depth, 8u);
	EXPECT_EQ(vol->viewDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE3D);
	EXPECT_NE(vol->shaderRes.Get(), nullptr);
	EXPECT_FALSE(vol->isShared);

	/* Everything else has native objects again. */
	EXPECT_NE(depth->view.Get(), nullptr);
	EXPECT_NE(stage->texture.Get(), nullptr);
	EXPECT_NE(sampler->state.Get(), nullptr);
	EXPECT_NE(ib->indexBuffer.Get(), nullptr);
	EXPECT_TRUE(timer->queryBegin && timer->queryEnd && range->queryDisjoint);
	EXPECT_NE(swap->target.renderTarget[0].Get(), nullptr);
	EXPECT_NE(swap->zs.view.Get(), nullptr);

	/* The scene renders on: the draw binds the new objects, the present goes out. */
	JournalReader journal;
	EXPECT_TRUE(draws());
	d3d11_standin_draw draw;
	ASSERT_TRUE(journal.last_draw(&draw));
	EXPECT_EQ(draw.target, tex2d(target)->renderTarget[0].Get());
	EXPECT_EQ(draw.vertex_shader, static_cast<gs_vertex_shader *>(vs)->shader.Get());
	EXPECT_NE(draw.blend, nullptr);
	device_load_swapchain(device, swap);
	device_present(device);
	device_present(device);
	EXPECT_EQ(journal.count("Present"), 2u) << "the new chain's latency object is used";

	device_set_render_target(device, nullptr, nullptr);
	for (gs_texture_t *tex : {picture, luma, chroma, keyed, orphan, ownShared, opened})
		gs_texture_destroy(tex);
	gs_texture_destroy(keyedOther);
	gs_voltexture_destroy(volume);
	gs_voltexture_destroy(sharedVolume);
	gs_texture_destroy(living);
	gs_zstencil_destroy(depth);
	gs_stagesurface_destroy(stage);
	gs_samplerstate_destroy(sampler);
	gs_indexbuffer_destroy(ib);
	gs_timer_destroy(timer);
	gs_timer_range_destroy(range);
}

/* A parameter without default must be set again before the shader draws; one with a
 * default draws at once. */
TEST_F(d3d11_rebuild, ParametersFallBackToTheirDefaults)
{
	gs_shader_t *withDefault =
	    device_pixelshader_create(device,
				      "uniform float4 tint = {1.0, 0.5, 0.25, 1.0};\n"
				      "struct VertInOut { float4 pos : POSITION; };\n"
				      "float4 main(VertInOut v) : TARGET { return tint; }\n",
				      "default.ps", nullptr);
	ASSERT_NE(withDefault, nullptr);
	vec4 blue;
	vec4_set(&blue, 0, 0, 1, 1);
	gs_shader_set_vec4(gs_shader_get_param_by_name(withDefault, "tint"), &blue);

	lose_device_at_present();

	gs_sparam_t *tint = gs_shader_get_param_by_name(withDefault, "tint");
	ASSERT_EQ(tint->curValue.size(), sizeof(vec4));
	EXPECT_EQ(((const float *)tint->curValue.data())[1], 0.5f) << "back at the default";
	EXPECT_TRUE(tint->changed);
	device_load_vertexshader(device, vs);
	device_load_pixelshader(device, withDefault);
	device_load_vertexbuffer(device, quad);
	device_set_render_target(device, target, nullptr);
	gs_shader_set_float(gs_shader_get_param_by_name(vs, "scale"), 1.0f);
	JournalReader journal;
	device_draw(device, GS_TRISTRIP, 0, 0);
	EXPECT_EQ(journal.count("Draw"), 1u);

	/* The fixture's "scale" and "tint" have no default: unset after the rebuild. */
	lose_device_at_present();
	LogCapture log;
	device_load_vertexshader(device, vs);
	device_load_pixelshader(device, ps);
	device_load_vertexbuffer(device, quad);
	device_set_render_target(device, target, nullptr);
	journal.reset();
	device_draw(device, GS_TRISTRIP, 0, 0);
	EXPECT_EQ(journal.count("Draw"), 0u);
	EXPECT_TRUE(log.has(LOG_ERROR, "device_draw (D3D11): Not all shader parameters were set"))
	    << log.dump();
	EXPECT_TRUE(draws()) << "set again, it draws";
	device_load_pixelshader(device, nullptr);
	gs_shader_destroy(withDefault);
}

/* Release callbacks first, each with its data; rebuild callbacks after everything, with
 * the new device; each list in registration order.  A device with no objects is replaced
 * all the same. */
TEST_F(d3d11_env, EmptyDeviceIsReplacedAndCallbacksRunInOrder)
{
	d3d11_standin_adapter a = test_adapter("Test Adapter", 0x10de, 0x1c82, 4ull << 30);
	d3d11_standin_add_adapter(&a);
	gs_device_t *device = nullptr;
	ASSERT_EQ(device_create(&device, 0), 0);
	LossRecord record;
	LossCallbacks first{&record, "first"}, second{&record, "second"};
	gs_device_loss c1 = first.callbacks(), c2 = second.callbacks();
	device_register_loss_callbacks(device, &c1);
	device_register_loss_callbacks(device, &c2);

	/* Held, so that new objects cannot take the old ones' addresses. */
	ComPtr<ID3D11Device> oldDevice = device->device;
	ComPtr<IDXGIFactory1> oldFactory = device->factory;
	ComPtr<ID3D11DeviceContext> oldContext = device->context;
	device->RebuildDevice();

	EXPECT_EQ(record.calls, (std::vector<std::string>{"release first", "release second",
							  "rebuild first", "rebuild second"}));
	EXPECT_EQ(record.devices,
		  (std::vector<void *>{device->device.Get(), device->device.Get()}));
	EXPECT_NE(device->device.Get(), oldDevice.Get());
	EXPECT_NE(device->factory.Get(), oldFactory.Get());
	EXPECT_NE(device->context.Get(), oldContext.Get());
	EXPECT_NE(device->adapter.Get(), nullptr);
	oldDevice.Release();
	oldFactory.Release();
	oldContext.Release();
	device_unregister_loss_callbacks(device, &first);
	device_unregister_loss_callbacks(device, &second);
	device_destroy(device);
}

/* A device that cannot be made again ends the process with the line. */
TEST_F(d3d11_env, FailedRecreationEndsTheProcess)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	d3d11_standin_adapter a = test_adapter("Test Adapter", 0x10de, 0x1c82, 4ull << 30);
	d3d11_standin_add_adapter(&a);
	gs_device_t *device = nullptr;
	ASSERT_EQ(device_create(&device, 0), 0);
	EXPECT_EXIT(
	    {
		    d3d11_standin_fail("D3D11CreateDevice", E_FAIL, 0);
		    device->RebuildDevice();
	    },
	    ::testing::ExitedWithCode(1),
	    "Failed to recreate D3D11: Failed to create device \\(80004005\\)");
	device_destroy(device);
}
