/* Swap chains of the Direct3D 11 backend on scripted windows and monitors: the swap model
 * the factory allows, HDR monitors and the way back to SDR, resizing to the client size,
 * the frame-latency object, the exports without a chain, the HDR cache and creation
 * failures.  Journal entries of the stand-in show what reached DXGI. */
#include "d3d11-fixture.h"

#include <string>

namespace
{

HWND const window = (HWND)0x5001;
HMONITOR const sdr_monitor = (HMONITOR)0x7001;
HMONITOR const hdr_monitor = (HMONITOR)0x7002;

d3d11_standin_output output_on(HMONITOR monitor, DXGI_COLOR_SPACE_TYPE space)
{
	d3d11_standin_output o{};
	o.monitor = monitor;
	o.desktop = RECT{0, 0, 1920, 1080};
	o.attached = true;
	o.rotation = 1;
	o.color_space = space;
	o.output6 = true;
	return o;
}

/* The argument texts of every journal entry of the call, oldest first. */
std::vector<std::string> journalled(const char *call)
{
	std::vector<std::string> args;
	for (size_t i = 0; i < d3d11_standin_journal_size(); i++)
		if (std::string(d3d11_standin_journal_call(i)) == call)
			args.push_back(d3d11_standin_journal_args(i));
	return args;
}

struct d3d11_swapchain : d3d11_device_test {
	void SetUp() override
	{
		d3d11_device_test::SetUp();
		d3d11_standin_add_output(0, &sdr);
		d3d11_standin_add_output(0, &hdr);
		d3d11_standin_set_window(window, 800, 600, sdr_monitor);
	}

	gs_swapchain_t *create(uint32_t cx, uint32_t cy, uint32_t buffers = 2,
			       gs_zstencil_format zs = GS_Z24_S8)
	{
		gs_init_data data{};
		data.window = window;
		data.cx = cx;
		data.cy = cy;
		data.num_backbuffers = buffers;
		data.format = GS_BGRA;
		data.zsformat = zs;
		return device_swapchain_create(device, &data);
	}

