/* The X11 capture tests' screen, core and windows. */
#include "x11-capture-test.h"

#include <zub-module.h>
#include <zub-properties.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// Runs the core and the capture module against an Xvfb screen of the test's own, starts and stops
// xclock windows on it, and reads back window lists and frames. Programs and frames arrive in
// their own time, so the waiting helpers ask again until a match shows or the wait runs out, and
// tests must check what they return.
void X11CaptureTest::SetUp()
{
	ASSERT_TRUE(xvfb_.start("1920x1080x24"));
	// Set before XOpenDisplay(nullptr), which takes the display's name from it.
	setenv("DISPLAY", xvfb_.display.c_str(), 1);
	keep_alive_ = XOpenDisplay(nullptr);
	ASSERT_NE(keep_alive_, nullptr);
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, X11_CAPTURE_MODULE, X11_CAPTURE_DATA), 0);
	ASSERT_TRUE(zub_init_module(module));
}

void X11CaptureTest::TearDown()
{
	for (pid_t pid : clocks_)
		StopClock(pid);
	// The core goes down while the X server still runs.
	zub_shutdown();
	// Null when SetUp failed early, as TearDown runs even then.
	if (keep_alive_)
		XCloseDisplay(keep_alive_);
	xvfb_.stop();
}

pid_t X11CaptureTest::StartClock(const std::string &title, int x, int y)
{
	const pid_t pid = x11test::spawn({"xclock", "-display", xvfb_.display, "-title", title,
					  "-geometry",
					  "200x200+" + std::to_string(x) + "+" + std::to_string(y)});
	// A failed start gives 0, which must not be kept: kill with pid 0 signals the whole process
	// group.
	if (pid)
		clocks_.push_back(pid);
	return pid;
}

void X11CaptureTest::StopClock(pid_t pid)
{
	// Only pids still listed are signalled, so stopping a clock twice does nothing the second
	// time.
	for (auto it = clocks_.begin(); it != clocks_.end(); ++it) {
		if (*it != pid)
			continue;
		kill(pid, SIGTERM);
		// Reaps the process, so it has ended on return; its window may linger in the lists a
		// moment longer.
		waitpid(pid, nullptr, 0);
		clocks_.erase(it);
		return;
	}
}

std::vector<ListEntry> WindowList(const char *type)
{
	std::vector<ListEntry> entries;
	zub_properties_t *props = zub_get_source_properties(type);
	zub_property_t *list = zub_properties_get(props, "window");
	for (size_t i = 0; list && i < zub_property_list_item_count(list); i++)
		entries.push_back({zub_property_list_item_name(list, i),
				   zub_property_list_item_string(list, i)});
	zub_properties_destroy(props);
	return entries;
}

unsigned long IdOfValue(const std::string &value)
{
	// Colons in titles are encoded, so the last one precedes the id: "XClock:clock:42" gives 42.
	const size_t colon = value.rfind(':');
	return colon == std::string::npos ? 0 : strtoul(value.c_str() + colon + 1, nullptr, 10);
}

ListEntry X11CaptureTest::WaitForEntry(const char *type, const std::string &title)
{
	ListEntry found;
	wait_until([&] {
		// With several windows of the same title, the last one listed wins.
		for (const ListEntry &entry : WindowList(type))
			if (entry.text == title)
				found = entry;
		return !found.value.empty();
	});
	return found;
}

bool X11CaptureTest::WaitForFrame(zub_source_t *source, uint32_t width, uint32_t height,
				  CoreFrame &frame)
{
	return wait_until([&] {
		bool got = false;
		// Goes through the whole batch so that the newest match wins; frames of other sizes are
		// dropped.
		for (CoreFrame &f : drain_frames(source)) {
			if (f.width == width && f.height == height) {
				frame = std::move(f);
				got = true;
			}
		}
		return got;
	});
}

double FramePsnr(const CoreFrame &frame, const x11test::xwd_image &image, int x, int y)
{
	// A frame reaching past the screenshot scores 0, which fails a minimum instead of reading
	// outside the pixels.
	if (x < 0 || y < 0 || x + frame.width > image.width || y + frame.height > image.height)
		return 0;
	std::vector<uint8_t> a, b;
	for (uint32_t row = 0; row < frame.height; row++) {
		for (uint32_t col = 0; col < frame.width; col++) {
			// Rows are linesize bytes apart, which may be more than width * 4.
			const uint8_t *p = frame.bytes.data() + (size_t)row * frame.linesize + col * 4;
			const uint32_t v = image.pixels[(size_t)(y + row) * image.width + x + col];
			// Both sides become R, G, B without alpha: bytes 33 22 11 FF and pixel 0x112233 both
			// give 11 22 33.
			a.insert(a.end(), {p[2], p[1], p[0]});
			b.insert(b.end(), {(uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v});
		}
	}
	return psnr(a.data(), b.data(), a.size());
}
