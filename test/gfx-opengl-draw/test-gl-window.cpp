/* A textured quad drawn through an effect into an X11 window: the test starts its own
 * Xvfb server, presents, takes a screenshot of the window with xwd and checks its pixels;
 * the screenshot is also kept as gl-draw-window.png for people to look at. */
#include "gl-effect-fixture.h"

#include <X11/Xlib.h>

#include "util/bmem.h"

#include <sstream>
#include <string>

#include "leak-check-pause.h"
#include "x11-test-server.h"

namespace
{

using x11test::file_exists;
using x11test::run;

} // namespace

TEST(gl_window, TexturedQuadThroughAnEffect)
{
	if (!file_exists("/usr/bin/Xvfb") || !file_exists("/usr/bin/xwd"))
		GTEST_SKIP() << "Xvfb or xwd is not installed";
	x11test::xvfb_server server;
	ASSERT_TRUE(server.start());
	setenv("DISPLAY", server.display.c_str(), 1);
	long blocks_before = bnum_allocs();
	/* Mesa's X11 window path keeps a few small blocks until exit inside a driver that is
	 * unloaded with the backend, so the leak checker can neither name nor suppress them.
	 * The core's own blocks are still counted (bnum_allocs) below. */
	LeakCheckPause mesa_window_blocks;

	Display *x = XOpenDisplay(nullptr);
	ASSERT_NE(x, nullptr);
	Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 20, 30, 160, 120, 0, 0, 0);
	XSelectInput(x, window, StructureNotifyMask);
	XMapWindow(x, window);
	XEvent event;
	do {
		XNextEvent(x, &event);
	} while (event.type != MapNotify);

	graphics_t *graphics = nullptr;
	ASSERT_EQ(gs_create(&graphics, TAVI_GFX_OPENGL_MODULE, 0), 0);
	gs_enter_context(graphics);
	LogCapture log;
	gs_effect_t *effect = gs_effect_create(kDrawEffect, nullptr, nullptr);
	ASSERT_NE(effect, nullptr);

	struct gs_init_data info = {};
	info.window = (void *)(uintptr_t)window;
	info.cx = 160;
	info.cy = 120;
	info.num_backbuffers = 1;
	info.format = GS_RGBA;
	gs_swapchain_t *swap = gs_swapchain_create(&info);
	ASSERT_NE(swap, nullptr) << log.dump();
	gs_load_swapchain(swap);

	/* A 2x2 texture: red, green on top; blue, white below.  The quad is inset by 20
	 * pixels on every side of a dark grey window. */
	const uint8_t texels[16] = {255, 0, 0,   255, 0,   255, 0,   255,
				    0,   0, 255, 255, 255, 255, 255, 255};
	const uint8_t *levels[] = {texels};
	gs_texture_t *tex = gs_texture_create(2, 2, GS_RGBA_UNORM, 1, levels, 0);
	ASSERT_NE(tex, nullptr);

	gs_begin_scene();
	gs_set_cull_mode(GS_NEITHER);
	gs_reset_viewport();
	gs_ortho(0.0f, 160.0f, 0.0f, 120.0f, -100.0f, 100.0f);
	struct vec4 grey;
	vec4_set(&grey, 0.05f, 0.05f, 0.05f, 1.0f);
	gs_clear(GS_CLEAR_COLOR, &grey, 1.0f, 0);
	gs_matrix_push();
	gs_matrix_translate3f(20.0f, 20.0f, 0.0f);
	gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
	while (gs_effect_loop(effect, "Draw")) {
		gs_effect_set_texture(image, tex);
		gs_draw_sprite(tex, 0, 120, 80);
	}
	gs_matrix_pop();
	gs_end_scene();
	gs_present();
	gs_flush();
	EXPECT_TRUE(problems(log).empty()) << log.dump();

	XSync(x, False);
	std::string xwd = "gl-draw-window.xwd";
	ASSERT_EQ(run({"xwd", "-silent", "-display", server.display, "-id", std::to_string(window),
		       "-out", xwd}),
		  0);
	if (file_exists("/usr/bin/convert"))
		run({"/usr/bin/convert", xwd, "gl-draw-window.png"});

	x11test::xwd_image shot;
	ASSERT_TRUE(shot.load(xwd));
	uint32_t w = shot.width, h = shot.height;
	ASSERT_EQ(w, 160u);
	ASSERT_EQ(h, 120u);
	std::vector<rgba> px;
	for (uint32_t v : shot.pixels)
		px.push_back(rgba{(int)(v >> 16 & 0xFF), (int)(v >> 8 & 0xFF), (int)(v & 0xFF), 255});
	/* Grey 0.05 shows as 63 after sRGB encoding; the texels are exact. */
	size_t bad = 0;
	std::string first;
	for (uint32_t y = 0; y < h; y++) {
		for (uint32_t xx = 0; xx < w; xx++) {
			rgba want{63, 63, 63, 255};
			if (xx >= 20 && xx < 140 && y >= 20 && y < 100) {
				int q = (y >= 60 ? 2 : 0) + (xx >= 80 ? 1 : 0);
				const uint8_t *t = texels + q * 4;
				want = rgba{t[0], t[1], t[2], 255};
			}
			if (!near(px[y * w + xx], want, 1)) {
				if (!bad) {
					std::ostringstream os;
					os << "(" << xx << ", " << y << ") is " << px[y * w + xx]
					   << ", want " << want;
					first = os.str();
				}
				bad++;
			}
		}
	}
	EXPECT_EQ(bad, 0u) << first;

	gs_texture_destroy(tex);
	gs_swapchain_destroy(swap);
	gs_effect_destroy(effect);
	gs_leave_context();
	gs_destroy(graphics);
	XDestroyWindow(x, window);
	XCloseDisplay(x);
	EXPECT_EQ(bnum_allocs(), blocks_before);
	unsetenv("DISPLAY");
}
