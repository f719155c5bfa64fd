/* Pictures of the three types under Xvfb compared with xwd: a window, a region and the
 * whole screen; a saved window capture that finds its restarted window; no frames without
 * a display. */
#include "x11-capture-test.h"

#include "x11-grabber.h"

#include <zub-source-async.h>

#include <atomic>
#include <thread>

namespace
{

struct SourceRelease {
	void operator()(zub_source_t *s) const { zub_source_release(s); }
};
using SourcePtr = std::unique_ptr<zub_source_t, SourceRelease>;

SourcePtr CreateSource(const char *type, const std::function<void(zub_data_t *)> &fill)
{
	zub_data_t *settings = zub_data_create();
	fill(settings);
	SourcePtr source(zub_source_create(type, type, settings, nullptr));
	zub_data_release(settings);
	return source;
}

bool Screenshot(const std::string &display, unsigned long window, x11test::xwd_image &image)
{
	return x11test::screenshot_pixels(display, window, image);
}

/* xwd takes the window with its border, the capture its inside. */
double WindowPsnr(const CoreFrame &frame, const x11test::xwd_image &shot)
{
	const int border = ((int)shot.width - (int)frame.width) / 2;
	EXPECT_EQ((int)shot.height - (int)frame.height, 2 * border);
	if (border < 0 || (int)shot.height - (int)frame.height != 2 * border)
		return 0;
	return FramePsnr(frame, shot, border, border);
}

unsigned long RootId()
{
	Display *display = XOpenDisplay(nullptr);
	const unsigned long root = display ? DefaultRootWindow(display) : 0;
	if (display)
		XCloseDisplay(display);
	return root;
}

} // namespace

/* A freshly started window may still be drawing: a screenshot, then a frame copied after
 * it, compared; again (up to five times) until the screen has settled.  The best PSNR. */
double X11CaptureTest::SettledPsnr(zub_source_t *source, uint32_t width, uint32_t height,
				   unsigned long shot_window, int x, int y)
{
	double best = 0;
	for (int attempt = 0; attempt < 5 && best < 40.0; attempt++) {
		x11test::xwd_image shot;
		if (!Screenshot(xvfb_.display, shot_window, shot))
			return 0;
		drain_frames(source);
		CoreFrame frame;
		if (!WaitForFrame(source, width, height, frame))
			return 0;
		EXPECT_EQ(frame.format, VIDEO_FORMAT_BGRA);
		const double psnr = x < 0 ? WindowPsnr(frame, shot) : FramePsnr(frame, shot, x, y);
		best = std::max(best, psnr);
	}
	return best;
}

TEST_F(X11CaptureTest, WindowCaptureMatchesXwdOfTheWindow)
{
	StartClock("clock-one", 10, 10);
	StartClock("clock-two", 300, 40);
	const ListEntry two = WaitForEntry("window_capture", "clock-two");
	ASSERT_FALSE(two.value.empty());
	for (const char *type : {"window_capture", "game_capture"}) {
		SCOPED_TRACE(type);
		SourcePtr source = CreateSource(type, [&](zub_data_t *s) {
			zub_data_set_string(s, "window", two.value.c_str());
		});
		EXPECT_GE(SettledPsnr(source.get(), 200, 200, IdOfValue(two.value)), 40.0);
	}
}

TEST_F(X11CaptureTest, RegionAndWholeScreenMatchXwdOfTheRoot)
{
	StartClock("clock-one", 150, 100);
	StartClock("clock-two", 1500, 800);
	WaitForEntry("window_capture", "clock-two");
	struct Case {
		int x, y, width, height;
		uint32_t frame_w, frame_h;
	} cases[] = {
	    {100, 50, 800, 600, 800, 600},
	    {0, 0, 0, 0, 1920, 1080},
	    /* Reaching past the screen: only the part on it. */
	    {1800, 1000, 400, 300, 120, 80},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.x);
		SourcePtr source = CreateSource("monitor_capture", [&](zub_data_t *s) {
			zub_data_set_int(s, "monitor", 0);
			zub_data_set_bool(s, "capture_cursor", false);
			zub_data_set_int(s, "x", c.x);
			zub_data_set_int(s, "y", c.y);
			zub_data_set_int(s, "width", c.width);
			zub_data_set_int(s, "height", c.height);
		});
		EXPECT_GE(SettledPsnr(source.get(), c.frame_w, c.frame_h, RootId(), c.x, c.y), 40.0);
	}
}

/* The grabber reuses its shared image for smaller rectangles (a region source grabs the
 * whole screen until its rectangle arrives): each is read at its own size and place. */
