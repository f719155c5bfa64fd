/* A display on a real X11 window (an Xvfb server of the test's own): the graphics thread
 * draws the main texture, a four-colour picture, over the display's background; a
 * screenshot taken with xwd proves what the window shows and is kept as
 * video-core-display.png for people to look at.  Resizes apply at the next frame. */
#include "video-core-fixture.h"

#include <X11/Xlib.h>

#include <sstream>

#include "x11-test-server.h"

namespace
{

/* Red, green on top; blue, white below. */
const float kQuadrants[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};

// Main render callback that fills the canvas with one colour per quarter, in the order of
// kQuadrants.
void draw_quadrants(void *, uint32_t cx, uint32_t cy)
{
	solid_fill fill;
	for (int q = 0; q < 4; q++) {
		fill.r = kQuadrants[q][0];
		fill.g = kQuadrants[q][1];
		fill.b = kQuadrants[q][2];
		gs_matrix_push();
		// The remainder of q picks the column and the quotient the row: on a 160x120 canvas q = 3
		// moves the fill to (80, 60). The push and pop keep each move from adding to the one
		// before.
		gs_matrix_translate3f((q % 2) * (cx / 2.0f), (q / 2) * (cy / 2.0f), 0.0f);
		solid_fill::draw(&fill, cx / 2, cy / 2);
		gs_matrix_pop();
	}
}

void draw_main_texture(void *, uint32_t, uint32_t)
{
	zub_render_main_texture();
}

// The tasks carry no work; callers rely on the graphics thread having gone through its loop
// meanwhile.
void wait_frames(int frames)
{
	for (int i = 0; i < frames; i++)
		zub_queue_task(
		    ZUB_TASK_GRAPHICS, [](void *) {}, nullptr, true);
}

} // namespace

TEST(video_core_display, WindowShowsTheCanvasAndResizesAtTheNextFrame)
{
	using x11test::file_exists;
	if (!file_exists("/usr/bin/Xvfb") || !file_exists("/usr/bin/xwd"))
		GTEST_SKIP() << "Xvfb or xwd is not installed";
	x11test::xvfb_server server;
	ASSERT_TRUE(server.start());
	// XOpenDisplay(nullptr) below takes the server from DISPLAY, so the variable has to be set
	// first.
	setenv("DISPLAY", server.display.c_str(), 1);

	Display *x = XOpenDisplay(nullptr);
	ASSERT_NE(x, nullptr);
	Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 10, 10, 200, 150, 0, 0, 0);
	// Selected before mapping, since otherwise MapNotify would not be delivered and the loop below
	// would wait forever.
	XSelectInput(x, window, StructureNotifyMask);
	XMapWindow(x, window);
	XEvent event;
	do {
		XNextEvent(x, &event);
	} while (event.type != MapNotify);

	zub_add_data_path(TAVI_CORE_DATA_DIR);
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	// The canvas is smaller than the 200x150 window, which leaves a strip of background to the
	// right and below.
	struct zub_video_info ovi = small_video(160, 120);
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	zub_add_main_render_callback(draw_quadrants, nullptr);

	struct gs_init_data data = {};
	data.window = (void *)(uintptr_t)window;
	data.cx = 200;
	data.cy = 150;
	data.num_backbuffers = 1;
	data.format = GS_RGBA;
	/* Dark grey, alpha ignored. */
	zub_display_t *display = zub_display_create(&data, 0x00202020);
	ASSERT_NE(display, nullptr);
	zub_display_add_draw_callback(display, draw_main_texture, nullptr);

	uint32_t w = 0, h = 0;
	zub_display_size(display, &w, &h);
	EXPECT_EQ(w, 200u);
	EXPECT_EQ(h, 150u);
	wait_frames(3);

	XSync(x, False);
	std::string xwd = "video-core-display.xwd";
	ASSERT_EQ(x11test::run({"xwd", "-silent", "-display", server.display, "-id",
				std::to_string(window), "-out", xwd}),
		  0);
	if (file_exists("/usr/bin/convert"))
		x11test::run({"/usr/bin/convert", xwd, "video-core-display.png"});
	x11test::xwd_image shot;
	ASSERT_TRUE(shot.load(xwd));
	ASSERT_EQ(shot.width, 200u);
	ASSERT_EQ(shot.height, 150u);

	struct probe_point {
		uint32_t x, y, rgb;
	};
	// The first four points are the centres of the quarters, with the canvas unscaled at the top
	// left corner. The last two lie beyond column 160 and row 120 and must show the background.
	const probe_point points[] = {
	    {40, 30, 0xFF0000},  {120, 30, 0x00FF00}, {40, 90, 0x0000FF},
	    {120, 90, 0xFFFFFF}, {180, 30, 0x202020}, {40, 140, 0x202020},
	};
	for (const probe_point &p : points) {
		uint32_t got = shot.pixels[p.y * shot.width + p.x];
		// Each channel is compared alone, because one step of red would be a difference of 65536
		// in the packed value.
		for (int shift = 0; shift <= 16; shift += 8)
			EXPECT_NEAR((int)(got >> shift & 0xFF), (int)(p.rgb >> shift & 0xFF), 2)
			    << "at (" << p.x << ", " << p.y << ")";
	}

	zub_display_resize(display, 120, 90);
	// The old size is still reported here, as the resize waits for the next frame.
	zub_display_size(display, &w, &h);
	EXPECT_EQ(w, 200u);
	wait_frames(2);
	zub_display_size(display, &w, &h);
	EXPECT_EQ(w, 120u);
	EXPECT_EQ(h, 90u);

	// The display goes before the core shuts down, and the window it draws on is destroyed after
	// both.
	zub_display_destroy(display);
	zub_remove_main_render_callback(draw_quadrants, nullptr);
	zub_shutdown();
	zub_remove_data_path(TAVI_CORE_DATA_DIR);
	XDestroyWindow(x, window);
	XCloseDisplay(x);
	unsetenv("DISPLAY");
}
