/* The image source: the picture as drawn on Mesa against ffmpeg's own decoding, failed
 * loads, reloading, unloading while hidden, GIF animation and missing files. */
#include "picture-test.h"

#include "zub-missing-files.h"
#include "zub-source-object.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <utime.h>

namespace
{

// Checks the image source from its settings to the drawn picture, with files that ffmpeg makes or
// that are damaged on purpose. This owner creates a source and releases it at the end of the
// scope, before the fixture stops the core. A load shows in the source's size, 0 x 0 meaning no
// picture, and in the memory of its record. Reloading, unloading and animation happen in ticks, so
// the tests change a file, the clock or the showing count, tick, and only then look. Showing
// counts are raised and lowered by hand, in pairs.
struct Source {
	zub_source_t *source;
	Source(const char *id, zub_data_t *settings)
	    : source(zub_source_create_private(id, "pic", settings))
	{
	}
	~Source() { zub_source_release(source); }
	operator zub_source_t *() const { return source; }
};

std::vector<uint8_t> read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), {}};
}

// Peak signal-to-noise ratio in decibels. Equal inputs would divide by zero, so they give 99. A
// result of 40 allows a mean squared error of 65025 / 10^4 = 6.5, about 2.5 steps per byte. Both
// inputs need the same size and at least one byte, which the caller checks first.
double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
	double sum = 0;
	for (size_t i = 0; i < a.size(); i++) {
		const double d = (double)a[i] - (double)b[i];
		sum += d * d;
	}
	const double mse = sum / (double)a.size();
	return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Level and whole text must match exactly, so a warning with other words or a different path does
// not count.
bool logged(const LogCapture &log, int level, const std::string &text)
{
	for (const auto &line : log.lines())
		if (line.first == level && line.second == text)
			return true;
	return false;
}

using ImageSource = PictureTest;

TEST_F(ImageSource, DrawsFfmpegPngOnMesaWithinFortyDecibels)
{
	ASSERT_TRUE(start_video());
	const std::string png = make_png("pattern.png", 96, 54);
	// ffmpeg decodes the same PNG to bare RGBA bytes without a header: 96 * 54 * 4 = 20736, laid
	// out like the picture read back.
	const std::string raw = ffmpeg({"-i", png, "-f", "rawvideo", "-pix_fmt", "rgba"}, "p.raw");

	Settings settings;
	zub_data_set_string(settings, "file", png.c_str());
	Source image("image_source", settings);
	ASSERT_EQ(zub_source_get_width(image), 96u);
	ASSERT_EQ(zub_source_get_height(image), 54u);

	Picture picture = render(image, 96, 54);
	const std::vector<uint8_t> expected = read_file(raw);
	ASSERT_EQ(picture.rgba.size(), expected.size());
	EXPECT_GE(psnr(picture.rgba, expected), 40.0);
}

/* Half-transparent white over black: alpha premultiplied as stored gives half the
 * stored value; premultiplied in linear light gives half the light. */
TEST_F(ImageSource, LinearAlphaPremultipliesInLinearLight)
{
	ASSERT_TRUE(start_video(8, 8));
	const std::string png = ffmpeg(
	    {"-f", "lavfi", "-i", "color=c=white@0.5:size=8x8,format=rgba", "-frames:v", "1"},
	    "half.png");
	const struct {
		bool linear_alpha;
		int value;
	} cases[] = {{false, 128}, {true, 188}};
	for (const auto &c : cases) {
		Settings settings;
		zub_data_set_string(settings, "file", png.c_str());
		zub_data_set_bool(settings, "linear_alpha", c.linear_alpha);
		Source image("image_source", settings);
		Picture picture = render(image, 8, 8, 0xFF000000);
		ASSERT_EQ(picture.cx, 8u);
		EXPECT_NEAR(picture.at(4, 4)[0], c.value, 2) << c.linear_alpha;
	}
}

/* A picture drawn texel for texel onto an 8-bit target (as a scene item at a whole-pixel
 * position draws it) copies the bytes of an opaque picture as stored; every picture,
 * opaque or not (down to one clear pixel), must show exactly as through linear light. */
TEST_F(ImageSource, TexelForTexelDrawMatchesTheLinearLightPath)
{
	ASSERT_TRUE(start_video(48, 27));
	// The geq filter is told to pass red, green and blue through, so the two cases that use it
	// change alpha alone. One clears only the pixel at (47, 26), which a check for opacity that
	// stopped early would miss; the other ramps from 0 to 47 * 5 = 235 and has no opaque pixel.
	const std::string keep = "r='r(X,Y)':g='g(X,Y)':b='b(X,Y)'";
	const struct {
		const char *name;
		std::string filter;
	} cases[] = {
	    {"opaque.png", "testsrc2=size=48x27"},
	    {"last-pixel-clear.png",
	     "testsrc2=size=48x27,format=rgba,geq=" + keep + ":a='if(eq(X,W-1)*eq(Y,H-1),0,255)'"},
	    {"alpha-ramp.png", "testsrc2=size=48x27,format=rgba,geq=" + keep + ":a='X*5'"},
	};
	for (const auto &c : cases) {
		const std::string png =
		    ffmpeg({"-f", "lavfi", "-i", c.filter, "-frames:v", "1"}, c.name);
		Settings settings;
		zub_data_set_string(settings, "file", png.c_str());
		Source image("image_source", settings);

		const Picture general = render(image, 48, 27, 0xFF806040);
		// The flag is set by hand, as no scene draws the source here. It is the one difference
		// between the two renders, so a differing byte comes from the direct path.
		image.source->texcoords_centered = true;
		const Picture direct = render(image, 48, 27, 0xFF806040);
		image.source->texcoords_centered = false;
		ASSERT_EQ(direct.rgba.size(), 48u * 27u * 4u) << c.name;
		EXPECT_EQ(direct.rgba, general.rgba) << c.name;
	}
}

