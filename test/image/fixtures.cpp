/* Test picture helpers: ffmpeg runs as a peer program with an argument vector. */
#include "image/fixtures.h"
#include "fixture-dir.h"
#include "peer-process.h"

#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace fixtures {
namespace {

// A path counts as present when stat succeeds on it, so a folder of that name would count too.
bool exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

// Repeating the extension at the end keeps the name usable by ffmpeg, which picks the output
// format from it. With process id 42, "still.png" becomes "still.png.tmp42.png". The id keeps two
// test processes from writing the same temporary file.
std::string temp_name(const std::string &path)
{
	std::string ext;
	size_t dot = path.rfind('.');
	if (dot != std::string::npos)
		ext = path.substr(dot);
	return path + ".tmp" + std::to_string(getpid()) + ext;
}

} // namespace

// The static is set up on the first call, so fixture_dir runs once per process and later calls
// return the stored path.
std::string dir()
{
	static const std::string d = fixture_dir("image-fixtures");
	return d;
}

// An existing file is returned without looking at args, so a changed argument list needs a new
// name. make_from_raw gets that by putting a hash in the name.
std::string make(const std::string &name, const std::vector<std::string> &args)
{
	std::string path = dir() + "/" + name;
	if (exists(path))
		return path;
	// The temporary file sits in the same folder as the target, which lets rename swap it in as
	// one step. Other processes that test for the final name do not see a half-written picture.
	std::string tmp = temp_name(path);
	std::vector<std::string> full = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
	full.insert(full.end(), args.begin(), args.end());
	full.push_back(tmp);
	if (!peer::run(full).ok()) {
		// ffmpeg may have written part of its output before failing.
		unlink(tmp.c_str());
		return "";
	}
	rename(tmp.c_str(), path.c_str());
	return path;
}

std::string make_from_rgba(const std::string &name, int width, int height,
			   const std::vector<uint8_t> &rgba, const std::vector<std::string> &args)
{
	return make_from_raw(name, width, height, "rgba", rgba, args);
}

std::string make_from_raw(const std::string &name, int width, int height, const std::string &pix_fmt,
			  const std::vector<uint8_t> &bytes, const std::vector<std::string> &args)
{
	/* The file name carries a hash of what it is made from, so a changed recipe never
	 * reuses an old file. */
	std::string recipe(bytes.begin(), bytes.end());
	recipe += pix_fmt + "|" + std::to_string(width) + "x" + std::to_string(height);
	for (const std::string &a : args)
		recipe += "|" + a;
	char tag[32];
	// The tag goes in front of the extension, since ffmpeg still needs that to choose the format:
	// "half-white.png" becomes "half-white-", sixteen hex digits, ".png".
	snprintf(tag, sizeof(tag), "-%016zx", std::hash<std::string>{}(recipe));
	std::string stamped = name;
	size_t dot = stamped.rfind('.');
	stamped.insert(dot == std::string::npos ? stamped.size() : dot, tag);

	std::string path = dir() + "/" + stamped;
	// Checking here, although make checks again, avoids rewriting the raw input for a picture that
	// already exists.
	if (exists(path))
		return path;
	std::string raw = write(stamped + ".raw", bytes);
	// Raw video has no header, so pixel format and size must be stated before -i to apply to the
	// input; args follow it and apply to the output.
	std::vector<std::string> full = {"-f", "rawvideo", "-pix_fmt", pix_fmt, "-s",
					 std::to_string(width) + "x" + std::to_string(height),
					 "-i", raw};
	full.insert(full.end(), args.begin(), args.end());
	return make(stamped, full);
}

std::vector<uint8_t> ffmpeg_rgba(const std::string &path, bool all_frames)
{
	std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error",
					 "-y", "-i", path};
	if (!all_frames) {
		args.push_back("-frames:v");
		args.push_back("1");
	}
	// The final "-" sends the pixels to standard output, which comes back as r.output. A failed
	// run gives an empty vector.
	for (const char *a : {"-f", "rawvideo", "-pix_fmt", "rgba", "-"})
		args.push_back(a);
	const peer::Result r = peer::run(args);
	if (!r.ok())
		return {};
	return std::vector<uint8_t>(r.output.begin(), r.output.end());
}

