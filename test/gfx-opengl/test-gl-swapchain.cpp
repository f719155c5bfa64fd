/* Swap chains on real X11 windows: the test starts its own Xvfb server, draws into a
 * window through the device, presents, and checks a screenshot of the window. */
#include "gl-fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>

#include "glx-context.h"
#include "x11-test-server.h"

namespace
{

using x11test::file_exists;
using x11test::run;
using x11test::xvfb_server;
using x11test::xwd_image;

/* Within one step per channel of r, g, b (sRGB encoding rounds either way). */
bool near_rgb(uint32_t pixel, int r, int g, int b)
{
	int pr = (int)(pixel >> 16 & 0xFF), pg = (int)(pixel >> 8 & 0xFF), pb = (int)(pixel & 0xFF);
	return std::abs(pr - r) <= 1 && std::abs(pg - g) <= 1 && std::abs(pb - b) <= 1;
}

struct gl_swapchain_test : ::testing::Test {
	xvfb_server server;
	Display *x = nullptr;
	Window window = 0;
	gs_device_t *device = nullptr;

	void SetUp() override
	{
		if (!file_exists("/usr/bin/Xvfb"))
			GTEST_SKIP() << "Xvfb is not installed";
		ASSERT_TRUE(server.start());
		setenv("DISPLAY", server.display.c_str(), 1);

		x = XOpenDisplay(nullptr);
		ASSERT_NE(x, nullptr) << "display " << server.display;
		window = XCreateSimpleWindow(x, DefaultRootWindow(x), 20, 30, 160, 120, 0, 0, 0);
		XSelectInput(x, window, StructureNotifyMask);
		XMapWindow(x, window);
		XEvent event;
		do {
			XNextEvent(x, &event);
		} while (event.type != MapNotify);

		ASSERT_EQ(device_create(&device, 0), 0);
		ASSERT_NE(device->plat->x_display, nullptr);
		device_enter_context(device);
	}

	void TearDown() override
	{
		if (device)
			device_destroy(device);
		if (x) {
			XDestroyWindow(x, window);
			XCloseDisplay(x);
		}
		unsetenv("DISPLAY");
	}

	struct gs_init_data init_data(enum gs_color_format format,
				      enum gs_zstencil_format zs = GS_ZS_NONE)
	{
		struct gs_init_data info = {};
		info.window = (void *)(uintptr_t)window;
		info.cx = 160;
		info.cy = 120;
		info.num_backbuffers = 1;
		info.format = format;
		info.zsformat = zs;
		return info;
	}
};

} // namespace

TEST_F(gl_swapchain_test, ClearAndPresentShowsTheColourInTheWindow)
{
	struct gs_init_data info = init_data(GS_RGBA);
	LogCapture log;
	gs_swapchain_t *swap = device_swapchain_create(device, &info);
	ASSERT_NE(swap, nullptr) << log.dump();
	device_load_swapchain(device, swap);
	EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), swap->wi->surface);

	uint32_t cx = 0, cy = 0;
	device_get_size(device, &cx, &cy);
	EXPECT_EQ(cx, 160u);
	EXPECT_EQ(cy, 120u);

	/* The window's origin is at its bottom: y 10 of a 30-high viewport is GL y 80. */
	device_set_viewport(device, 0, 10, 20, 30);
	GLint vp[4];
	glGetIntegerv(GL_VIEWPORT, vp);
	EXPECT_EQ(vp[1], 120 - 10 - 30);
	device_set_viewport(device, 0, 0, 160, 120);

	/* The device writes with sRGB encoding (as it enables it at creation), so linear
	 * 1.0, 0.4, 0.2 shows as 255, 170, 124: an orange. */
	struct vec4 color;
	vec4_set(&color, 1.0f, 0.4f, 0.2f, 1.0f);
	device_clear(device, GS_CLEAR_COLOR, &color, 1.0f, 0);
	device_present(device);
	device_flush(device);
	EXPECT_TRUE(log.lines().empty()) << log.dump();

	std::string xwd = "gl-swapchain-window.xwd";
	std::string png = "gl-swapchain-window.png";
	XSync(x, False);
	ASSERT_EQ(run({"xwd", "-silent", "-display", server.display, "-id", std::to_string(window),
		       "-out", xwd}),
		  0);
	xwd_image image;
	ASSERT_TRUE(image.load(xwd));
	EXPECT_EQ(image.width, 160u);
	EXPECT_EQ(image.height, 120u);
	size_t wrong = 0;
	for (uint32_t p : image.pixels)
		if (!near_rgb(p, 255, 170, 124))
			wrong++;
	EXPECT_EQ(wrong, 0u) << "first pixel " << std::hex << image.pixels[0];

	/* A picture for people to look at, when ImageMagick is there. */
	if (file_exists("/usr/bin/convert"))
		run({"/usr/bin/convert", xwd, png});

	/* A second colour replaces the first. */
	vec4_set(&color, 0.2f, 0.8f, 0.4f, 1.0f);
	device_clear(device, GS_CLEAR_COLOR, &color, 1.0f, 0);
	device_present(device);
	XSync(x, False);
	ASSERT_EQ(run({"xwd", "-silent", "-display", server.display, "-id", std::to_string(window),
		       "-out", xwd}),
		  0);
	xwd_image second;
	ASSERT_TRUE(second.load(xwd));
	EXPECT_TRUE(near_rgb(second.pixels[160 * 60 + 80], 124, 231, 170))
	    << std::hex << second.pixels[160 * 60 + 80];

	gs_swapchain_destroy(swap);
	EXPECT_EQ(device->cur_swap, nullptr);
	EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), device->plat->hidden);
}

