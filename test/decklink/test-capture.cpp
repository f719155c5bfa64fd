/* Video capture into the core: a 2vuy clip arrives byte for byte and frame after frame;
 * "Auto" follows the card's format detection into v210 (converted like ffmpeg does), 2vuy
 * or BGRA; colour spaces and ranges reach the frame records; a frame that cannot be
 * converted is dropped. */
#include "decklink-test.h"

#include "media-io/video-matrices.h"

#include <cmath>
#include <cstdio>

namespace
{

constexpr int64_t kId = 11;
const char *const kModel = "DeckLink Mini Recorder 4K";

// Reads the frame at the given index from a file of frames packed back to back, each of the given
// size. A file that cannot be opened and a short read both give an empty vector, so callers can
// check empty() instead of comparing against half a frame.
std::vector<uint8_t> read_frame(const std::string &path, size_t size, size_t index)
{
	std::vector<uint8_t> out(size);
	FILE *f = fopen(path.c_str(), "rb");
	if (!f)
		return {};
	// Seeking past the end is no error in itself; the short fread after it is what turns an index
	// beyond the clip into an empty result.
	fseeko(f, (off_t)(index * size), SEEK_SET);
	const size_t n = fread(out.data(), 1, size, f);
	fclose(f);
	return n == size ? out : std::vector<uint8_t>();
}

/* Stream time of frame n of a 1080p59.94 signal, in ns. */
uint64_t frame_time(uint64_t n)
{
	// Multiplying before dividing keeps the rounding from adding up: frame 3 is 50050000 ns, while
	// three times the truncated period of 16683333 would be 50049999.
	return n * 1001 * 1000000000ull / 60000;
}

} // namespace

class CaptureTest : public DeckLinkCoreTest
{
      protected:
	int card_ = -1;
	// Stepped mode is set before the signal and before a test creates its source, so frames come
	// from decklink_sim_step and the tests can expect exact counts.
	void plug_card(const DeckLinkSimSignal &signal)
	{
		card_ = plug(capture_card(kModel, kId));
		decklink_sim_set_stepped(card_, true);
		decklink_sim_set_signal(card_, signal);
	}
};

TEST_F(CaptureTest, AClipReachesTheCoreByteIdenticalWithoutAMissingFrame)
{
	const int clip_frames = 6;
	const std::string clip = make_clip("uyvy-1080.raw", "uyvy422", 1920, 1080, clip_frames);
	ASSERT_FALSE(clip.empty());
	DeckLinkSimSignal signal;
	signal.clip = clip;
	signal.clip_format = kPixel8BitYUV;
	plug_card(signal);

	zub_source_t *source =
	    make_input(capture_json(kId, kModel, 1, "\"buffering\": true, \"channel_format\": 0"));
	ASSERT_NE(source, nullptr);
	ASSERT_TRUE(input_of(source)->IsCapturing());
	const DeckLinkSimInputState state = decklink_sim_input_state(card_);
	EXPECT_EQ(state.mode, dl_fourcc("Hp59"));
	EXPECT_EQ(state.pixel_format, kPixel8BitYUV);
	EXPECT_EQ(state.flags, kInputFlagDefault);
	// The settings ask for channel_format 0, and the card must then be opened with no audio
	// channels.
	EXPECT_EQ(state.audio_channels, 0u);

	// 2vuy takes two bytes per pixel, so a row is 3840 bytes and a frame 4147200.
	const size_t size = 1920 * 2 * 1080;
	std::vector<std::vector<uint8_t>> frames;
	for (int i = 0; i < clip_frames; i++)
		frames.push_back(read_frame(clip, size, (size_t)i));

	/* 10 s of 59.94 fps, drained before the core's queue could fill. */
	const uint64_t total = 600;
	// Both the number of frames received so far and the index expected next. A dropped, repeated
	// or reordered frame therefore fails at once on its timestamp, and the message names the first
	// bad index.
	uint64_t next = 0;
	while (next < total) {
		// Twenty frames are stepped and drained per round, so the 600 frames take 30 rounds and no
		// more than 20 wait in the queue.
		ASSERT_TRUE(decklink_sim_step(card_, 20));
		for (const CoreFrame &f : drain(source)) {
			ASSERT_EQ(f.timestamp, frame_time(next)) << "frame " << next;
			ASSERT_EQ(f.format, VIDEO_FORMAT_UYVY);
			ASSERT_EQ(f.width, 1920u);
			ASSERT_EQ(f.height, 1080u);
			ASSERT_EQ(f.linesize, 3840u);
			// The card repeats the six-frame clip, so frame 7 must equal frames[1]. The whole
			// picture is compared, which also rules out padding or shifted rows.
			ASSERT_TRUE(f.bytes == frames[next % clip_frames]) << "frame " << next;
			next++;
		}
	}
	EXPECT_EQ(next, total);
}