// Unlike make, this replaces a file that is already there. The inner block closes the stream,
// flushing its buffer, before the rename publishes the file.
std::string write(const std::string &name, const std::vector<uint8_t> &bytes)
{
	std::string path = dir() + "/" + name;
	std::string tmp = temp_name(path);
	{
		std::ofstream out(tmp, std::ios::binary);
		out.write(reinterpret_cast<const char *>(bytes.data()),
			  static_cast<std::streamsize>(bytes.size()));
	}
	rename(tmp.c_str(), path.c_str());
	return path;
}

namespace {
// giflib hands over encoded bytes in pieces; UserData is the vector given to EGifOpen. Returning
// len reports the whole piece as written.
int write_bytes(GifFileType *file, const GifByteType *data, int len)
{
	auto *out = static_cast<std::vector<uint8_t> *>(file->UserData);
	out->insert(out->end(), data, data + len);
	return len;
}

void check(int rc, const char *what)
{
	if (rc == GIF_ERROR)
		throw std::runtime_error(what);
}
} // namespace

std::vector<uint8_t> encode_gif(const GifSpec &spec)
{
	std::vector<uint8_t> out;
	int err = 0;
	GifFileType *file = EGifOpen(&out, write_bytes, &err);
	if (!file)
		throw std::runtime_error("EGifOpen");
	std::vector<GifColorType> colors;
	for (uint32_t c : spec.palette)
		colors.push_back({static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
				  static_cast<GifByteType>(c)});
	ColorMapObject *map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
	// The version must be set before the screen descriptor, because the file header is written
	// together with it.
	EGifSetGifVersion(file, true);
	check(EGifPutScreenDesc(file, spec.width, spec.height, 8, 0, map), "screen");
	if (spec.loop_count >= 0) {
		// The loop count is stored low byte first after a sub-block id of 1; 65535 gives {1, 255,
		// 255}. A count of 0 is still written, and a negative one leaves the extension out.
		uint8_t loop[3] = {1, static_cast<uint8_t>(spec.loop_count & 0xFF),
				   static_cast<uint8_t>(spec.loop_count >> 8)};
		check(EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE), "app");
		check(EGifPutExtensionBlock(file, 11, "NETSCAPE2.0"), "app");
		check(EGifPutExtensionBlock(file, 3, loop), "app");
		check(EGifPutExtensionTrailer(file), "app");
	}
	for (const GifFrame &f : spec.frames) {
		// Disposal takes bits 2 to 4 and the transparency flag bit 0, so disposal 1 without
		// transparency gives 4. The delay is in hundredths of a second, low byte first. This block
		// has to precede the image it describes.
		uint8_t gce[4] = {static_cast<uint8_t>(((f.disposal & 7) << 2) | (f.transparent >= 0 ? 1 : 0)),
				  static_cast<uint8_t>(f.delay & 0xFF), static_cast<uint8_t>(f.delay >> 8),
				  static_cast<uint8_t>(f.transparent >= 0 ? f.transparent : 0)};
		check(EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, gce), "gce");
		check(EGifPutImageDesc(file, f.left, f.top, f.width, f.height, f.interlaced, nullptr),
		      "image");
		std::vector<int> order;
		if (f.interlaced) {
			// giflib stores lines in the order they arrive, so interlaced rows are fed pass by
			// pass. For height 8 the order is 0, 4, 2, 6, 1, 3, 5, 7.
			const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
			for (int p = 0; p < 4; p++)
				for (int y = start[p]; y < f.height; y += step[p])
					order.push_back(y);
		} else {
			for (int y = 0; y < f.height; y++)
				order.push_back(y);
		}
		for (int y : order) {
			// EGifPutLine takes a writable row, so it gets a copy and the spec stays unchanged.
			// indices must hold width * height entries.
			std::vector<GifPixelType> row(f.indices.begin() + y * f.width,
						      f.indices.begin() + (y + 1) * f.width);
			check(EGifPutLine(file, row.data(), f.width), "line");
		}
	}
	GifFreeMapObject(map);
	// Closing writes the GIF trailer through write_bytes, so out is complete after this call.
	check(EGifCloseFile(file, &err), "close");
	return out;
}

GifFrame solid(int left, int top, int width, int height, uint8_t index, int delay, int disposal)
{
	GifFrame f;
	f.left = left;
	f.top = top;
	f.width = width;
	f.height = height;
	// Widening width first makes the product a size_t instead of an int.
	f.indices.assign(static_cast<size_t>(width) * height, index);
	f.delay = delay;
	f.disposal = disposal;
	return f;
}

} // namespace fixtures
