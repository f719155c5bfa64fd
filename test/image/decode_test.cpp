/* Still-picture decoding through FFmpeg: formats, colour orders, alpha modes, failures. */
#include "graphics/image-file.h"
#include "image/fixtures.h"
#include "log-capture.h"
#include "util/bmem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int W = 5; /* odd width: decoders pad rows, so packing is exercised */
constexpr int H = 3;

/* RGBA test pattern with a fully transparent pixel, opaque pixels and a half-transparent
 * white pixel at (4, 2). */
std::vector<uint8_t> pattern()
{
	// Alphas by row, so pixel (x, y) is entry y * 5 + x. The last entry, 42, never reaches a test,
	// because the white pixel written below replaces it with 128.
	static const uint8_t alphas[W * H] = {0, 255, 128, 1, 64, 200, 255, 17, 99, 255, 3, 250, 180, 255, 42};
	std::vector<uint8_t> p(W * H * 4);
	for (int y = 0; y < H; y++) {
		for (int x = 0; x < W; x++) {
			uint8_t *px = &p[(y * W + x) * 4];
			// The factors keep each value within a byte: red and green reach 240, blue goes down
			// to 55. Red and blue differ in every pixel, so exchanged channels cannot pass
			// unnoticed. Pixel (1, 2), for example, is 60, 240, 205.
			px[0] = static_cast<uint8_t>(x * 60);
			px[1] = static_cast<uint8_t>(y * 120);
			px[2] = static_cast<uint8_t>(255 - x * 50);
			px[3] = alphas[y * W + x];
		}
	}
	uint8_t *white = &p[(2 * W + 4) * 4];
	white[0] = white[1] = white[2] = 255;
	white[3] = 128;
	return p;
}

/* The pattern widened to 16 bits per channel (v * 257), big-endian. */
std::vector<uint8_t> pattern16()
{
	std::vector<uint8_t> p8 = pattern(), p16;
	for (uint8_t v : p8) {
		// v * 257 has v in both of its bytes: 0x80 becomes 0x8080. Taking the high byte gives v
		// back exactly, so the 16-bit file can be compared with the 8-bit pattern without a
		// tolerance.
		p16.push_back(v);
		p16.push_back(v);
	}
	return p16;
}

/* Makes one of the pattern files by name. */
std::string make_pattern_file(const std::string &name, const std::vector<std::string> &args)
{
	// The input layout is chosen by the file name alone, so a 16-bit case must have "rgba64be" in
	// its name.
	if (name.find("rgba64be") != std::string::npos)
		return fixtures::make_from_raw(name, W, H, "rgba64be", pattern16(), args);
	return fixtures::make_from_rgba(name, W, H, pattern(), args);
}

// Owns the decoded buffer and frees it with bfree. Use one object for one decode: a second decode
// into it would lose the first buffer, and a copy would free the same one twice. A failed decode
// leaves data null.
struct Decoded {
	uint8_t *data = nullptr;
	gs_color_format format = GS_UNKNOWN;
	uint32_t cx = 0, cy = 0;
	~Decoded() { bfree(data); }
	/* Pixel i's channel c in R, G, B, A order, whatever the buffer's order. */
	uint8_t rgba(size_t i, int c) const
	{
		// Maps a channel to its byte: red is byte 2 in BGRA. Every format other than GS_RGBA is
		// read in this order, which also fits GS_BGRX.
		static const int bgra_map[4] = {2, 1, 0, 3};
		int k = format == GS_RGBA ? c : bgra_map[c];
		return data[i * 4 + k];
	}
};

void decode(Decoded &d, const std::string &path, gs_image_alpha_mode mode = GS_IMAGE_ALPHA_STRAIGHT)
{
	// The pixels are returned, while format and size are written through the pointers; rgba()
	// relies on that format.
	d.data = gs_create_texture_file_data2(path.c_str(), mode, &d.format, &d.cx, &d.cy);
}

/* Premultiplication as the image formats define it, computed independently here. */
uint8_t premultiplied(uint8_t cb, uint8_t ab, gs_image_alpha_mode mode)
{
	float c = cb / 255.0f, a = ab / 255.0f;
	if (mode == GS_IMAGE_ALPHA_PREMULTIPLY) {
		c *= a;
	} else if (mode == GS_IMAGE_ALPHA_PREMULTIPLY_SRGB) {
		// The sRGB mode decodes the colour to linear light, multiplies it by alpha and encodes it
		// again. White with alpha 128 gives 188 this way, but 128 with the plain multiplication.
		float l = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
		l *= a;
		c = l <= 0.0031308f ? 12.92f * l : 1.055f * std::pow(l, 0.41666666f) - 0.055f;
	}
	// Adding 0.5 before the cut rounds to the nearest byte. In straight mode neither branch ran,
	// so the colour comes back unchanged.
	return static_cast<uint8_t>(c * 255.0f + 0.5f);
}