TEST_F(X11CaptureTest, RectanglesSmallerThanTheLastGrabMatchXwdOfTheRoot)
{
	StartClock("clock-one", 150, 100);
	WaitForEntry("window_capture", "clock-one");
	X11Grabber grabber;
	ASSERT_TRUE(grabber.ok());
	GrabPicture picture;
	ASSERT_TRUE(grabber.GrabRoot({0, 0, 1920, 1080}, false, picture));
	const GrabRect cases[] = {{100, 50, 800, 600}, {151, 101, 200, 200}, {140, 90, 333, 150}};
	for (const GrabRect &rect : cases) {
		SCOPED_TRACE(rect.width);
		double psnr = 0;
		/* The clock may still be drawing: again until the screen has settled. */
		for (int attempt = 0; attempt < 5 && psnr < 40.0; attempt++) {
			x11test::xwd_image shot;
			ASSERT_TRUE(Screenshot(xvfb_.display, RootId(), shot));
			ASSERT_TRUE(grabber.GrabRoot(rect, false, picture));
			ASSERT_EQ(picture.rect.width, rect.width);
			CoreFrame frame = {};
			frame.format = VIDEO_FORMAT_BGRA;
			frame.width = (uint32_t)rect.width;
			frame.height = (uint32_t)rect.height;
			frame.linesize = picture.linesize;
			frame.bytes.assign(picture.data,
					   picture.data + (size_t)picture.linesize * rect.height);
			psnr = std::max(psnr, FramePsnr(frame, shot, rect.x, rect.y));
		}
		EXPECT_GE(psnr, 40.0);
	}
}

/* Each capture source grabs on a thread of its own, and a scene's sources come and go
 * together: grabbers made, used and ended on eight threads at once. */
TEST_F(X11CaptureTest, GrabbersMadeAndEndedOnManyThreadsAtOnceAllGrab)
{
	constexpr int kThreads = 8, kRounds = 40;
	std::atomic<int> grabbed{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back([&grabbed] {
			for (int round = 0; round < kRounds; round++) {
				X11Grabber grabber;
				GrabPicture picture;
				grabbed += grabber.ok() && grabber.GrabRoot({0, 0, 64, 64}, true, picture);
			}
		});
	for (std::thread &thread : threads)
		thread.join();
	/* A connection refused while the server is still dropping the ones just closed is
	 * not the grabber's fault; a crash or a grab failing on an open one is. */
	EXPECT_GE(grabbed.load(), kThreads * kRounds * 9 / 10);
}

TEST_F(X11CaptureTest, ASavedWindowCaptureFindsItsRestartedWindow)
{
	const pid_t first = StartClock("restart-me", 20, 20);
	const ListEntry before = WaitForEntry("window_capture", "restart-me");
	ASSERT_FALSE(before.value.empty());
	SourcePtr source = CreateSource("window_capture", [&](zub_data_t *s) {
		zub_data_set_string(s, "window", before.value.c_str());
	});
	CoreFrame frame;
	ASSERT_TRUE(WaitForFrame(source.get(), 200, 200, frame));

	StopClock(first);
	/* Gone from the server first, so that its client slot is free for the next program. */
	ASSERT_TRUE(wait_until([] {
		for (const ListEntry &entry : WindowList("window_capture"))
			if (entry.text == "restart-me")
				return false;
		return true;
	}));
	/* The server hands a new client the lowest free slot, and so the same window id: the
	 * test takes that slot itself first.  Nothing else connects in between (a window list
	 * opens a connection of its own, and could take it instead of the holder). */
	Display *holder = XOpenDisplay(xvfb_.display.c_str());
	ASSERT_NE(holder, nullptr);
	StartClock("restart-me", 400, 300);
	ListEntry after;
	ASSERT_TRUE(wait_until([&] {
		after = WaitForEntry("window_capture", "restart-me");
		return IdOfValue(after.value) != IdOfValue(before.value);
	}));
	EXPECT_GE(SettledPsnr(source.get(), 200, 200, IdOfValue(after.value)), 40.0);
	XCloseDisplay(holder);
}

TEST(X11CaptureNoDisplay, TypesRegisterWithEmptyListsAndDrawNothing)
{
	unsetenv("DISPLAY");
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, X11_CAPTURE_MODULE, X11_CAPTURE_DATA), 0);
	ASSERT_TRUE(zub_init_module(module));
	for (const char *type : {"monitor_capture", "window_capture", "game_capture"}) {
		zub_properties_t *props = zub_get_source_properties(type);
		EXPECT_NE(props, nullptr) << type;
		zub_properties_destroy(props);
	}
	EXPECT_TRUE(WindowList("window_capture").empty());
	EXPECT_TRUE(WindowList("game_capture").empty());
	{
		SourcePtr screen = CreateSource("monitor_capture", [](zub_data_t *) {});
		ASSERT_TRUE(screen);
		usleep(300 * 1000);
		EXPECT_TRUE(drain_frames(screen.get()).empty());
	}
	zub_shutdown();
}

TEST(X11GrabRect, ClippedToTheScreenAndBounded)
{
	struct Case {
		GrabRect in;
		bool ok;
		GrabRect out;
	} cases[] = {
	    {{100, 50, 800, 600}, true, {100, 50, 800, 600}},
	    {{-10, -20, 100, 100}, true, {0, 0, 90, 80}},
	    {{1900, 1070, 100, 100}, true, {1900, 1070, 20, 10}},
	    {{2000, 0, 10, 10}, true, {0, 0, 0, 0}},
	    {{0, 0, kMaxSide + 1, 10}, false, {}},
	};
	for (const Case &c : cases) {
		GrabRect r = c.in;
		EXPECT_EQ(ClipGrabRect(r, 1920, 1080), c.ok);
		if (!c.ok)
			continue;
		EXPECT_EQ(r.x, c.out.x);
		EXPECT_EQ(r.y, c.out.y);
		EXPECT_EQ(r.width, c.out.width);
		EXPECT_EQ(r.height, c.out.height);
	}
}