TEST_F(gl_swapchain_test, SizesFollowTheSwapChainNotTheDrawable)
{
	struct gs_init_data info = init_data(GS_BGRA);
	gs_swapchain_t *swap = device_swapchain_create(device, &info);
	ASSERT_NE(swap, nullptr);
	device_load_swapchain(device, swap);

	LogCapture log;
	device_resize(device, 50, 40);
	EXPECT_EQ(device_get_width(device), 50u);
	EXPECT_EQ(device_get_height(device), 40u);
	uint32_t w = 0, h = 0;
	gl_get_client_size(swap, &w, &h);
	EXPECT_EQ(w, 160u);
	EXPECT_EQ(h, 120u);
	device_update_color_space(device);
	EXPECT_TRUE(log.lines().empty()) << log.dump();

	/* Loading no swap chain puts the context back on the hidden surface. */
	device_load_swapchain(device, nullptr);
	EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), device->plat->hidden);
	device_load_swapchain(device, swap);
	device_leave_context(device);
	EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
	device_enter_context(device);
	EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), swap->wi->surface);
	gs_swapchain_destroy(swap);
}

TEST_F(gl_swapchain_test, FormatsAndBadWindows)
{
	/* BGRX has no pixel format: the chain of messages ends in the creation failure. */
	struct gs_init_data info = init_data(GS_BGRX);
	LogCapture log;
	EXPECT_EQ(device_swapchain_create(device, &info), nullptr);
	ASSERT_EQ(log.lines().size(), 4u) << log.dump();
	EXPECT_EQ(log.lines()[0].second, "gl_init_pixel_format: color format not supported");
	EXPECT_EQ(log.lines()[1].second, "eglCreateWindowSurface failed, 12293");
	EXPECT_EQ(log.lines()[2].second, "gl_windowinfo_create failed");
	EXPECT_EQ(log.lines()[3].second, "device_swapchain_create (GL) failed");

	/* A window id the server does not know is refused without ending the process. */
	log.clear();
	info = init_data(GS_RGBA);
	info.window = (void *)(uintptr_t)0x7fffff0;
	EXPECT_EQ(device_swapchain_create(device, &info), nullptr);
	EXPECT_TRUE(log.has(LOG_ERROR, "Unable to get device context from window")) << log.dump();
	EXPECT_TRUE(log.has(LOG_ERROR, "device_swapchain_create (GL) failed"));

	/* 32-bit float depth has no window format: the surface gets no depth or stencil. */
	struct depth_case {
		enum gs_zstencil_format zs;
		EGLint min_depth, max_depth, min_stencil;
	};
	for (depth_case c : {depth_case{GS_ZS_NONE, 0, 0, 0}, depth_case{GS_Z16, 16, 32, 0},
			     depth_case{GS_Z24_S8, 24, 32, 8}, depth_case{GS_Z32F, 0, 0, 0}}) {
		info = init_data(GS_RGBA, c.zs);
		gs_swapchain_t *swap = device_swapchain_create(device, &info);
		ASSERT_NE(swap, nullptr);
		EGLint id = 0, depth = -1, stencil = -1, count = 0;
		eglQuerySurface(device->plat->display, swap->wi->surface, EGL_CONFIG_ID, &id);
		const EGLint attribs[] = {EGL_CONFIG_ID, id, EGL_NONE};
		EGLConfig config;
		ASSERT_TRUE(eglChooseConfig(device->plat->display, attribs, &config, 1, &count));
		eglGetConfigAttrib(device->plat->display, config, EGL_DEPTH_SIZE, &depth);
		eglGetConfigAttrib(device->plat->display, config, EGL_STENCIL_SIZE, &stencil);
		EXPECT_GE(depth, c.min_depth) << c.zs;
		EXPECT_LE(depth, c.max_depth) << c.zs;
		EXPECT_GE(stencil, c.min_stencil) << c.zs;
		if (c.zs == GS_Z32F || c.zs == GS_ZS_NONE) {
			EXPECT_EQ(stencil, 0);
		}
		gs_swapchain_destroy(swap);
	}
}

/* The toolkit leaves the GLX context of its OpenGL widgets current on the interface thread.
 * The device's context is made current over it (EGL alone would refuse: EGL_BAD_ACCESS),
 * everything the device makes meanwhile is its own, and the toolkit's context is current
 * again once the device leaves; a window's swap chain made and destroyed meanwhile (a
 * dialog's display that goes away) takes nothing of the device with it. */