// When has_alpha is false, a GS_BGRA result must be opaque everywhere. The tolerance is the
// largest difference allowed in any compared channel, in steps of 0 to 255.
struct FormatCase {
	const char *name;
	std::vector<std::string> args;
	gs_color_format format;
	bool has_alpha;
	bool lossless;  /* compare with the pattern itself, else with ffmpeg's own decoding */
	int tolerance;
};

TEST(ImageDecodeTest, FormatsGiveTheirColourOrder)
{
	// Only the RGBA sources keep that order, 16-bit ones included; RGB without alpha and the YUV
	// formats come out as BGRA. The GIF is marked as not lossless because its palette may change
	// colours when the file is made, yet decoding it must match ffmpeg exactly.
	const FormatCase cases[] = {
		{"rgba.png", {"-pix_fmt", "rgba"}, GS_RGBA, true, true, 0},
		{"rgb24.png", {"-pix_fmt", "rgb24"}, GS_BGRA, false, true, 0},
		{"rgba64be.png", {"-pix_fmt", "rgba64be"}, GS_RGBA, true, true, 0},
		{"bgra.bmp", {"-pix_fmt", "bgra"}, GS_BGRA, true, true, 0},
		{"bgr24.bmp", {"-pix_fmt", "bgr24"}, GS_BGRA, false, true, 0},
		{"bgr0.nut", {"-pix_fmt", "bgr0", "-c:v", "rawvideo"}, GS_BGRX, false, true, 0},
		{"single.gif", {}, GS_BGRA, true, false, 0},
		{"yuv.jpg", {"-pix_fmt", "yuvj420p"}, GS_BGRA, false, false, 12},
		{"lossy.webp", {"-c:v", "libwebp", "-pix_fmt", "yuva420p"}, GS_BGRA, true, false, 12},
		{"yuv420.nut", {"-pix_fmt", "yuv420p", "-c:v", "rawvideo"}, GS_BGRA, false, false, 12},
	};
	const std::vector<uint8_t> source = pattern();
	for (const FormatCase &c : cases) {
		SCOPED_TRACE(c.name);
		std::string path = make_pattern_file(c.name, c.args);
		ASSERT_FALSE(path.empty()) << "ffmpeg could not make " << c.name;
		// A lossy file no longer holds the pattern, so ffmpeg's own decoding of that file is the
		// reference.
		std::vector<uint8_t> expected = c.lossless ? source : fixtures::ffmpeg_rgba(path);
		// Both are 5 * 3 * 4 = 60 bytes; the loop indexes the expected pixels without checking
		// again.
		ASSERT_EQ(expected.size(), source.size());

		Decoded d;
		decode(d, path);
		ASSERT_NE(d.data, nullptr);
		EXPECT_EQ(d.format, c.format);
		EXPECT_EQ(d.cx, static_cast<uint32_t>(W));
		EXPECT_EQ(d.cy, static_cast<uint32_t>(H));
		// One maximum covers all compared channels, so a bad picture gives one failure instead of
		// one for each pixel.
		int worst = 0;
		for (size_t i = 0; i < static_cast<size_t>(W * H); i++) {
			for (int ch = 0; ch < 3; ch++)
				worst = std::max(worst, std::abs(d.rgba(i, ch) - expected[i * 4 + ch]));
			if (c.has_alpha) {
				worst = std::max(worst, std::abs(d.rgba(i, 3) - expected[i * 4 + 3]));
			} else if (c.format == GS_BGRA) {
				// GS_BGRX is left out here, since its fourth byte carries no alpha.
				EXPECT_EQ(d.rgba(i, 3), 255) << "pixel " << i;
			}
		}
		EXPECT_LE(worst, c.tolerance);
	}
}

