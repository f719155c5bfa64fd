/* Image file records: loading paths, memory figures, animation state, failure messages.
 * Everything here runs without a graphics device. */
#include "graphics/image-file.h"
#include "image/fixtures.h"
#include "fifo-guard.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Colours use the 0xRRGGBB layout of GifSpec::palette, so they can go straight into a palette or
// be shifted apart for pixel checks.
enum : uint32_t { RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF };

// Returns 0 when the file cannot be examined.
uint64_t file_size(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

/* 4x4 GIF: each frame paints pixel (k, 0) with colour k + 1 (palette: transparent black,
 * red, green, blue), on a canvas that starts transparent. */
std::string marker_gif(const std::string &name, const std::vector<int> &delays, int loop_count)
{
	fixtures::GifSpec s;
	s.width = 4;
	s.height = 4;
	s.palette = {0x000000, RED, GREEN, BLUE};
	s.loop_count = loop_count;
	// The column wraps after four frames and the colour after three, so frame 3 paints column 3
	// red again. Disposal 1 keeps earlier markers, which lets a test read from the canvas which
	// frames were composed.
	for (size_t k = 0; k < delays.size(); k++)
		s.frames.push_back(fixtures::solid(static_cast<int>(k % 4), 0, 1, 1,
						   static_cast<uint8_t>(k % 3 + 1), delays[k], 1));
	return fixtures::write(name, fixtures::encode_gif(s));
}

// Ten frames at 20 per second, so each has a delay of 5 hundredths; the test pattern gives content
// that ffmpeg can decode for comparison.
std::string anim10()
{
	return fixtures::make("anim10.gif", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=20",
					     "-frames:v", "10", "-loop", "3"});
}

// Frees the record when a test leaves early through an ASSERT. A test may also free it by hand, so
// gs_image_file_free has to accept a record it has already emptied.
struct Image2 {
	gs_image_file2_t rec{};
	~Image2() { gs_image_file_free(&rec.image); }
	gs_image_file_t &img() { return rec.image; }
};

// The same guard for the third generation, where the base record sits two levels down.
struct Image3 {
	gs_image_file3_t rec{};
	~Image3() { gs_image_file_free(&rec.image2.image); }
	gs_image_file_t &img() { return rec.image2.image; }
};

// Tick times are in nanoseconds; this is one millisecond.
constexpr uint64_t MS = 1000000;

TEST(ImageFileTest, StillPictureAndItsMemory)
{
	std::string path = fixtures::make("still.png", {"-f", "lavfi", "-i", "testsrc=size=40x30",
						       "-frames:v", "1", "-pix_fmt", "rgba"});
	ASSERT_FALSE(path.empty());
	Image2 image;
	image.rec.mem_usage = 1000; /* loading adds, never resets */
	gs_image_file2_init(&image.rec, path.c_str());
	gs_image_file_t &img = image.img();
	EXPECT_TRUE(img.loaded);
	EXPECT_FALSE(img.is_animated_gif);
	EXPECT_FALSE(img.frame_updated);
	EXPECT_EQ(img.format, GS_RGBA);
	EXPECT_EQ(img.cx, 40u);
	EXPECT_EQ(img.cy, 30u);
	EXPECT_NE(img.texture_data, nullptr);
	EXPECT_EQ(img.texture, nullptr);
	// The picture takes 40 * 30 * 4 = 4800 bytes on top of the 1000 set beforehand, giving 5800.
	EXPECT_EQ(image.rec.mem_usage, 1000u + 40 * 30 * 4);
	EXPECT_FALSE(gs_image_file2_tick(&image.rec, 500 * MS));

	// The guard's destructor frees the same record again when the test ends.
	gs_image_file_free(&img);
	EXPECT_FALSE(img.loaded);
	EXPECT_EQ(img.texture_data, nullptr);
	EXPECT_EQ(img.cx, 0u);
}

