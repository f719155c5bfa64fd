/* The GIF animation layer over giflib: structure, composition, limits. */
#include "image/fixtures.h"

#include <gtest/gtest.h>
#include <nsgif.h>

#include <cstdlib>
#include <cstring>

namespace {

// Builds small GIFs in memory, runs them through nsgif and compares the frame table, the composed
// RGBA pixels and the result codes with expected values. A Gif holds the encoded bytes and the
// animation: init scans the structure, nsgif_decode_frame then composes a frame, and rgba reads
// the canvas, so pixels may be read after a successful decode and not before. The bitmap callbacks
// keep this shared count, which tests compare with a value saved earlier to see allocation and
// release.
int bitmaps_alive = 0;

void *bm_create(int w, int h)
{
	bitmaps_alive++;
	// Four bytes per pixel, multiplied as size_t because the cast comes first. Zeroed memory means
	// a new canvas starts fully transparent.
	return calloc(static_cast<size_t>(w) * h, 4);
}
void bm_destroy(void *b)
{
	bitmaps_alive--;
	free(b);
}
unsigned char *bm_buffer(void *b)
{
	return static_cast<unsigned char *>(b);
}

// Creation, destruction and buffer access are supplied; the other three callbacks are left null.
const nsgif_bitmap_callbacks kCallbacks = {bm_create, bm_destroy, bm_buffer, nullptr, nullptr, nullptr};

// Palette entries are 0xRRGGBB without alpha, while rgba() returns 0xRRGGBBAA, so an opaque RED
// pixel compares equal to 0xFF0000FF.
enum : uint32_t { RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, BLACK = 0x000000 };

// Ties the animation's lifetime to the bytes it was initialised from: the destructor body
// finalises the animation before the members go, so the buffer still exists at that point.
struct Gif {
	std::vector<uint8_t> bytes;
	nsgif_animation anim;
	explicit Gif(std::vector<uint8_t> b) : bytes(std::move(b)) { nsgif_create(&anim, &kCallbacks); }
	~Gif() { nsgif_finalise(&anim); }
	nsgif_result init() { return nsgif_initialise(&anim, bytes.size(), bytes.data()); }
	const uint8_t *pixel(uint32_t x, uint32_t y) const
	{
		// Rows are packed without padding. On a 4-pixel-wide canvas (1,1) starts at byte (1 * 4 +
		// 1) * 4 = 20.
		return static_cast<const uint8_t *>(anim.frame_image) + (y * anim.width + x) * 4;
	}
	uint32_t rgba(uint32_t x, uint32_t y) const
	{
		const uint8_t *p = pixel(x, y);
		return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
	}
};

/* Red 4x4 background, a green 2x2 square at (1,1) with the disposal under test, then a
 * blue pixel at (0,0). */
fixtures::GifSpec three_frames(int disposal)
{
	fixtures::GifSpec s;
	s.width = 4;
	s.height = 4;
	s.palette = {RED, GREEN, BLUE, BLACK};
	s.loop_count = 0;
	s.frames.push_back(fixtures::solid(0, 0, 4, 4, 0, 10, 1));
	// The last two arguments are the delay in hundredths of a second and the disposal method. This
	// square is the one frame whose disposal varies between tests, and its effect shows when frame
	// 2 is composed over it.
	s.frames.push_back(fixtures::solid(1, 1, 2, 2, 1, 20, disposal));
	s.frames.push_back(fixtures::solid(0, 0, 1, 1, 2, 0, 1));
	return s;
}

TEST(NsgifTest, ReadsStructureWithoutDecoding)
{
	Gif g(fixtures::encode_gif(three_frames(1)));
	ASSERT_EQ(g.init(), NSGIF_OK);
	EXPECT_EQ(g.anim.width, 4u);
	EXPECT_EQ(g.anim.height, 4u);
	ASSERT_EQ(g.anim.frame_count, 3u);
	EXPECT_EQ(g.anim.frames[0].frame_delay, 10u);
	EXPECT_EQ(g.anim.frames[1].frame_delay, 20u);
	EXPECT_EQ(g.anim.frames[2].frame_delay, 0u);
	EXPECT_EQ(g.anim.frames[1].left, 1u);
	EXPECT_EQ(g.anim.frames[1].width, 2u);
	EXPECT_EQ(g.anim.loop_count, 0);
	// Scanning must not create a canvas: the image stays null and no frame counts as decoded until
	// nsgif_decode_frame runs.
	EXPECT_EQ(g.anim.frame_image, nullptr);
	EXPECT_EQ(g.anim.decoded_frame, -1);
}

TEST(NsgifTest, LoopCountFromExtensionOrOnceWithout)
{
	// Writing -1 stands for a file without the loop extension, which must read as a single play.
	// Zero is passed through unchanged, and 65535 is the largest value the 16-bit field can hold.
	struct Case {
		int written;
		int expected;
	} cases[] = {{-1, 1}, {0, 0}, {2, 2}, {65535, 65535}};
	for (const Case &c : cases) {
		fixtures::GifSpec s = three_frames(1);
		s.loop_count = c.written;
		Gif g(fixtures::encode_gif(s));
		ASSERT_EQ(g.init(), NSGIF_OK);
		EXPECT_EQ(g.anim.loop_count, c.expected) << "written " << c.written;
	}
}

TEST(NsgifTest, DisposalOfTheFrameBefore)
{
	struct Case {
		int disposal;
		uint32_t square_after; /* pixel (1,1) once frame 2 is shown */
	} cases[] = {
		{0, 0x00FF00FF},               /* unspecified: keep */
		{1, 0x00FF00FF},               /* keep */
		{2, 0x00000000},               /* cleared to transparent */
		{3, 0xFF0000FF},               /* back to the red of frame 0 */
	};
	for (const Case &c : cases) {
		Gif g(fixtures::encode_gif(three_frames(c.disposal)));
		ASSERT_EQ(g.init(), NSGIF_OK);
		EXPECT_EQ(g.anim.frames[1].disposal_method, c.disposal);
		ASSERT_EQ(nsgif_decode_frame(&g.anim, 0), NSGIF_OK);
		EXPECT_EQ(g.rgba(1, 1), 0xFF0000FFu);
		// Disposal is applied on the way to the next frame, so the square is still green here
		// whatever its method.
		ASSERT_EQ(nsgif_decode_frame(&g.anim, 1), NSGIF_OK);
		EXPECT_EQ(g.rgba(1, 1), 0x00FF00FFu);
		EXPECT_EQ(g.rgba(3, 3), 0xFF0000FFu);
		ASSERT_EQ(nsgif_decode_frame(&g.anim, 2), NSGIF_OK);
		EXPECT_EQ(g.rgba(0, 0), 0x0000FFFFu) << "disposal " << c.disposal;
		EXPECT_EQ(g.rgba(1, 1), c.square_after) << "disposal " << c.disposal;
		EXPECT_EQ(g.rgba(2, 2), c.square_after) << "disposal " << c.disposal;
		// This pixel lies outside the square and outside frame 2, so it must stay red under all
		// four methods.
		EXPECT_EQ(g.rgba(3, 0), 0xFF0000FFu);
		EXPECT_EQ(g.anim.decoded_frame, 2);
	}
}

TEST(NsgifTest, AnyOrderGivesTheSameFrames)
{
	// Disposal 3 is the demanding case for random access, since frame 2 depends on the canvas as
	// it was before frame 1.
	Gif g(fixtures::encode_gif(three_frames(3)));
	ASSERT_EQ(g.init(), NSGIF_OK);
	std::vector<std::vector<uint8_t>> sequential;
	for (uint32_t i = 0; i < 3; i++) {
		ASSERT_EQ(nsgif_decode_frame(&g.anim, i), NSGIF_OK);
		const uint8_t *p = g.pixel(0, 0);
		// 64 bytes is the whole canvas, 4 x 4 pixels of 4 bytes. It is copied because later
		// decodes may change the buffer.
		sequential.emplace_back(p, p + 64);
	}
	// The order covers going back, skipping over frame 1, and asking for the same frame twice in a
	// row.
	for (uint32_t i : {2u, 0u, 2u, 1u, 1u, 0u}) {
		ASSERT_EQ(nsgif_decode_frame(&g.anim, i), NSGIF_OK);
		EXPECT_EQ(std::vector<uint8_t>(g.pixel(0, 0), g.pixel(0, 0) + 64), sequential[i]) << i;
	}
	EXPECT_EQ(nsgif_decode_frame(&g.anim, 3), NSGIF_FRAME_NO_FRAME);
}

TEST(NsgifTest, TransparentIndexKeepsWhatIsBelow)
{
	fixtures::GifSpec s = three_frames(1);
	// Index 3 is BLACK in the palette, so a decoder that ignored transparency would paint (0,0)
	// black instead of leaving it red.
	fixtures::GifFrame f = fixtures::solid(0, 0, 4, 1, 3);
	f.indices = {3, 1, 3, 1};
	f.transparent = 3;
	s.frames[1] = f;
	Gif g(fixtures::encode_gif(s));
	ASSERT_EQ(g.init(), NSGIF_OK);
	EXPECT_TRUE(g.anim.frames[1].transparency);
	EXPECT_EQ(g.anim.frames[1].transparency_index, 3);
	// Frame 1 is requested first, so the red seen through its transparent pixels also shows that
	// frame 0 was composed on the way.
	ASSERT_EQ(nsgif_decode_frame(&g.anim, 1), NSGIF_OK);
	EXPECT_EQ(g.rgba(0, 0), 0xFF0000FFu);
	EXPECT_EQ(g.rgba(1, 0), 0x00FF00FFu);
	EXPECT_EQ(g.rgba(2, 0), 0xFF0000FFu);
	EXPECT_EQ(g.rgba(3, 0), 0x00FF00FFu);
}

TEST(NsgifTest, InterlacedRowsLandInPlace)
{
	fixtures::GifSpec s;
	s.width = 3;
	s.height = 11;
	s.palette = {BLACK, RED, GREEN, BLUE};
	// Eleven rows reach all four interlace passes: rows 0 and 8, then 4, then 2, 6 and 10, then
	// the odd rows. If rows stayed in stored order, row 1 would show row 8's black instead of red.
	fixtures::GifFrame f = fixtures::solid(0, 0, 3, 11, 0);
	for (int y = 0; y < 11; y++)
		for (int x = 0; x < 3; x++)
			f.indices[y * 3 + x] = static_cast<uint8_t>(y % 4);
	f.interlaced = true;
	s.frames = {f, fixtures::solid(0, 0, 1, 1, 0)};
	Gif g(fixtures::encode_gif(s));
	ASSERT_EQ(g.init(), NSGIF_OK);
	EXPECT_TRUE(g.anim.frames[0].interlaced);
	ASSERT_EQ(nsgif_decode_frame(&g.anim, 0), NSGIF_OK);
	const uint32_t expected[4] = {0x000000FF, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF};
	for (uint32_t y = 0; y < 11; y++)
		EXPECT_EQ(g.rgba(2, y), expected[y % 4]) << "row " << y;
}

TEST(NsgifTest, FramesOutsideTheScreenAreClipped)
{
	fixtures::GifSpec s = three_frames(2);
	// A 5x5 frame at (3,3) on a 4x4 screen leaves one visible pixel. Its disposal 2 must then
	// clear that same clipped area.
	s.frames[1] = fixtures::solid(3, 3, 5, 5, 1, 0, 2);
	Gif g(fixtures::encode_gif(s));
	ASSERT_EQ(g.init(), NSGIF_OK);
	ASSERT_EQ(nsgif_decode_frame(&g.anim, 1), NSGIF_OK);
	EXPECT_EQ(g.rgba(3, 3), 0x00FF00FFu);
	EXPECT_EQ(g.rgba(2, 3), 0xFF0000FFu);
	ASSERT_EQ(nsgif_decode_frame(&g.anim, 2), NSGIF_OK);
	EXPECT_EQ(g.rgba(3, 3), 0u);
}

TEST(NsgifTest, ZeroScreenTakesTheFramesExtent)
{
	fixtures::GifSpec s = three_frames(1);
	s.width = 0;
	s.height = 0;
	// The extent is the far edge of the furthest frame: 2 + 5 = 7 across and 1 + 6 = 7 down.
	s.frames[1] = fixtures::solid(2, 1, 5, 6, 1);
	Gif g(fixtures::encode_gif(s));
	ASSERT_EQ(g.init(), NSGIF_OK);
	EXPECT_EQ(g.anim.width, 7u);
	EXPECT_EQ(g.anim.height, 7u);
	EXPECT_EQ(nsgif_decode_frame(&g.anim, 2), NSGIF_OK);
}

TEST(NsgifTest, TruncatedFileKeepsCompleteFrames)
{
	std::vector<uint8_t> whole = fixtures::encode_gif(three_frames(1));
	Gif full(whole);
	ASSERT_EQ(full.init(), NSGIF_OK);
	// The full file is scanned first to learn where frames begin, so the cut points below follow
	// the encoder's output. Cutting at third + 12 keeps the 10-byte image descriptor, the code
	// size and the first block length, but no pixel data.
	size_t third = full.anim.frames[2].data_offset;

	struct Case {
		size_t size;
		int result;
		uint32_t frames;
	} cases[] = {
		{whole.size() - 1, NSGIF_OK, 3}, /* trailer missing */
		{third + 12, NSGIF_OK, 2},       /* inside frame 2's data */
		{third, NSGIF_OK, 2},
		{full.anim.frames[0].data_offset + 5, NSGIF_INSUFFICIENT_DATA, 0},
		{10, NSGIF_INSUFFICIENT_DATA, 0}, /* inside the screen descriptor */
		{0, NSGIF_INSUFFICIENT_DATA, 0},
	};
	for (const Case &c : cases) {
		Gif g(std::vector<uint8_t>(whole.begin(), whole.begin() + c.size));
		EXPECT_EQ(g.init(), c.result) << "size " << c.size;
		EXPECT_EQ(g.anim.frame_count, c.frames) << "size " << c.size;
		for (uint32_t i = 0; i < c.frames; i++)
			EXPECT_EQ(nsgif_decode_frame(&g.anim, i), NSGIF_OK);
	}
}

TEST(NsgifTest, NotAGifIsADataError)
{
	// Sixteen bytes are more than the 13 of a GIF header and screen descriptor, so the signature
	// decides the result and not the length.
	Gif g({'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
	EXPECT_EQ(g.init(), NSGIF_DATA_ERROR);
	EXPECT_EQ(nsgif_decode_frame(&g.anim, 0), NSGIF_FRAME_NO_FRAME);
}

TEST(NsgifTest, FrameWithoutPaletteFailsToDecode)
{
	std::vector<uint8_t> bytes = fixtures::encode_gif(three_frames(1));
	/* Drop the global palette: clear its flag and remove its bytes. */
	uint8_t packed = bytes[10];
	// Byte 10 is the packed field of the screen descriptor. Its low three bits n mean 2^(n+1)
	// entries of 3 bytes, so four colours give n = 1 and 3 << 2 = 12 bytes.
	size_t palette_bytes = 3u << ((packed & 7) + 1);
	bytes[10] = packed & 0x7F;
	// The table starts at 13, after the 6-byte signature and the 7-byte screen descriptor.
	bytes.erase(bytes.begin() + 13, bytes.begin() + 13 + static_cast<long>(palette_bytes));
	Gif g(bytes);
	// The scan does not need colours, so the missing palette shows up at decoding.
	ASSERT_EQ(g.init(), NSGIF_OK);
	EXPECT_EQ(nsgif_decode_frame(&g.anim, 0), NSGIF_FRAME_DATA_ERROR);
	EXPECT_EQ(g.anim.decoded_frame, -1);
}

TEST(NsgifTest, CorruptPixelDataFailsThatFrameOnly)
{
	std::vector<uint8_t> bytes = fixtures::encode_gif(three_frames(1));
	Gif probe(bytes);
	ASSERT_EQ(probe.init(), NSGIF_OK);
	/* Shrink frame 1's first data sub-block so the pixels run out early. */
	size_t code = probe.anim.frames[1].data_offset + 10 + 1;
	ASSERT_GT(bytes[code], 1);
	size_t len = bytes[code];
	bytes[code] = 1;
	// The length byte and one data byte stay and the other len - 1 bytes go, so the block chain is
	// still well formed and the scan finds three frames.
	bytes.erase(bytes.begin() + static_cast<long>(code + 2), bytes.begin() + static_cast<long>(code + 1 + len));
	Gif g(bytes);
	ASSERT_EQ(g.init(), NSGIF_OK);
	ASSERT_EQ(g.anim.frame_count, 3u);
	EXPECT_EQ(nsgif_decode_frame(&g.anim, 0), NSGIF_OK);
	EXPECT_LT(nsgif_decode_frame(&g.anim, 1), 0);
	EXPECT_EQ(g.anim.decoded_frame, -1);
	// A failed frame must not spoil the animation: an earlier frame can still be composed
	// afterwards.
	EXPECT_EQ(nsgif_decode_frame(&g.anim, 0), NSGIF_OK);
}

TEST(NsgifTest, OversizedCanvasIsRefusedBeforeAllocating)
{
	fixtures::GifSpec s = three_frames(1);
	// 9000 x 9000 x 4 is 324,000,000 bytes. Initialising succeeds because the canvas is created at
	// the first decode, where the size is refused.
	s.width = 9000;
	s.height = 9000;
	Gif g(fixtures::encode_gif(s));
	ASSERT_EQ(g.init(), NSGIF_OK);
	EXPECT_EQ(g.anim.width, 9000u);
	int before = bitmaps_alive;
	EXPECT_EQ(nsgif_decode_frame(&g.anim, 0), NSGIF_INSUFFICIENT_MEMORY);
	EXPECT_EQ(bitmaps_alive, before);
}

TEST(NsgifTest, FinaliseReleasesTheBitmapAndAllowsReuse)
{
	int before = bitmaps_alive;
	{
		Gif g(fixtures::encode_gif(three_frames(3)));
		ASSERT_EQ(g.init(), NSGIF_OK);
		ASSERT_EQ(nsgif_decode_frame(&g.anim, 2), NSGIF_OK);
		EXPECT_EQ(bitmaps_alive, before + 1);
		// A second init on the same object has to drop the earlier canvas, or the count would stay
		// one too high.
		ASSERT_EQ(g.init(), NSGIF_OK);
		EXPECT_EQ(bitmaps_alive, before);
		EXPECT_EQ(g.anim.frame_count, 3u);
	}
	// The destructor finalises an animation whose canvas is already gone, so the count must not
	// fall below its starting value.
	EXPECT_EQ(bitmaps_alive, before);
}

/* A 10-frame animation from ffmpeg's GIF encoder: frames are cropped to the changed
 * area with transparent pixels, so composing them must match ffmpeg's own decoding. */
TEST(NsgifTest, FfmpegAnimationMatchesFfmpegDecoding)
{
	std::string path = fixtures::make("anim10.gif", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=20",
							  "-frames:v", "10", "-loop", "3"});
	ASSERT_FALSE(path.empty());
	std::vector<uint8_t> reference = fixtures::ffmpeg_rgba(path, true);
	ASSERT_EQ(reference.size(), 64u * 48 * 4 * 10);

	FILE *f = fopen(path.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	// Reads up to 1 MiB in one go, then shrinks the vector to the bytes actually read.
	std::vector<uint8_t> bytes(1 << 20);
	bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
	fclose(f);

	Gif g(bytes);
	ASSERT_EQ(g.init(), NSGIF_OK);
	ASSERT_EQ(g.anim.frame_count, 10u);
	EXPECT_EQ(g.anim.loop_count, 3);
	EXPECT_EQ(g.anim.width, 64u);
	for (uint32_t i = 0; i < 10; i++) {
		// 20 frames per second is 1/20 s each, or 5 hundredths.
		EXPECT_EQ(g.anim.frames[i].frame_delay, 5u) << i;
		EXPECT_EQ(g.anim.frames[i].disposal_method, NSGIF_DISPOSAL_NONE) << i;
		ASSERT_EQ(nsgif_decode_frame(&g.anim, i), NSGIF_OK);
		const uint8_t *ours = g.pixel(0, 0);
		const uint8_t *theirs = reference.data() + static_cast<size_t>(i) * 64 * 48 * 4;
		// Differing pixels are counted so that a bad frame gives one message rather than
		// thousands.
		size_t mismatches = 0;
		for (size_t p = 0; p < 64u * 48; p++)
			if (memcmp(ours + p * 4, theirs + p * 4, 4) != 0)
				mismatches++;
		EXPECT_EQ(mismatches, 0u) << "frame " << i;
	}
}

} // namespace
