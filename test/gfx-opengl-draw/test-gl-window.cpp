/* A textured quad drawn through an effect into an X11 window: the test starts its own
 * Xvfb server, presents, takes a screenshot of the window with xwd and checks its pixels;
 * the screenshot is also kept as gl-draw-window.png for people to look at. */
#include "gl-effect-fixture.h"

#include <X11/Xlib.h>

#include "util/bmem.h"

#if defined(__SANITIZE_ADDRESS__)
#define TAVI_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVI_LSAN 1
#endif
#endif
#ifdef TAVI_LSAN
#include <sanitizer/lsan_interface.h>
#endif

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

extern char **environ;

namespace
{

bool file_exists(const char *path)
{
	struct stat st;
	return stat(path, &st) == 0;
}

pid_t spawn(const std::vector<std::string> &args)
{
	std::vector<char *> argv;
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	pid_t pid = 0;
	if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
		return 0;
	return pid;
}

int run(const std::vector<std::string> &args)
{
	pid_t pid = spawn(args);
	int status = 0;
	if (!pid || waitpid(pid, &status, 0) != pid)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* Xvfb on a display number it picks itself (-displayfd), stopped with the object. */
struct xvfb {
	pid_t pid = 0;
	std::string display;

	bool start()
	{
		int fds[2];
		if (pipe2(fds, O_CLOEXEC) != 0)
			return false;
		int write_fd = fcntl(fds[1], F_DUPFD, 10);
		close(fds[1]);
		pid = spawn({"Xvfb", "-displayfd", std::to_string(write_fd), "-screen", "0",
			     "320x240x24", "-nolisten", "tcp", "-noreset"});
		close(write_fd);
		std::string number;
		struct pollfd pfd = {fds[0], POLLIN, 0};
		char c = 0;
		while (pid && poll(&pfd, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
			number += c;
		close(fds[0]);
		if (number.empty())
			return false;
		display = ":" + number;
		return true;
	}

	~xvfb()
	{
		if (pid) {
			kill(pid, SIGTERM);
			waitpid(pid, nullptr, 0);
		}
	}
};

uint32_t be32(const uint8_t *p)
{
	return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

/* Pixels of a 32-bit ZPixmap XWD file with 8-bit channels at the usual masks. */
bool load_xwd(const std::string &path, uint32_t *width, uint32_t *height, std::vector<rgba> *pixels)
{
	std::ifstream in(path, std::ios::binary);
	std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
				   std::istreambuf_iterator<char>());
	if (bytes.size() < 100)
		return false;
	const uint8_t *h = bytes.data();
	uint32_t header = be32(h), format = be32(h + 8), byte_order = be32(h + 28);
	uint32_t bpp = be32(h + 44), line = be32(h + 48), ncolors = be32(h + 76);
	*width = be32(h + 16);
	*height = be32(h + 20);
	size_t offset = header + (size_t)ncolors * 12;
	if (format != 2 || bpp != 32 || be32(h + 56) != 0xFF0000 || be32(h + 64) != 0xFF ||
	    offset + (size_t)line * *height > bytes.size())
		return false;
	for (uint32_t y = 0; y < *height; y++) {
		for (uint32_t x = 0; x < *width; x++) {
			const uint8_t *p = h + offset + (size_t)y * line + x * 4;
			uint32_t v = byte_order ? be32(p)
						: (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 |
						      (uint32_t)p[1] << 8 | p[0];
			pixels->push_back(rgba{(int)(v >> 16 & 0xFF), (int)(v >> 8 & 0xFF),
					       (int)(v & 0xFF), 255});
		}
	}
	return true;
}

} // namespace

TEST(gl_window, TexturedQuadThroughAnEffect)
{
	if (!file_exists("/usr/bin/Xvfb") || !file_exists("/usr/bin/xwd"))
		GTEST_SKIP() << "Xvfb or xwd is not installed";
	xvfb server;
	ASSERT_TRUE(server.start());
	setenv("DISPLAY", server.display.c_str(), 1);
	long blocks_before = bnum_allocs();
#ifdef TAVI_LSAN
	/* Mesa's X11 window path keeps a few small blocks until exit inside a driver that is
	 * unloaded with the backend, so the leak checker can neither name nor suppress them.
	 * The core's own blocks are still counted (bnum_allocs) below. */
	__lsan_disable();
#endif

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
	log_capture log;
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

	uint32_t w = 0, h = 0;
	std::vector<rgba> px;
	ASSERT_TRUE(load_xwd(xwd, &w, &h, &px));
	ASSERT_EQ(w, 160u);
	ASSERT_EQ(h, 120u);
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
#ifdef TAVI_LSAN
	__lsan_enable();
#endif
	EXPECT_EQ(bnum_allocs(), blocks_before);
	unsetenv("DISPLAY");
}