TEST(ImageFileTest, AnimatedGifLoadsFrameByFrame)
{
	std::string path = anim10();
	ASSERT_FALSE(path.empty());
	Image2 image;
	gs_image_file2_init(&image.rec, path.c_str());
	gs_image_file_t &img = image.img();
	ASSERT_TRUE(img.loaded);
	EXPECT_TRUE(img.is_animated_gif);
	EXPECT_EQ(img.format, GS_RGBA);
	EXPECT_EQ(img.cx, 64u);
	EXPECT_EQ(img.cy, 48u);
	EXPECT_EQ(img.gif.frame_count, 10u);
	EXPECT_EQ(img.gif.loop_count, 3);
	for (uint32_t i = 0; i < 10; i++)
		EXPECT_EQ(img.gif.frames[i].frame_delay, 5u);
	// Animated pictures keep their pixels in the gif state and the frame cache, so the
	// still-picture buffer stays null.
	EXPECT_EQ(img.texture_data, nullptr);
	for (int i = 0; i < 10; i++)
		EXPECT_EQ(img.animation_frame_cache[i], nullptr) << "frames are cached when shown";

	const uint64_t frame = 64 * 48 * 4;
	// The figure covers the table of ten cache pointers, room for ten frames of 12288 bytes, the
	// file's own bytes and one more frame for the composed canvas. The cache room is counted in
	// full although no frame has been cached yet.
	const uint64_t expected = 10 * sizeof(uint8_t *) + 10 * frame + file_size(path) + frame;
	EXPECT_EQ(image.rec.mem_usage, expected);

	/* Frame 0 matches ffmpeg's decoding of the same file. */
	std::vector<uint8_t> reference = fixtures::ffmpeg_rgba(path);
	ASSERT_EQ(reference.size(), frame);
	const uint8_t *pixels = static_cast<const uint8_t *>(img.gif.frame_image);
	EXPECT_TRUE(std::equal(reference.begin(), reference.end(), pixels));
}

TEST(ImageFileTest, UppercaseGifTakesTheGifLoader)
{
	// marker_gif writes a real three-frame GIF, so is_animated_gif would stay false if the
	// extension were matched by case and the file went down the still-picture path.
	std::string upper = marker_gif("MARKER.GIF", {10, 10, 10}, 0);
	Image2 image;
	gs_image_file2_init(&image.rec, upper.c_str());
	EXPECT_TRUE(image.img().loaded);
	EXPECT_TRUE(image.img().is_animated_gif);
}

TEST(ImageFileTest, SingleFrameGifIsAStillPicture)
{
	std::string path = marker_gif("single.gif", {10}, 0);
	Image2 image;
	gs_image_file2_init(&image.rec, path.c_str());
	gs_image_file_t &img = image.img();
	ASSERT_TRUE(img.loaded);
	EXPECT_FALSE(img.is_animated_gif);
	// The format tells the two paths apart: an animated GIF reports GS_RGBA, while this one
	// reports GS_BGRA. The gif fields are null and memory is just the 64 bytes of a 4x4 picture.
	EXPECT_EQ(img.format, GS_BGRA);
	EXPECT_EQ(img.gif.frames, nullptr);
	EXPECT_EQ(img.gif_data, nullptr);
	EXPECT_EQ(image.rec.mem_usage, 4u * 4 * 4);
	EXPECT_FALSE(gs_image_file2_tick(&image.rec, 1000 * MS));
}