/* Files that cannot be shown: each leaves a 0 x 0 source that draws nothing, logs the
 * warning naming the file and keeps running. */
TEST_F(ImageSource, MissingOrDamagedFilesShowNothingAndLog)
{
	ASSERT_TRUE(start_video(16, 16));
	const Picture background = render(nullptr, 16, 16, 0xFF102030);
	const std::string good = make_png("good.png", 16, 16);
	std::vector<uint8_t> bytes = read_file(good);
	// A PNG's signature and header chunk take 33 bytes, so the copy cut at 40 still states its
	// size but holds no pixel data. The missing file is never created, while the empty one exists
	// with no bytes.
	const struct {
		const char *name;
		std::vector<uint8_t> content;
		bool create;
	} cases[] = {
	    {"missing.png", {}, false},
	    {"empty.png", {}, true},
	    {"truncated.png", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40), true},
	    {"noise.jpg", std::vector<uint8_t>(300, 0x5a), true},
	    {"broken.gif", {'G', 'I', 'F', '8', '9', 'a', 0x10, 0, 0x10, 0, 0xff}, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const std::string file = path(c.name);
		if (c.create)
			std::ofstream(file, std::ios::binary)
			    .write((const char *)c.content.data(),
				   (std::streamsize)c.content.size());
		// Cleared for each case, so the warning found below belongs to this file.
		log.clear();
		// The path goes into the JSON unescaped, which works because neither the temporary folder
		// nor these names hold quotes or backslashes.
		Source image("image_source", Settings(("{\"file\":\"" + file + "\"}").c_str()));
		ASSERT_NE(image.source, nullptr);
		EXPECT_EQ(zub_source_get_width(image), 0u);
		EXPECT_EQ(zub_source_get_height(image), 0u);
		EXPECT_TRUE(logged(log, LOG_WARNING,
				   "[image_source: 'pic'] failed to load texture '" + file + "'"));
		EXPECT_EQ(render(image, 16, 16, 0xFF102030).rgba, background.rgba);
		tick_source(image, 1.5f);
	}
}

TEST_F(ImageSource, EmptyFileFreesThePictureSilently)
{
	const std::string png = make_png("a.png", 8, 8);
	Source image("image_source", Settings(("{\"file\":\"" + png + "\"}").c_str()));
	ASSERT_EQ(zub_source_get_width(image), 8u);

	log.clear();
	// An empty path means that no picture is wanted. It frees the old one without counting as a
	// failed load, so the log must stay empty at each level.
	zub_source_update(image, Settings("{\"file\":\"\"}"));
	tick_source(image, 0.0f);
	EXPECT_EQ(zub_source_get_width(image), 0u);
	EXPECT_EQ(image_memory(image), 0u);
	EXPECT_EQ(log.lines().size(), 0u);
}

TEST_F(ImageSource, ChangedFileReloadsAfterOneSecondOfShownTicks)
{
	const std::string png = make_png("a.png", 8, 8);
	Source image("image_source", Settings(("{\"file\":\"" + png + "\"}").c_str()));
	zub_source_inc_showing(image);
	tick_source(image, 0.0f);

	make_png("a.png", 12, 10);
	// The explicit time differs from that of the first file even when both were written within the
	// same second, so the change is visible by its time.
	struct utimbuf times = {2000000000, 2000000000};
	ASSERT_EQ(utime(png.c_str(), &times), 0);

	// Shown ticks add up: 0.6 s is too early for a check, 0.6 + 0.5 = 1.1 s is past the second.
	tick_source(image, 0.6f);
	EXPECT_EQ(zub_source_get_width(image), 8u) << "checked before a second went by";
	tick_source(image, 0.5f);
	EXPECT_EQ(zub_source_get_width(image), 12u);
	EXPECT_EQ(zub_source_get_height(image), 10u);
	zub_source_dec_showing(image);
}

TEST_F(ImageSource, MissingFileLoadsOnceItAppears)
{
	const std::string png = path("later.png");
	Source image("image_source", Settings(("{\"file\":\"" + png + "\"}").c_str()));
	zub_source_inc_showing(image);
	tick_source(image, 0.0f);
	ASSERT_EQ(zub_source_get_width(image), 0u);

	make_png("later.png", 6, 4);
	// Exactly one second is enough. No time stamp is set here, since the file going from absent to
	// present is the change.
	tick_source(image, 1.0f);
	EXPECT_EQ(zub_source_get_width(image), 6u);
	zub_source_dec_showing(image);
}