TEST_F(gl_swapchain_test, ToolkitGlxContextIsPutAsideWhileTheDeviceIsCurrent)
{
	device_leave_context(device);
	glx_test_context glx;
	ASSERT_TRUE(glx_test_make(glx, x, window)) << "no GLX visual on " << server.display;
	ASSERT_EQ(glx_test_current(), glx.context);

	LogCapture log;
	device_enter_context(device);
	EXPECT_TRUE(log.lines().empty()) << log.dump();
	EXPECT_EQ(eglGetCurrentContext(), device->plat->context);
	EXPECT_EQ(glx_test_current(), nullptr);

	gs_texture_t *tex =
	    device_texture_create(device, 8, 8, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
	ASSERT_NE(tex, nullptr);
	EXPECT_TRUE(glIsTexture(tex->texture));

	struct gs_init_data info = init_data(GS_BGRA);
	gs_swapchain_t *swap = device_swapchain_create(device, &info);
	ASSERT_NE(swap, nullptr);
	device_load_swapchain(device, swap);
	gs_swapchain_destroy(swap);
	EXPECT_EQ(eglGetCurrentContext(), device->plat->context);
	EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), device->plat->hidden);

	device_leave_context(device);
	EXPECT_EQ(glx_test_current(), glx.context);
	EXPECT_FALSE(glx_test_is_texture(tex->texture));

	/* Entered again over the toolkit's context, the device still draws and reads back
	 * through the texture it made before. */
	device_enter_context(device);
	struct vec4 color;
	vec4_set(&color, 0.0f, 1.0f, 0.0f, 1.0f);
	device_set_render_target(device, tex, nullptr);
	device_clear(device, GS_CLEAR_COLOR, &color, 1.0f, 0);
	device_set_render_target(device, nullptr, nullptr);
	gs_stagesurf_t *surf = device_stagesurface_create(device, 8, 8, GS_RGBA);
	ASSERT_NE(surf, nullptr);
	device_stage_texture(device, surf, tex);
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	ASSERT_TRUE(gs_stagesurface_map(surf, &data, &linesize));
	EXPECT_EQ(data[0], 0);
	EXPECT_EQ(data[1], 255);
	EXPECT_EQ(data[3], 255);
	gs_stagesurface_unmap(surf);
	gs_stagesurface_destroy(surf);
	gs_texture_destroy(tex);
	EXPECT_TRUE(log.lines().empty()) << log.dump();
	device_leave_context(device);
	EXPECT_EQ(glx_test_current(), glx.context);

	glx_test_destroy(glx);
	device_enter_context(device);
}

/* The X server goes away under a live swap chain: Xlib's default handler would end the
 * process at the device's next request, and Mesa would spin for ever on its next write
 * to the window.  The device goes on instead: the loss is logged once, the window reports
 * no size and shows nothing without an error each frame, no new window can be drawn on,
 * the device still draws into its textures, and it ends without touching the window. */
TEST_F(gl_swapchain_test, TheXServerGoneTheDeviceGoesOnWithoutIt)
{
	struct gs_init_data info = init_data(GS_RGBA);
	gs_swapchain_t *swap = device_swapchain_create(device, &info);
	ASSERT_NE(swap, nullptr);
	device_load_swapchain(device, swap);
	struct vec4 color;
	vec4_set(&color, 1.0f, 0.4f, 0.2f, 1.0f);
	device_clear(device, GS_CLEAR_COLOR, &color, 1.0f, 0);
	device_present(device);

	server.stop();
	/* The test's own connection is as broken: it is never used again. */
	x = nullptr;
	LogCapture log;
	for (int frame = 0; frame < 3; frame++) {
		uint32_t w = 1, h = 1;
		gl_get_client_size(swap, &w, &h);
		EXPECT_EQ(w, 0u);
		EXPECT_EQ(h, 0u);
		device_clear(device, GS_CLEAR_COLOR, &color, 1.0f, 0);
		device_present(device);
	}
	EXPECT_EQ(log.count(LOG_WARNING, "The graphics' X display connection is lost: nothing "
					 "is shown on it any more"),
		  1)
	    << log.dump();
	EXPECT_EQ(log.count(), 1u) << log.dump();

	/* The window's surface stays current (leaving it would make Mesa write to the lost
	 * server), through loads and the context's leaving. */
	device_load_swapchain(device, nullptr);
	device_leave_context(device);
	device_enter_context(device);
	EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), swap->wi->surface);
	EXPECT_EQ(device_swapchain_create(device, &info), nullptr);
	EXPECT_TRUE(log.has(LOG_ERROR, "Unable to get device context from window"));

	gs_texture_t *target =
	    device_texture_create(device, 4, 4, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
	ASSERT_NE(target, nullptr);
	device_set_render_target(device, target, nullptr);
	device_clear(device, GS_CLEAR_COLOR, &color, 1.0f, 0);
	device_set_render_target(device, nullptr, nullptr);
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
	gs_texture_destroy(target);
	gs_swapchain_destroy(swap);
}