/* GIF loader refusals: logged once, record left empty, no FFmpeg attempt afterwards. */
TEST(ImageFileTest, GifRefusals)
{
	// The width is one above 4096, a size that the next case gets past the dimension check with.
	// Two frames are used because a single-frame GIF is treated as a still picture.
	fixtures::GifSpec wide;
	wide.width = 4097;
	wide.height = 1;
	wide.palette = {RED, GREEN};
	wide.frames = {fixtures::solid(0, 0, 1, 1, 0), fixtures::solid(0, 0, 1, 1, 1)};
	const std::string wide_path = fixtures::write("wide.gif", fixtures::encode_gif(wide));

	/* 4096 x 4096 x 33 frames x 4 bytes does not fit a signed 32-bit size. */
	fixtures::GifSpec big = wide;
	big.width = 4096;
	big.height = 4096;
	// One canvas is 4096 * 4096 * 4 = 67108864 bytes, and 33 of them make 2214592512, above the
	// signed limit of 2147483647. The frames themselves are 1x1, so the file stays small.
	big.frames.assign(33, fixtures::solid(0, 0, 1, 1, 1));
	const std::string big_path = fixtures::write("overflow.gif", fixtures::encode_gif(big));

	const std::string missing = fixtures::dir() + "/missing.gif";
	// The signature is valid but the data stops one byte into the screen descriptor.
	const std::string corrupt = fixtures::write("corrupt.gif", {'G', 'I', 'F', '8', '9', 'a', 1});
	const std::string folder = fixtures::dir() + "/folder.gif";
	// The folder may remain from an earlier run; mkdir then fails and the path still names a
	// folder, so the result is not checked.
	mkdir(folder.c_str(), 0755);

	struct Case {
		std::string path;
		std::string message;
	} cases[] = {
		{wide_path, "init_animated_gif: Bad texture dimensions (4097x1) in '" + wide_path + "'"},
		{big_path, "init_animated_gif: Gif '" + big_path + "' overflowed maximum pointer size"},
		{missing, "init_animated_gif: Failed to open file '" + missing + "'"},
		// A folder does not open as a file, as on the design's platform.
		{folder, "init_animated_gif: Failed to open file '" + folder + "'"},
		{corrupt, "init_animated_gif: Failed to initialize gif '" + corrupt +
				  "', possible file corruption"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		LogCapture log;
		Image2 image;
		// A non-zero start value shows that a refused file adds nothing to the count and does not
		// reset it either.
		image.rec.mem_usage = 7;
		gs_image_file2_init(&image.rec, c.path.c_str());
		EXPECT_FALSE(image.img().loaded);
		EXPECT_EQ(image.img().gif.frames, nullptr);
		EXPECT_EQ(image.img().gif_data, nullptr);
		EXPECT_EQ(image.rec.mem_usage, 7u);
		// Exactly one line also rules out a second loader trying the file and logging its own
		// failure. The assertion stops the test before the message check if the count is off.
		ASSERT_EQ(log.lines().size(), 1u) << log.dump();
		EXPECT_TRUE(log.has(LOG_WARNING, c.message)) << log.dump();
	}
}

TEST(ImageFileTest, MissingStillPictureIsReportedByTheLoader)
{
	const std::string missing = fixtures::dir() + "/missing.png";
	LogCapture log;
	// The record starts uninitialised, so init itself must set loaded to false even when the file
	// cannot be read.
	gs_image_file_t img;
	gs_image_file_init(&img, missing.c_str());
	EXPECT_FALSE(img.loaded);
	EXPECT_TRUE(log.has(LOG_WARNING,
			    "gs_image_file_init_internal: Failed to load file '" + missing + "'"))
	    << log.dump();

	// A second capture starts empty, so the message from the missing file above does not count
	// against the null path, which must fail silently.
	LogCapture quiet;
	gs_image_file_init(&img, nullptr);
	EXPECT_FALSE(img.loaded);
	EXPECT_TRUE(quiet.lines().empty());
	// These calls pass a null record and have no result to compare; they must return without
	// touching it.
	gs_image_file_init(nullptr, missing.c_str());
	gs_image_file_free(nullptr);
	EXPECT_FALSE(gs_image_file_tick(nullptr, 1));
}

TEST(ImageFileTest, FrameDurationsFromDelays)
{
	/* delay 0 shows for 100 ms, delay 5 for 50 ms */
	std::string path = marker_gif("delays.gif", {0, 5, 10}, 0);
	Image2 image;
	gs_image_file2_init(&image.rec, path.c_str());
	ASSERT_TRUE(image.img().loaded);
	struct Step {
		uint64_t elapsed;
		bool changed;
		int frame;
	} steps[] = {
		{100 * MS, false, 0}, {1, true, 1},         /* frame 0: 100 ms */
		{50 * MS - 1, false, 1}, {1, true, 2},      /* frame 1: 50 ms */
		{100 * MS - 1, false, 2}, {1, true, 0},     /* frame 2: 100 ms, then around */
	};
	// The steps share one record, so time carries over. A frame changes when its time is exceeded,
	// not when it is reached: exactly 100 ms stays on frame 0, and one more nanosecond moves to
	// frame 1 with 1 ns already spent. That is why the next step is 50 ms less 1 ns.
	for (const Step &s : steps) {
		EXPECT_EQ(gs_image_file2_tick(&image.rec, s.elapsed), s.changed);
		EXPECT_EQ(image.img().cur_frame, s.frame);
	}
}

TEST(ImageFileTest, LoopLimitEndsOnTheLastFrame)
{
	// A pass lasts 300 ms, so two loops end at 600 ms and 700 ms lies beyond the limit. One large
	// tick and seven small ones must reach the same state.
	std::string path = marker_gif("loop2.gif", {10, 10, 10}, 2);
	for (bool one_call : {false, true}) {
		SCOPED_TRACE(one_call ? "one tick of 700 ms" : "seven ticks of 100 ms");
		Image2 image;
		gs_image_file2_init(&image.rec, path.c_str());
		ASSERT_TRUE(image.img().loaded);
		if (one_call) {
			EXPECT_TRUE(gs_image_file2_tick(&image.rec, 700 * MS));
		} else {
			// The results are not checked here because some ticks change nothing: the first one
			// lands exactly on the end of frame 0.
			for (int i = 0; i < 7; i++)
				gs_image_file2_tick(&image.rec, 100 * MS);
		}
		EXPECT_EQ(image.img().cur_frame, 2);
		EXPECT_EQ(image.img().cur_loop, 2);
		// Once the limit is reached, further time of whatever length changes neither the frame nor
		// the result.
		EXPECT_FALSE(gs_image_file2_tick(&image.rec, 100 * MS));
		EXPECT_FALSE(gs_image_file2_tick(&image.rec, 10000 * MS));
		EXPECT_EQ(image.img().cur_frame, 2);
	}
}

TEST(ImageFileTest, LargeLoopCountsAndZeroLoopForever)
{
	// A stored count of 65535 is expected to behave like 0, which means no limit.
	for (int loops : {0, 65535}) {
		SCOPED_TRACE(loops);
		std::string path = marker_gif("forever" + std::to_string(loops) + ".gif", {10, 10, 10}, loops);
		Image2 image;
		gs_image_file2_init(&image.rec, path.c_str());
		ASSERT_TRUE(image.img().loaded);
		/* A long pause lands where the frame-by-frame walk would: 100 passes + 150 ms. */
		EXPECT_TRUE(gs_image_file2_tick(&image.rec, 30000 * MS + 150 * MS));
		// 30000 ms is 100 passes of 300 ms. The remaining 150 ms uses up frame 0 and leaves 50 ms
		// spent in frame 1.
		EXPECT_EQ(image.img().cur_frame, 1);
		EXPECT_EQ(image.img().cur_time, 50 * MS);
		// Starting 50 ms into a frame, each 100 ms tick crosses exactly one frame boundary, so it
		// must report a change. The thirty ticks make ten more passes.
		for (int i = 0; i < 30; i++)
			EXPECT_TRUE(gs_image_file2_tick(&image.rec, 100 * MS));
		// Loops are not counted when there is no limit, so the counter stays at 0.
		EXPECT_EQ(image.img().cur_loop, 0);
	}
}

TEST(ImageFileTest, LoopLimitHoldsAcrossALongPause)
{
	/* 5 loops allowed; a pause of 1000 passes must not run past the limit. */
	std::string path = marker_gif("loop5.gif", {10, 10, 10}, 5);
	Image2 image;
	gs_image_file2_init(&image.rec, path.c_str());
	ASSERT_TRUE(image.img().loaded);
	EXPECT_TRUE(gs_image_file2_tick(&image.rec, 150 * MS)); /* frame 1 */
	// 300000 ms is 1000 passes of 300 ms. The tick starts from the middle of frame 1, so the limit
	// must also hold when whole passes are skipped from a position inside a loop.
	EXPECT_TRUE(gs_image_file2_tick(&image.rec, 300000 * MS));
	EXPECT_EQ(image.img().cur_loop, 5);
	EXPECT_EQ(image.img().cur_frame, 2);
	EXPECT_FALSE(gs_image_file2_tick(&image.rec, 1));
}

TEST(ImageFileTest, SkippedFramesAreComposedButOnlyTheShownOneIsCached)
{
	std::string path = marker_gif("skip.gif", {10, 10, 10, 10}, 0);
	Image2 image;
	gs_image_file2_init(&image.rec, path.c_str());
	gs_image_file_t &img = image.img();
	ASSERT_TRUE(img.loaded);
	// With 100 ms per frame, 350 ms passes frames 0 to 2 and stops 50 ms into frame 3.
	EXPECT_TRUE(gs_image_file2_tick(&image.rec, 350 * MS));
	EXPECT_EQ(img.cur_frame, 3);
	EXPECT_EQ(img.last_decoded_frame, 3);
	EXPECT_EQ(img.animation_frame_cache[1], nullptr);
	EXPECT_EQ(img.animation_frame_cache[2], nullptr);
	ASSERT_NE(img.animation_frame_cache[3], nullptr);
	// Cache entries point into one shared block, with frame n at n times the canvas size; frame 3
	// begins at byte 192. Entries 1 and 2 stay null because those frames were composed but not
	// shown.
	EXPECT_EQ(img.animation_frame_cache[3], img.animation_frame_data + 3 * 4 * 4 * 4);

	/* Frame 3 shows every marker painted so far (disposal: keep): red, green, blue, red. */
	const uint8_t *p = img.animation_frame_cache[3];
	const uint32_t expected[4] = {RED, GREEN, BLUE, RED};
	// The markers lie in row 0, so pixel x starts at byte x * 4, in red, green, blue, alpha order.
	for (int x = 0; x < 4; x++) {
		EXPECT_EQ(p[x * 4 + 0], (expected[x] >> 16) & 0xFF) << x;
		EXPECT_EQ(p[x * 4 + 1], (expected[x] >> 8) & 0xFF) << x;
		EXPECT_EQ(p[x * 4 + 2], expected[x] & 0xFF) << x;
		EXPECT_EQ(p[x * 4 + 3], 0xFF) << x;
	}
	/* Untouched pixels stay transparent. */
	EXPECT_EQ(p[4 * 4 * 1 + 3], 0);

	/* Around to frame 0: composed again from the start. */
	EXPECT_TRUE(gs_image_file2_tick(&image.rec, 100 * MS));
	// The 50 ms already spent plus 100 ms passes the end of frame 3. Pixel 1 must be transparent
	// again; if the canvas were not cleared at the wrap, the green marker from frame 1 would still
	// be there.
	EXPECT_EQ(img.cur_frame, 0);
	ASSERT_NE(img.animation_frame_cache[0], nullptr);
	EXPECT_EQ(img.animation_frame_cache[0][4 + 3], 0) << "frame 0 holds only its own marker";
}

TEST(ImageFileTest, Generation3KeepsItsAlphaMode)
{
	// The first pixel is white at alpha 128, the second is coloured but fully transparent.
	std::string path = fixtures::make_from_rgba("half-white.png", 2, 1,
						    {255, 255, 255, 128, 10, 20, 30, 0}, {"-pix_fmt", "rgba"});
	ASSERT_FALSE(path.empty());
	// Expected red value of the white pixel. Straight keeps 255; premultiplying gives 255 * 128 /
	// 255 = 128. The sRGB mode scales in linear light and converts back: 0.502 linear is about
	// 0.737 in sRGB, or 188.
	struct Case {
		gs_image_alpha_mode mode;
		uint8_t white;
	} cases[] = {
		{GS_IMAGE_ALPHA_STRAIGHT, 255},
		{GS_IMAGE_ALPHA_PREMULTIPLY, 128},
		{GS_IMAGE_ALPHA_PREMULTIPLY_SRGB, 188},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.mode);
		Image3 image;
		gs_image_file3_init(&image.rec, path.c_str(), c.mode);
		ASSERT_TRUE(image.img().loaded);
		EXPECT_EQ(image.rec.alpha_mode, c.mode);
		EXPECT_EQ(image.rec.image2.mem_usage, 2u * 4);
		EXPECT_EQ(image.img().texture_data[0], c.white);
		EXPECT_EQ(image.img().texture_data[3], 128);
		// Alpha 0 wipes the colour in both premultiplying modes, while straight alpha leaves the
		// red value of 10 in place.
		EXPECT_EQ(image.img().texture_data[4], c.mode == GS_IMAGE_ALPHA_STRAIGHT ? 10 : 0);
	}

	/* Animated frames go through the same alpha handling when they are shown. */
	std::string gif = marker_gif("alpha3.gif", {10, 10}, 0);
	Image3 anim;
	gs_image_file3_init(&anim.rec, gif.c_str(), GS_IMAGE_ALPHA_PREMULTIPLY);
	ASSERT_TRUE(anim.img().loaded);
	// 150 ms shows frame 1, which puts it in the cache. Its green marker at pixel 1 is opaque, so
	// premultiplying leaves 255, and pixel 2 was not painted, so its alpha stays 0.
	EXPECT_TRUE(gs_image_file3_tick(&anim.rec, 150 * MS));
	ASSERT_NE(anim.img().animation_frame_cache[1], nullptr);
	EXPECT_EQ(anim.img().animation_frame_cache[1][4 + 1], 0xFF);
	EXPECT_EQ(anim.img().animation_frame_cache[1][8 + 3], 0);
}

/* A picture path that names a FIFO is refused at once, with one line naming it, for the
 * decoder's formats and for GIFs alike: loading a scene never waits for a writer. */
TEST(ImageFileTest, FifoIsRefusedWithoutWaiting)
{
	for (const char *name : {"fifo.png", "fifo.gif"}) {
		SCOPED_TRACE(name);
		TestFifo fifo(name);
		ASSERT_FALSE(fifo.path.empty());
		LogCapture log;
		Image2 image;
		// Opening a FIFO for reading normally blocks until a writer appears, so the load runs
		// under a time limit and a hang becomes a test failure.
		EXPECT_TRUE(returns_within(
		    fifo, 5000, [&] { gs_image_file2_init(&image.rec, fifo.path.c_str()); }));
		EXPECT_FALSE(image.img().loaded);
		// Each log line that names the path with this reason adds one. A total of 1 means the
		// refusal was reported, and not repeated by another loader.
		int naming = 0;
		for (const LogCapture::Line &line : log.lines())
			naming += line.second.find(fifo.path + "' is not a regular file") !=
				  std::string::npos;
		EXPECT_EQ(naming, 1) << log.dump();
	}
}

} // namespace
