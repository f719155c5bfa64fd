/* Shared by the tests that need real X11 windows: an Xvfb server of their own, small
 * process helpers (programs using it link tavi-test-peer), and screenshots read back as
 * pixels: of one window with xwd, of the whole screen as it shows with ImageMagick's
 * import. */
#pragma once

#include "peer-process.h"
#include "xvfb-server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char **environ;

namespace x11test {

inline bool file_exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

/* Starts a program found on PATH, without a shell; 0 when it could not start. */
inline pid_t spawn(const std::vector<std::string> &args)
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

/* Runs a program to its end, bounded in time: its exit status, or -1. */
inline int run(const std::vector<std::string> &args)
{
	return peer::run(args).exit_status;
}

/* An Xvfb server of the test's own (tools/peers/xvfb-server.h). */
using xvfb_server = peer::xvfb_server;

/* Writes a screenshot of one window (its X id) of display to path with xwd; true when xwd
 * succeeded. */
inline bool screenshot_window(const std::string &display, unsigned long window,
			      const std::string &path)
{
	return run({"xwd", "-silent", "-display", display, "-id", std::to_string(window), "-out",
		    path}) == 0;
}

/* A 24- or 32-bit ZPixmap XWD file read back as pixels (0xRRGGBB), row 0 first.  The bits
 * per pixel tell the step, not the row length: xwd's picture of windows of several visuals
 * (a GL window's, a see-through one's) is marked 24 bits per pixel and packs three bytes a
 * pixel into rows still as long as four bytes a pixel. */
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

	/* Read whole in one call and converted with the masks' shifts found once: a 4K
	 * desktop is 33 MB, which a byte-wise read makes seconds long in a sanitizer build. */
	bool load(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary | std::ios::ate);
		if (!in)
			return false;
		const std::streamoff size = in.tellg();
		if (size < 100)
			return false;
		std::vector<uint8_t> bytes(static_cast<size_t>(size));
		in.seekg(0);
		if (!in.read(reinterpret_cast<char *>(bytes.data()), size))
			return false;
		const uint8_t *h = bytes.data();
		uint32_t header_size = be32(h), format = be32(h + 8);
		width = be32(h + 16);
		height = be32(h + 20);
		uint32_t byte_order = be32(h + 28), bpp = be32(h + 44), line = be32(h + 48);
		uint32_t red = be32(h + 56), green = be32(h + 60), blue = be32(h + 64);
		uint32_t ncolors = be32(h + 76);
		size_t offset = header_size + (size_t)ncolors * 12;
		const uint32_t step = bpp / 8;
		if (format != 2 || (bpp != 32 && bpp != 24) || (size_t)step * width > line ||
		    offset + (size_t)line * height > bytes.size())
			return false;
		const int red_shift = shift_of(red), green_shift = shift_of(green),
			  blue_shift = shift_of(blue);
		pixels.clear();
		pixels.reserve((size_t)width * height);
		for (uint32_t y = 0; y < height; y++) {
			const uint8_t *row = bytes.data() + offset + (size_t)y * line;
			for (uint32_t x = 0; x < width; x++) {
				const uint8_t *p = row + (size_t)x * step;
				uint32_t v;
				if (step == 4)
					v = byte_order ? be32(p)
						       : (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 |
							     (uint32_t)p[1] << 8 | p[0];
				else
					v = byte_order ? (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]
						       : (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
				uint32_t r = (v & red) >> red_shift;
				uint32_t g = (v & green) >> green_shift;
				uint32_t b = (v & blue) >> blue_shift;
				pixels.push_back(r << 16 | g << 8 | b);
			}
		}
		return true;
	}
};

/* A file name for one screenshot of this process's own (test programs run in parallel). */
inline std::string shot_path()
{
	static int taken = 0;
	return "/tmp/tavi-shot-" + std::to_string(getpid()) + "-" + std::to_string(taken++) +
	       ".xwd";
}

/* A screenshot of one window read back as pixels; false when xwd or the read failed. */
inline bool screenshot_pixels(const std::string &display, unsigned long window,
			      xwd_image &image)
{
	const std::string path = shot_path();
	image = xwd_image();
	const bool ok = screenshot_window(display, window, path) && image.load(path);
	unlink(path.c_str());
	return ok;
}

/* A screenshot of the whole screen of display as it shows (the root window read in one
 * request), read back as pixels; false when the grab or the read failed.  `xwd -root` is no
 * such picture once windows of more than one visual are on the screen (a see-through
 * window's 32-bit one, a GL window's): it then reads each window's own pixels and pastes
 * them together itself, so a compositor's blending is lost (a see-through window comes
 * out black). */
inline bool root_pixels(const std::string &display, xwd_image &image)
{
	const std::string path = shot_path();
	image = xwd_image();
	const bool ok = run({"import", "-display", display, "-silent", "-window", "root",
			     "xwd:" + path}) == 0 &&
			image.load(path);
	unlink(path.c_str());
	return ok;
}

} // namespace x11test