TEST_F(ImageSource, UnloadWhenHiddenHoldsNoMemory)
{
	const std::string png = make_png("a.png", 32, 16);
	Settings settings;
	zub_data_set_string(settings, "file", png.c_str());
	zub_data_set_bool(settings, "unload", true);
	Source image("image_source", settings);
	EXPECT_EQ(image_memory(image), 0u) << "hidden at creation";

	zub_source_inc_showing(image);
	tick_source(image, 0.0f);
	// Four bytes a pixel: 32 * 16 * 4 = 2048. Showing the source and one tick of zero length are
	// enough to load it.
	EXPECT_EQ(image_memory(image), 32u * 16u * 4u);
	EXPECT_EQ(zub_source_get_width(image), 32u);

	zub_source_dec_showing(image);
	tick_source(image, 0.0f);
	EXPECT_EQ(image_memory(image), 0u);
	EXPECT_EQ(zub_source_get_width(image), 0u);

	/* A settings change while hidden only frees. */
	zub_source_update(image, Settings("{\"linear_alpha\":true}"));
	tick_source(image, 0.0f);
	EXPECT_EQ(image_memory(image), 0u);
}

/* Three 100 ms frames of different colours. */
std::string make_gif(PictureTest &t)
{
	// N is the frame number, so the frames are red, green and blue in turn. The rate of 10 gives
	// the 100 ms delays, and -loop 0 repeats without end.
	return t.ffmpeg({"-f", "lavfi", "-i",
			 "color=c=black:size=8x8:rate=10,geq=r='if(eq(N,0),255,0)':"
			 "g='if(eq(N,1),255,0)':b='if(eq(N,2),255,0)'",
			 "-frames:v", "3", "-loop", "0"},
			"anim.gif");
}

TEST_F(ImageSource, AnimatedGifAdvancesByItsDelaysWhileShown)
{
	const std::string gif = make_gif(*this);
	Source image("image_source", Settings(("{\"file\":\"" + gif + "\"}").c_str()));
	ASSERT_EQ(zub_source_get_width(image), 8u);

	/* Not shown: the clock moves, the animation does not. */
	clock_ns += 250000000;
	tick_source(image, 0.25f);
	EXPECT_EQ(image_frame(image), 0);

	zub_source_inc_showing(image);
	tick_source(image, 0.0f);
	// Counted from the first shown tick, the sums are 50, 110, 210, 310, 399 and 401 ms, with
	// frame changes due at each full 100. The last two steps prove that delays run from frame to
	// frame: counted from the late tick at 310, the change would come at 410 instead.
	const struct {
		uint64_t step_ms;
		int frame;
	} steps[] = {{50, 0}, {60, 1}, {100, 2}, {100, 0}, {89, 0}, {2, 1}};
	for (const auto &s : steps) {
		clock_ns += s.step_ms * 1000000;
		tick_source(image, (float)s.step_ms / 1000.0f);
		EXPECT_EQ(image_frame(image), s.frame) << "after +" << s.step_ms << " ms";
	}

	/* Hidden: back to the first frame; shown again it starts there. */
	zub_source_dec_showing(image);
	tick_source(image, 0.0f);
	EXPECT_EQ(image_frame(image), 0);
	// Five seconds are fifty frame delays, which would end on frame 2 if hidden time counted.
	// Staying on frame 0 shows that the animation starts afresh.
	clock_ns += 5000000000ULL;
	zub_source_inc_showing(image);
	tick_source(image, 0.0f);
	EXPECT_EQ(image_frame(image), 0);
	clock_ns += 150000000;
	tick_source(image, 0.15f);
	EXPECT_EQ(image_frame(image), 1);
	zub_source_dec_showing(image);
}

TEST_F(ImageSource, ReportsAndReplacesAMissingFile)
{
	const std::string gone = path("gone.png");
	Source image("image_source", Settings(("{\"file\":\"" + gone + "\"}").c_str()));
	zub_missing_files_t *files = zub_source_get_missing_files(image);
	ASSERT_EQ(zub_missing_files_count(files), 1u);
	zub_missing_file_t *file = zub_missing_files_get_file(files, 0);
	EXPECT_EQ(std::string(zub_missing_file_get_path(file)), gone);

	const std::string found = make_png("found.png", 6, 6);
	// The entry comes from the list, so it is used before the list is destroyed.
	zub_missing_file_issue_callback(file, found.c_str());
	zub_missing_files_destroy(files);
	tick_source(image, 0.0f);
	EXPECT_EQ(zub_source_get_width(image), 6u);

	// The new path must reach the settings as well as the picture, or saving the source would
	// bring back the missing one.
	zub_data_t *settings = zub_source_get_settings(image);
	EXPECT_EQ(std::string(zub_data_get_string(settings, "file")), found);
	zub_data_release(settings);

	files = zub_source_get_missing_files(image);
	EXPECT_EQ(zub_missing_files_count(files), 0u);
	zub_missing_files_destroy(files);
}

} // namespace