TEST(ImageDecodeTest, AlphaModesPremultiplyColourOnly)
{
	const std::vector<uint8_t> source = pattern();
	for (const char *name : {"rgba.png", "rgba64be.png", "bgra.bmp"}) {
		SCOPED_TRACE(name);
		const std::vector<std::string> args =
			std::string(name) == "rgba.png"       ? std::vector<std::string>{"-pix_fmt", "rgba"}
			: std::string(name) == "bgra.bmp"     ? std::vector<std::string>{"-pix_fmt", "bgra"}
							      : std::vector<std::string>{"-pix_fmt", "rgba64be"};
		std::string path = make_pattern_file(name, args);
		ASSERT_FALSE(path.empty());

		Decoded straight, linear, plain;
		decode(straight, path, GS_IMAGE_ALPHA_STRAIGHT);
		decode(linear, path, GS_IMAGE_ALPHA_PREMULTIPLY_SRGB);
		decode(plain, path, GS_IMAGE_ALPHA_PREMULTIPLY);
		// A fatal check, because rgba() reads through these pointers.
		ASSERT_TRUE(straight.data && linear.data && plain.data);
		EXPECT_EQ(linear.format, straight.format);
		EXPECT_EQ(plain.format, straight.format);

		for (size_t i = 0; i < static_cast<size_t>(W * H); i++) {
			const uint8_t a = source[i * 4 + 3];
			EXPECT_EQ(plain.rgba(i, 3), a);
			EXPECT_EQ(linear.rgba(i, 3), a);
			for (int ch = 0; ch < 3; ch++) {
				const uint8_t c = source[i * 4 + ch];
				EXPECT_EQ(straight.rgba(i, ch), c);
				// A distance of 0 asks for the very same byte, so the decoder has to round as
				// premultiplied() does.
				EXPECT_NEAR(plain.rgba(i, ch), premultiplied(c, a, GS_IMAGE_ALPHA_PREMULTIPLY), 0)
					<< "pixel " << i << " channel " << ch;
				EXPECT_NEAR(linear.rgba(i, ch),
					    premultiplied(c, a, GS_IMAGE_ALPHA_PREMULTIPLY_SRGB), 0)
					<< "pixel " << i << " channel " << ch;
				// Linear light never gives the darker result. The two are equal at alpha 0 and at
				// 255.
				EXPECT_GE(linear.rgba(i, ch), plain.rgba(i, ch));
			}
		}
		/* Fully transparent pixel: all zero once premultiplied. */
		for (int ch = 0; ch < 4; ch++)
			EXPECT_EQ(plain.rgba(0, ch), 0);
		/* Half-transparent white keeps more light when multiplied in linear light. */
		const size_t white = 2 * W + 4;
		EXPECT_EQ(plain.rgba(white, 0), 128);
		// For this pixel it is 188 against 128.
		EXPECT_GT(linear.rgba(white, 0), plain.rgba(white, 0));
	}
}

TEST(ImageDecodeTest, FailuresReturnNullAndLeaveOutputs)
{
	std::string not_media = fixtures::write("not-media.png", std::vector<uint8_t>(300, 'x'));
	struct Case {
		std::string path;
		std::string message_prefix; /* "" when nothing may be logged */
	} cases[] = {
		{"", ""},
		{fixtures::dir() + "/missing.png", "Failed to open file '" + fixtures::dir() + "/missing.png': "},
		{not_media, "'" + not_media + "'"}, /* refused by one of the open or decode steps */
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		// A new capture for each case, so that the line count below covers this file only.
		LogCapture log;
		// Values that a decode of these files would not produce, so any write to the outputs
		// shows.
		gs_color_format format = GS_R8;
		uint32_t cx = 7, cy = 9;
		EXPECT_EQ(gs_create_texture_file_data(c.path.c_str(), &format, &cx, &cy), nullptr);
		EXPECT_EQ(format, GS_R8);
		EXPECT_EQ(cx, 7u);
		EXPECT_EQ(cy, 9u);
		if (c.message_prefix.empty()) {
			EXPECT_TRUE(log.lines().empty()) << log.dump();
		} else {
			ASSERT_EQ(log.lines().size(), 1u) << log.dump();
			EXPECT_EQ(log.lines()[0].first, LOG_WARNING);
			// The missing file's message starts with the expected text. The file that is not media
			// may be refused at different steps, so its quoted path may stand anywhere in the
			// line.
			EXPECT_TRUE(log.has_prefix(c.message_prefix) ||
				    log.lines()[0].second.find(c.message_prefix) !=
					std::string::npos)
			    << log.dump();
		}
	}
	// Left unset on purpose, as only the null result is checked here.
	gs_color_format format;
	uint32_t cx, cy;
	EXPECT_EQ(gs_create_texture_file_data(nullptr, &format, &cx, &cy), nullptr);
}

/* The first packet of this file carries no picture (its key frame was removed), so the
 * decoder keeps asking for more data: decoding must give up, not spin. */
TEST(ImageDecodeTest, PacketThatNeverYieldsAFrameFailsInBoundedTime)
{
	std::string path = fixtures::make("no-keyframe.mkv",
					  {"-f", "lavfi", "-i", "testsrc=size=64x64", "-frames:v", "3",
					   "-c:v", "libx264", "-bsf:v", "filter_units=remove_types=5"});
	ASSERT_FALSE(path.empty());
	LogCapture log;
	gs_color_format format;
	uint32_t cx, cy;
	EXPECT_EQ(gs_create_texture_file_data(path.c_str(), &format, &cx, &cy), nullptr);
	// The message shows that the file was opened and that it was the decoding that gave up; an
	// earlier failure would also return null.
	EXPECT_TRUE(log.has_prefix("Failed to decode frame for '" + path + "': ")) << log.dump();
}