	d3d11_standin_output sdr = output_on(sdr_monitor, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
	d3d11_standin_output hdr =
	    output_on(hdr_monitor, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020);
};

} // namespace

/* What the factory offers decides the swap model, the buffer count and the flags. */
TEST_F(d3d11_swapchain, SwapModelFollowsTheFactory)
{
	const struct {
		bool factory5, tearing;
		uint32_t buffers;
		const char *created; /* journal text of CreateSwapChain */
		UINT present_flags;
	} cases[] = {
	    {true, false, 1, "640x360 87 buffers=2 effect=4 flags=0x40", 0},
	    {true, false, 3, "640x360 87 buffers=3 effect=4 flags=0x40", 0},
	    {true, true, 2, "640x360 87 buffers=2 effect=4 flags=0x840", 0x200},
	    {false, true, 1, "640x360 87 buffers=1 effect=0 flags=0x0", 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.created);
		d3d11_standin_set_dxgi(c.factory5, c.tearing);
		d3d11_standin_journal_clear();
		gs_swapchain_t *swap = create(640, 360, c.buffers);
		ASSERT_NE(swap, nullptr);
		EXPECT_EQ(journalled("CreateSwapChain"), std::vector<std::string>{c.created});
		EXPECT_EQ(swap->presentFlags, c.present_flags);
		EXPECT_EQ(swap->hWaitable != nullptr, c.factory5);
		EXPECT_EQ(journalled("SetMaximumFrameLatency"),
			  c.factory5 ? std::vector<std::string>{"40"} : std::vector<std::string>{});

		device_load_swapchain(device, swap);
		device_present(device);
		EXPECT_EQ(journalled("Present"),
			  std::vector<std::string>{c.present_flags ? "0 0x200" : "0 0x0"});
		gs_swapchain_destroy(swap);
		EXPECT_EQ(device->curSwapChain, nullptr);
	}
}

/* A window on an HDR monitor gets scRGB buffers; the first resize sets the linear colour
 * space; on an SDR monitor the colour-space update goes back at the client size, and an
 * unchanged monitor changes nothing. */
TEST_F(d3d11_swapchain, FollowsTheMonitorIntoAndOutOfHdr)
{
	d3d11_standin_set_window(window, 800, 600, hdr_monitor);
	gs_swapchain_t *swap = create(640, 360);
	ASSERT_NE(swap, nullptr);
	EXPECT_EQ(swap->space, GS_CS_709_SCRGB);
	EXPECT_EQ(swap->swapDesc.BufferDesc.Format, DXGI_FORMAT_R16G16B16A16_FLOAT);
	EXPECT_EQ(swap->target.dxgiFormatView, DXGI_FORMAT_R16G16B16A16_FLOAT);
	EXPECT_EQ(swap->target.format, GS_BGRA);
	EXPECT_TRUE(journalled("SetColorSpace1").empty()) << "creation leaves the chain's space";

	device_load_swapchain(device, swap);
	EXPECT_EQ(device_get_color_space(device), GS_CS_709_SCRGB);
	device_resize(device, 1024, 576);
	EXPECT_EQ(journalled("SetColorSpace1"), std::vector<std::string>{"1"});
	EXPECT_EQ(journalled("ResizeBuffers"), std::vector<std::string>{"2 1024x576 10 0x40"});

	d3d11_standin_set_window(window, 800, 600, sdr_monitor);
	device_update_color_space(device);
	EXPECT_EQ(swap->space, GS_CS_SRGB);
	EXPECT_EQ(journalled("ResizeBuffers").back(), "2 800x600 87 0x40");
	EXPECT_EQ(journalled("SetColorSpace1").back(), "0");
	EXPECT_EQ(swap->target.dxgiFormatView, DXGI_FORMAT_B8G8R8A8_UNORM);
	EXPECT_EQ(swap->initData.cx, 0u);
	EXPECT_EQ(swap->initData.cy, 0u);
	uint32_t cx = 1, cy = 1;
	device_get_size(device, &cx, &cy);
	EXPECT_EQ(cx, 800u);
	EXPECT_EQ(cy, 600u);

	const size_t resizes = journalled("ResizeBuffers").size();
	device_update_color_space(device);
	EXPECT_EQ(journalled("ResizeBuffers").size(), resizes);
	gs_swapchain_destroy(swap);
}

/* Null targets mean the chain's own; without depth format there is no depth view; a
 * present while the latency object is unsignalled is dropped without a word. */
TEST_F(d3d11_swapchain, OwnTargetsAndDroppedPresents)
{
	gs_swapchain_t *swap = create(640, 360, 2, GS_ZS_NONE);
	ASSERT_NE(swap, nullptr);
	device_load_swapchain(device, swap);
	device_set_render_target(device, nullptr, nullptr);
	EXPECT_EQ(device->curRenderTarget, &swap->target);
	EXPECT_EQ(device->curZStencilBuffer, &swap->zs);
	EXPECT_EQ(swap->zs.view.Get(), nullptr);
	EXPECT_EQ(device_get_render_target(device), nullptr);
	EXPECT_EQ(device_get_zstencil_target(device), nullptr);
	EXPECT_TRUE(device->BindOutputViews());
	EXPECT_EQ(device_get_width(device), 640u);
	EXPECT_EQ(device_get_height(device), 360u);

	LogCapture log;
	d3d11_standin_journal_clear();
	d3d11_standin_hold_latency(true);
	device_present(device);
	EXPECT_TRUE(journalled("Present").empty());
	d3d11_standin_hold_latency(false);
	device_present(device);
	device_present(device);
	EXPECT_EQ(journalled("Present").size(), 2u) << "each present signals the next";
	EXPECT_TRUE(log.lines().empty()) << log.dump();

	gs_swapchain_destroy(swap);
	EXPECT_EQ(device->curRenderTarget, nullptr);
}

TEST_F(d3d11_swapchain, ExportsWithoutASwapChain)
{
	LogCapture log;
	device_resize(device, 10, 10);
	device_update_color_space(device);
	device_present(device);
	uint32_t cx = 1, cy = 1;
	device_get_size(device, &cx, &cy);
	EXPECT_EQ(cx, 0u);
	EXPECT_EQ(cy, 0u);
	EXPECT_EQ(device_get_width(device), 0u);
	EXPECT_EQ(device_get_height(device), 0u);
	EXPECT_TRUE(log.has(LOG_WARNING, "device_resize (D3D11): No active swap"));
	EXPECT_TRUE(log.has(LOG_WARNING, "device_update_color_space (D3D11): No active swap"));
	EXPECT_TRUE(log.has(LOG_WARNING, "device_present (D3D11): No active swap"));
	EXPECT_EQ(log.count(LOG_ERROR, "device_get_size (D3D11): no active swap"), 3);
}

/* Each monitor is looked up once; a factory that is no longer current is replaced and the
 * cache starts again; a monitor no output names is not cached. */
TEST_F(d3d11_swapchain, HdrCache)
{
	EXPECT_TRUE(device_is_monitor_hdr(device, hdr_monitor));
	EXPECT_FALSE(device_is_monitor_hdr(device, sdr_monitor));
	EXPECT_FALSE(device_is_monitor_hdr(device, (HMONITOR)0x7777));
	EXPECT_EQ(device->monitor_to_hdr.size(), 2u);

	d3d11_standin_fail("GetDesc1", E_FAIL, 0);
	EXPECT_TRUE(device_is_monitor_hdr(device, hdr_monitor)) << "answered from the cache";
	/* Held, so the new factory cannot be made at the old one's address. */
	IDXGIFactory1 *old = device->factory.Get();
	old->AddRef();
	d3d11_standin_outdate_factories();
	EXPECT_FALSE(device_is_monitor_hdr(device, hdr_monitor));
	EXPECT_NE(device->factory.Get(), old);
	old->Release();
	EXPECT_TRUE(device->monitor_to_hdr.empty());

	/* A factory that cannot be made again: false, logged under the export. */
	d3d11_standin_outdate_factories();
	d3d11_standin_fail("CreateDXGIFactory1", E_FAIL, 0);
	LogCapture log;
	EXPECT_FALSE(device_is_monitor_hdr(device, hdr_monitor));
	EXPECT_TRUE(log.has(
	    LOG_ERROR, "device_is_monitor_hdr (D3D11): Failed to create DXGIFactory (80004005)"))
	    << log.dump();
}

/* A failing step gives null, the line of the export and nothing left behind (the fixture
 * counts native objects and memory blocks). */
TEST_F(d3d11_swapchain, CreationFailures)
{
	const struct {
		const char *call;
		int nth;
		const char *line;
	} cases[] = {
	    {"CreateSwapChain", 0, "Failed to create swap chain (887A0005)"},
	    {"SetMaximumFrameLatency", 0, "Could not relax frame latency (887A0005)"},
	    {"GetBuffer", 0, "Failed to get swap buffer texture (887A0005)"},
	    {"CreateRenderTargetView", 1, "Failed to create swap RTV (887A0005)"},
	    {"CreateRenderTargetView", 2, "Failed to create linear swap RTV (887A0005)"},
	    {"CreateTexture2D", 0, "Failed to create depth stencil texture (887A0005)"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line);
		d3d11_standin_fail(c.call, DXGI_ERROR_DEVICE_REMOVED, c.nth);
		LogCapture log;
		EXPECT_EQ(create(640, 360), nullptr);
		EXPECT_TRUE(
		    log.has(LOG_ERROR, std::string("device_swapchain_create (D3D11): ") + c.line))
		    << log.dump();
		d3d11_standin_fail(c.call, S_OK, 0);
	}
}

/* Loading a chain keeps an explicit target but takes the chain's colour space; loading none
 * while the chain's own target is current leaves no target at all. */
TEST_F(d3d11_swapchain, LoadingKeepsExplicitTargets)
{
	d3d11_standin_set_window(window, 800, 600, hdr_monitor);
	gs_swapchain_t *swap = create(640, 360);
	ASSERT_NE(swap, nullptr);
	gs_texture_t *tex = device_texture_create(device, 8, 8, GS_RGBA, 1, nullptr,
						  GS_RENDER_TARGET);
	ASSERT_NE(tex, nullptr);
	device_set_render_target(device, tex, nullptr);
	device_load_swapchain(device, swap);
	EXPECT_EQ(device->curRenderTarget, tex);
	EXPECT_EQ(device->curZStencilBuffer, &swap->zs);
	EXPECT_EQ(device_get_color_space(device), GS_CS_709_SCRGB);

	device_set_render_target(device, nullptr, nullptr);
	EXPECT_EQ(device->curRenderTarget, &swap->target);
	device_load_swapchain(device, nullptr);
	EXPECT_EQ(device->curRenderTarget, nullptr);
	EXPECT_EQ(device->curZStencilBuffer, nullptr);
	EXPECT_EQ(device_get_color_space(device), GS_CS_SRGB);

	gs_texture_destroy(tex);
	gs_swapchain_destroy(swap);
}
