/* Swap chains on real X11 windows: the test starts its own Xvfb server, draws into a
 * window through the device, presents, and checks a screenshot of the window. */
#include "gl-fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

extern char **environ;

namespace
{

bool file_exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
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
	if (!pid)
		return -1;
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* An Xvfb server on a display number it picks itself (so parallel tests never share one),
 * ended when the object goes, or by itself once its last client is gone should the test
 * process die first. */
struct xvfb_server {
	pid_t pid = 0;
	std::string display;

	bool start()
	{
		int fds[2];
		if (pipe2(fds, O_CLOEXEC) != 0)
			return false;
		/* Only the write end goes to the server, which writes its display number. */
		int write_fd = fcntl(fds[1], F_DUPFD, 10);
		close(fds[1]);
		pid = spawn({"Xvfb", "-displayfd", std::to_string(write_fd), "-screen", "0",
			     "320x240x24", "-nolisten", "tcp", "-terminate"});
		close(write_fd);

		std::string number;
		struct pollfd pfd = {fds[0], POLLIN, 0};
		char c = 0;
		while (pid && poll(&pfd, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
			number += c;
		close(fds[0]);
		if (number.empty()) {
			stop();
			return false;
		}
		display = ":" + number;
		return true;
	}

	void stop()
	{
		if (!pid)
			return;
		kill(pid, SIGTERM);
		waitpid(pid, nullptr, 0);
		pid = 0;
	}

	~xvfb_server() { stop(); }
};

/* A 32-bit ZPixmap XWD file read back as pixels (0xRRGGBB). */
struct xwd_image {
	uint32_t width = 0, height = 0;
	std::vector<uint32_t> pixels;

	static uint32_t be32(const uint8_t *p)
	{
		return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
	}
	static int shift_of(uint32_t mask)
	{
		int s = 0;
		while (mask && !(mask & 1)) {
			mask >>= 1;
			s++;
		}
		return s;
	}

	bool load(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary);
		std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
					   std::istreambuf_iterator<char>());
		if (bytes.size() < 100)
			return false;
		const uint8_t *h = bytes.data();
		uint32_t header_size = be32(h), format = be32(h + 8);
		width = be32(h + 16);
		height = be32(h + 20);
		uint32_t byte_order = be32(h + 28), bpp = be32(h + 44), line = be32(h + 48);
		uint32_t red = be32(h + 56), green = be32(h + 60), blue = be32(h + 64);
		uint32_t ncolors = be32(h + 76);
		size_t offset = header_size + (size_t)ncolors * 12;
		if (format != 2 || bpp != 32 || offset + (size_t)line * height > bytes.size())
			return false;
		for (uint32_t y = 0; y < height; y++) {
			for (uint32_t x = 0; x < width; x++) {
				const uint8_t *p = bytes.data() + offset + (size_t)y * line + x * 4;
				uint32_t v = byte_order
						 ? be32(p)
						 : (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 |
						       (uint32_t)p[1] << 8 | p[0];
				uint32_t r = (v & red) >> shift_of(red);
				uint32_t g = (v & green) >> shift_of(green);
				uint32_t b = (v & blue) >> shift_of(blue);
				pixels.push_back(r << 16 | g << 8 | b);
			}
		}
		return true;
	}
};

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
	log_capture log;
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
	EXPECT_TRUE(log.lines.empty()) << log.dump();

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

	log_capture log;
	device_resize(device, 50, 40);
	EXPECT_EQ(device_get_width(device), 50u);
	EXPECT_EQ(device_get_height(device), 40u);
	uint32_t w = 0, h = 0;
	gl_get_client_size(swap, &w, &h);
	EXPECT_EQ(w, 160u);
	EXPECT_EQ(h, 120u);
	device_update_color_space(device);
	EXPECT_TRUE(log.lines.empty()) << log.dump();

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
	log_capture log;
	EXPECT_EQ(device_swapchain_create(device, &info), nullptr);
	ASSERT_EQ(log.lines.size(), 4u) << log.dump();
	EXPECT_EQ(log.lines[0].second, "gl_init_pixel_format: color format not supported");
	EXPECT_EQ(log.lines[1].second, "eglCreateWindowSurface failed, 12293");
	EXPECT_EQ(log.lines[2].second, "gl_windowinfo_create failed");
	EXPECT_EQ(log.lines[3].second, "device_swapchain_create (GL) failed");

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