TEST_F(CaptureTest, AutoFollowsTheDetectedSignal)
{
	const std::string v210 = make_clip("v210-1080.raw", "v210", 1920, 1080, 2);
	ASSERT_FALSE(v210.empty());
	const std::string reference = reference_uyvy(v210, 1920, 1080);
	ASSERT_FALSE(reference.empty());
	// The reference is the same clip converted to 2vuy outside the plugin; its first frame is the
	// yardstick for the first captured frame.
	const std::vector<uint8_t> want = read_frame(reference, 1920 * 2 * 1080, 0);
	ASSERT_FALSE(want.empty());

	const struct {
		const char *name;
		bool allow_10_bit;
		uint32_t detected;
		// With Auto the start format depends on allow_10_bit alone, as no signal has been seen
		// yet: 10-bit YCbCr if allowed, otherwise 8-bit. The detected flags decide the later
		// format.
		dl_code_t asked;     /* at the start */
		dl_code_t following; /* after the detection */
		enum video_format core;
	} cases[] = {
	    {"10-bit YCbCr, 10 bit allowed", true, kDetectedYCbCr422 | kDetected10Bit,
	     kPixel10BitYUV, kPixel10BitYUV, VIDEO_FORMAT_UYVY},
	    {"10-bit YCbCr, 10 bit not allowed", false, kDetectedYCbCr422 | kDetected10Bit,
	     kPixel8BitYUV, kPixel8BitYUV, VIDEO_FORMAT_UYVY},
	    {"8-bit YCbCr, 10 bit allowed", true, kDetectedYCbCr422 | kDetected8Bit, kPixel10BitYUV,
	     kPixel8BitYUV, VIDEO_FORMAT_UYVY},
	    {"RGB", false, kDetectedRGB444 | kDetected8Bit, kPixel8BitYUV, kPixel8BitBGRA,
	     VIDEO_FORMAT_BGRX},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		DeckLinkSimSignal signal;
		signal.mode = dl_fourcc("Hp59");
		signal.detected = c.detected;
		// The clip stays v210 whatever the case claims to detect. That is enough because pixels
		// are compared in the 10-bit case alone; the others check the formats.
		signal.clip = v210;
		signal.clip_format = kPixel10BitYUV;
		plug_card(signal);
		zub_source_t *source = make_input(
		    capture_json(kId, kModel, -1,
				 std::string("\"channel_format\": 0, \"allow_10_bit\": ") +
				     (c.allow_10_bit ? "true" : "false")));
		ASSERT_NE(source, nullptr);
		DeckLinkSimInputState state = decklink_sim_input_state(card_);
		// Mode id -1 starts the input in NTSC as a placeholder until detection reports the real
		// mode, which must then replace it.
		EXPECT_EQ(state.mode, kModeNTSC);
		EXPECT_EQ(state.pixel_format, c.asked);
		EXPECT_EQ(state.flags, kInputFlagEnableFormatDetection);

		ASSERT_TRUE(decklink_sim_step(card_, 2));
		state = decklink_sim_input_state(card_);
		EXPECT_EQ(state.format_changes, 1u);
		EXPECT_EQ(state.mode, dl_fourcc("Hp59"));
		EXPECT_EQ(state.pixel_format, c.following);
		EXPECT_EQ(state.flags, kInputFlagEnableFormatDetection);

		std::vector<CoreFrame> frames = drain(source);
		// Two frames were stepped and two arrive, so the switch of mode and pixel format loses
		// none.
		ASSERT_EQ(frames.size(), 2u);
		EXPECT_EQ(frames[0].format, c.core);
		EXPECT_EQ(frames[0].width, 1920u);
		if (c.following == kPixel10BitYUV) {
			// PSNR is used instead of byte equality, so small rounding differences between the two
			// v210 conversions pass while a wrong layout or swapped chroma does not.
			const double quality =
			    psnr(frames[0].bytes.data(), want.data(), want.size());
			EXPECT_GE(quality, 45.0);
		}
		// Following the signal must leave the configured mode at Auto; storing the detected id
		// here would end the following.
		EXPECT_EQ(input_of(source)->GetModeId(), -1);

		release_sources();
		decklink_sim_reset();
	}
}