TEST(ImageDecodeTest, PicturesPastTheSizeCapAreRefused)
{
	// The limit itself is accepted and one more is refused, for each side separately. The other
	// side is 1, which keeps the pixel count small, so only the limit on a side can decide.
	struct Case {
		int cx, cy;
		bool accepted;
	} cases[] = {
		{GS_IMAGE_MAX_SIDE, 1, true},
		{GS_IMAGE_MAX_SIDE + 1, 1, false},
		{1, GS_IMAGE_MAX_SIDE + 1, false},
	};
	for (const Case &c : cases) {
		const std::string size = std::to_string(c.cx) + "x" + std::to_string(c.cy);
		SCOPED_TRACE(size);
		// The size is part of the file name, so the cases do not overwrite each other's files.
		// Widening the first factor keeps the whole product in size_t.
		std::string path = fixtures::make_from_raw("size-" + size + ".png", c.cx, c.cy, "rgba",
							   std::vector<uint8_t>(size_t(c.cx) * c.cy * 4, 0x80),
							   {"-pix_fmt", "rgba"});
		ASSERT_FALSE(path.empty());
		LogCapture log;
		Decoded d;
		decode(d, path);
		EXPECT_EQ(d.data != nullptr, c.accepted);
		if (!c.accepted) {
			EXPECT_TRUE(
			    log.has(LOG_WARNING,
				    "Image '" + path + "' has an unsupported size (" + size + ")"))
			    << log.dump();
		}
	}
}

/* A small PNG whose header claims 16384 x 16384: the sides pass, the pixel count does not,
 * and nothing may be sized from the claim. */
TEST(ImageDecodeTest, HeaderClaimingTooManyPixelsIsRefused)
{
	std::string small = fixtures::make_from_rgba("two.png", 2, 2, std::vector<uint8_t>(16, 0x40),
						     {"-pix_fmt", "rgba"});
	ASSERT_FALSE(small.empty());
	FILE *f = fopen(small.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	std::vector<uint8_t> bytes(4096);
	// Cuts the buffer to what was read; the whole file has to fit in the 4096 bytes.
	bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
	fclose(f);
	ASSERT_GT(bytes.size(), 24u);
	/* IHDR width and height, big-endian, right after the signature and chunk header. */
	const uint8_t side[4] = {0x00, 0x00, 0x40, 0x00};
	// Width is at bytes 16 to 19 and height at 20 to 23, after 8 bytes of signature, 4 of length
	// and 4 of type. 0x00004000 is 16384, which makes 268435456 pixels, or 1 GiB at 4 bytes each.
	std::copy(side, side + 4, bytes.begin() + 16);
	std::copy(side, side + 4, bytes.begin() + 20);
	std::string path = fixtures::write("claims-huge.png", bytes);

	LogCapture log;
	Decoded d;
	decode(d, path);
	EXPECT_EQ(d.data, nullptr);
	// One warning that names the file is enough; its wording is left open.
	ASSERT_EQ(log.lines().size(), 1u) << log.dump();
	EXPECT_EQ(log.lines()[0].first, LOG_WARNING);
	EXPECT_NE(log.lines()[0].second.find(path), std::string::npos) << log.dump();
}

TEST(ImageDecodeTest, TextureFromFileOutsideAContextFreesThePixels)
{
	std::string path = fixtures::make_from_rgba("rgba.png", W, H, pattern(), {"-pix_fmt", "rgba"});
	// The pixels are decoded before the texture is created, so a creation that fails has to
	// release them. An unchanged number of allocations shows that it did.
	long before = bnum_allocs();
	LogCapture log;
	EXPECT_EQ(gs_texture_create_from_file(path.c_str()), nullptr);
	EXPECT_EQ(bnum_allocs(), before);
	// Proves that decoding succeeded and creation was tried. Had the file failed to load, the
	// count above would match without testing anything.
	EXPECT_TRUE(log.has(LOG_DEBUG, "gs_texture_create: called while not in a graphics context"))
	    << log.dump();

	LogCapture quiet;
	EXPECT_EQ(gs_texture_create_from_file((fixtures::dir() + "/missing.png").c_str()), nullptr);
	EXPECT_TRUE(quiet.has_prefix("Failed to open file")) << quiet.dump();
}

} // namespace