TEST_F(CaptureTest, ColourSpaceAndRangeReachTheFrames)
{
	plug_card(DeckLinkSimSignal());
	const struct {
		const char *name;
		long long mode_id;
		// Space 0 goes by the mode, giving 709 for HD and 601 for SD, while 1 forces 601 and 2
		// forces 709. Ranges 0 and 1 both give partial, and 2 gives full.
		int color_space, color_range;
		enum video_colorspace space;
		enum video_range_type range;
	} cases[] = {
	    {"HD mode", 1, 0, 0, VIDEO_CS_709, VIDEO_RANGE_PARTIAL},
	    {"SD mode", 4, 0, 0, VIDEO_CS_601, VIDEO_RANGE_PARTIAL},
	    {"601 on an HD mode", 1, 1, 0, VIDEO_CS_601, VIDEO_RANGE_PARTIAL},
	    {"709 on an SD mode, full", 4, 2, 2, VIDEO_CS_709, VIDEO_RANGE_FULL},
	    {"partial", 3, 0, 1, VIDEO_CS_709, VIDEO_RANGE_PARTIAL},
	};
	zub_source_t *source = make_input(capture_json(kId, kModel, 1, "\"channel_format\": 0"));
	ASSERT_NE(source, nullptr);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// One source lives through all the cases, so this also checks that changed settings take
		// effect on a running capture. Draining a single frame per case keeps frames of the
		// previous settings out of the comparison.
		update(source, "{\"mode_id\": " + std::to_string(c.mode_id) +
				   ", \"color_space\": " + std::to_string(c.color_space) +
				   ", \"color_range\": " + std::to_string(c.color_range) + "}");
		ASSERT_TRUE(decklink_sim_step(card_, 1));
		std::vector<CoreFrame> frames = drain(source);
		ASSERT_EQ(frames.size(), 1u);
		float matrix[16], lo[3], hi[3];
		// The expected matrix comes from the core's own table for UYVY, so the test needs no
		// copied coefficients.
		ASSERT_TRUE(video_format_get_parameters_for_format(
		    c.space, c.range, VIDEO_FORMAT_UYVY, matrix, lo, hi));
		for (int i = 0; i < 16; i++)
			EXPECT_FLOAT_EQ(frames[0].color_matrix[i], matrix[i]) << i;
		EXPECT_EQ(frames[0].full_range, c.range == VIDEO_RANGE_FULL);
	}
}

TEST_F(CaptureTest, AFrameThatCannotBeConvertedIsDropped)
{
	const std::string v210 = make_clip("v210-1080.raw", "v210", 1920, 1080, 2);
	ASSERT_FALSE(v210.empty());
	DeckLinkSimSignal signal;
	signal.clip = v210;
	signal.clip_format = kPixel10BitYUV;
	plug_card(signal);
	// The mode is fixed and the number selects 10-bit YCbCr, as the check below confirms. Such
	// frames need converting before the core gets them, which is the step made to fail.
	zub_source_t *source = make_input(
	    capture_json(kId, kModel, 1, "\"channel_format\": 0, \"pixel_format\": 1983000880"));
	ASSERT_NE(source, nullptr);
	EXPECT_EQ(decklink_sim_input_state(card_).pixel_format, kPixel10BitYUV);

	// The failure stays in force until it is set back to S_OK, so both stepped frames fail and
	// each logs its own warning.
	decklink_sim_fail("CreateVideoConversion", E_OUTOFMEMORY);
	ASSERT_TRUE(decklink_sim_step(card_, 2));
	EXPECT_TRUE(drain(source).empty());
	EXPECT_EQ(log_.count(LOG_WARNING, "decklink: Failed to convert video frame"), 2);

	decklink_sim_fail("CreateVideoConversion", S_OK);
	ASSERT_TRUE(decklink_sim_step(card_, 1));
	std::vector<CoreFrame> frames = drain(source);
	ASSERT_EQ(frames.size(), 1u);
	EXPECT_EQ(frames[0].format, VIDEO_FORMAT_UYVY);
	// The two dropped frames still count in stream time: the first one delivered afterwards is
	// frame 2, at 33366666 ns, not a restart at zero.
	EXPECT_EQ(frames[0].timestamp, frame_time(2));
}
