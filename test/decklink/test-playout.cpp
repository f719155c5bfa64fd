/* Playout: the program's raw frames shown on the card as the core made them (2vuy, or
 * BGRA with the keyer), the start checks (canvas rate, unknown mode) and the rate-filtered
 * mode list, audio trimmed to the first frame, and a second output with another keyer on
 * the same device. */
#include "changing-colour.h"
#include "decklink-test.h"

#include "media-io/audio-io.h"
#include "media-io/video-io.h"
#include "zub-output.h"
#include "zub-properties.h"
#include "zub-video.h"
#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/vec4.h"

#include <mutex>

namespace
{

constexpr int64_t kId = 51;
const char *const kModel = "DeckLink Mini Monitor";
const std::string kHash = "51_DeckLink Mini Monitor";

/* The core's raw frames in the playout's conversion, by time. */
struct RawTap {
	// Picture bytes per row without padding: 640 for UYVY and 1280 for BGRA at a width of 320. It
	// has to be set before the tap is connected.
	uint32_t row_bytes = 0;
	std::mutex mutex;
	std::vector<std::pair<uint64_t, uint64_t>> frames; /* timestamp, hash */
	static void receive(void *param, struct video_data *frame)
	{
		auto *tap = static_cast<RawTap *>(param);
		std::vector<uint8_t> packed;
		// Copies the 180 rows without the padding that linesize may add, so that the hash can be
		// compared with the one the card takes of its own frame.
		for (uint32_t y = 0; y < 180; y++)
			packed.insert(packed.end(), frame->data[0] + (size_t)y * frame->linesize[0],
				      frame->data[0] + (size_t)y * frame->linesize[0] +
					  tap->row_bytes);
		// Packing and hashing are done before locking; the mutex covers just the append.
		std::lock_guard<std::mutex> lock(tap->mutex);
		tap->frames.push_back(
		    {frame->timestamp, decklink_sim_hash(packed.data(), packed.size())});
	}
};

} // namespace

class PlayoutTest : public DeckLinkCoreTest
{
      protected:
	void SetUp() override
	{
		DeckLinkCoreTest::SetUp();
		unsetenv("DISPLAY");
		struct zub_video_info ovi = {};
		ovi.graphics_module = TAVI_GFX_OPENGL_MODULE;
		// The canvas runs at exactly 60/1 and 320x180 to suit output mode 3, the small mode the
		// playing tests use. StartChecksTheCanvasRateAndTheMode relies on the same rate.
		ovi.fps_num = 60;
		ovi.fps_den = 1;
		ovi.base_width = ovi.output_width = 320;
		ovi.base_height = ovi.output_height = 180;
		// The canvas itself is NV12, so the UYVY and BGRA frames come from a conversion asked for
		// by each receiver.
		ovi.output_format = VIDEO_FORMAT_NV12;
		ovi.gpu_conversion = true;
		ovi.colorspace = VIDEO_CS_709;
		ovi.range = VIDEO_RANGE_PARTIAL;
		ovi.scale_type = ZUB_SCALE_BICUBIC;
		ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
		card_ = plug(playout_card(kModel, kId));
	}
	void TearDown() override
	{
		// Outputs are released before the base class tears down the card and the core they use.
		// The render callback is removed here too, since it holds a pointer to frame_.
		for (zub_output_t *o : outputs_)
			zub_output_release(o);
		outputs_.clear();
		zub_remove_main_render_callback(draw_changing_colour, &frame_);
		DeckLinkCoreTest::TearDown();
	}
	// The fixture owns the output and releases it in TearDown, so tests must not. A failed
	// creation returns null and is not stored.
	zub_output_t *make_output(long long mode_id, int keyer)
	{
		const std::string json = "{\"device_hash\": \"" + kHash +
					 "\", \"mode_id\": " + std::to_string(mode_id) +
					 ", \"keyer\": " + std::to_string(keyer) + "}";
		zub_data_t *settings = zub_data_create_from_json(json.c_str());
		zub_output_t *output =
		    zub_output_create("decklink_output", "card", settings, nullptr);
		zub_data_release(settings);
		if (output)
			outputs_.push_back(output);
		return output;
	}
	// The caller gets a reference and must Release it.
	DeckLinkDevice *device() { return deviceEnum->FindDeviceByHash(kHash.c_str()); }

	int card_ = -1;
	int frame_ = 0;
	std::vector<zub_output_t *> outputs_;
};

TEST_F(PlayoutTest, ShownFramesAreTheCoresRawFramesOfTheSameTimes)
{
	// The colour changes from frame to frame, which gives the frames different hashes; with a
	// still picture the order check below would prove nothing.
	zub_add_main_render_callback(draw_changing_colour, &frame_);
	const struct {
		const char *name;
		int keyer;
		enum video_format format;
		dl_code_t card_format;
		long row_bytes;
		// The card is kept between the two cases and its list of keyer calls grows, so the second
		// list still begins with the Disable of the first case.
		std::vector<std::string> keyer_calls;
	} cases[] = {
	    {"no keyer", 0, VIDEO_FORMAT_UYVY, kPixel8BitYUV, 640, {"Disable"}},
	    {"external keyer",
	     1,
	     VIDEO_FORMAT_BGRA,
	     kPixel8BitBGRA,
	     1280,
	     {"Disable", "Enable(external)", "SetLevel(255)"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		zub_output_t *output = make_output(3, c.keyer);
		ASSERT_NE(output, nullptr);
		RawTap tap;
		tap.row_bytes = (uint32_t)c.row_bytes;
		struct video_scale_info conversion = {c.format, 320, 180, VIDEO_RANGE_DEFAULT,
						      VIDEO_CS_DEFAULT};
		// The tap is connected before the output starts and disconnected after it stops, so it
		// covers the whole time in which the card can show frames.
		ASSERT_TRUE(
		    video_output_connect(zub_get_video(), &conversion, RawTap::receive, &tap));
		// Frames from the previous case remain in the card's list; they are skipped by this count.
		const size_t before = decklink_sim_output_state(card_).shown.size();
		ASSERT_TRUE(zub_output_start(output));
		// A timeout is only noted, not fatal, so the output is still stopped and the tap
		// disconnected before it goes out of scope.
		EXPECT_TRUE(wait_until(
		    [&] { return decklink_sim_output_state(card_).shown.size() >= before + 30; }));
		zub_output_stop(output);
		video_output_disconnect(zub_get_video(), RawTap::receive, &tap);

		const DeckLinkSimOutputState state = decklink_sim_output_state(card_);
		EXPECT_EQ(state.keyer_calls, c.keyer_calls);
		const std::vector<DeckLinkSimShown> shown(state.shown.begin() + (long)before,
							  state.shown.end());
		ASSERT_GE(shown.size(), 30u);
		EXPECT_EQ(shown[0].pixel_format, c.card_format);
		EXPECT_EQ(shown[0].row_bytes, c.row_bytes);
		EXPECT_EQ(shown[0].height, 180);

		/* Every shown frame is one of the core's frames, in time order (a busy machine
		 * may make either receiver skip a frame). */
		size_t at = 0, compared = 0;
		for (size_t i = 0; i < shown.size(); i++) {
			// The search only moves forward. If the core made A, B, C, then A, C passes, with B
			// skipped, but C, A stops at the end of the list with one of two compared. A match
			// does not advance the position, so a frame shown twice also passes.
			while (at < tap.frames.size() && tap.frames[at].second != shown[i].hash)
				at++;
			if (at == tap.frames.size())
				break;
			compared++;
		}
		EXPECT_EQ(compared, shown.size());
	}
}

TEST_F(PlayoutTest, StartChecksTheCanvasRateAndTheMode)
{
	// Mode 1 exists but does not run at the canvas's 60 fps, while 9 is no mode at all; each has
	// its own message.
	zub_output_t *mismatch = make_output(1, 0);
	ASSERT_NE(mismatch, nullptr);
	EXPECT_FALSE(zub_output_start(mismatch));
	EXPECT_TRUE(log_.has(LOG_ERROR, "decklink: Start failed: FPS mismatch!"));

	zub_output_t *unknown = make_output(9, 0);
	EXPECT_FALSE(zub_output_start(unknown));
	EXPECT_TRUE(log_.has(LOG_ERROR, "decklink: Start failed: no output mode 9"));
	// Both refusals come before the card's video output is enabled.
	EXPECT_FALSE(decklink_sim_output_state(card_).video_enabled);

	zub_properties_t *props = zub_output_properties(mismatch);
	zub_data_t *settings = zub_output_get_settings(mismatch);
	// The mode list is filled by the callback of the device property, so that has to run before
	// the list is read.
	ASSERT_TRUE(zub_property_modified(zub_properties_get(props, "device_hash"), settings));
	zub_property_t *modes = zub_properties_get(props, "mode_id");
	ASSERT_EQ(zub_property_list_item_count(modes), 2u);
	EXPECT_STREQ(zub_property_list_item_name(modes, 0), "1080p60");
	// Filtering by rate does not renumber: 1080p60 is first in the list but keeps its id 2, the
	// value stored in the settings.
	EXPECT_EQ(zub_property_list_item_int(modes, 0), 2);
	EXPECT_STREQ(zub_property_list_item_name(modes, 1), "180p60");
	zub_property_t *keyers = zub_properties_get(props, "keyer");
	ASSERT_EQ(zub_property_list_item_count(keyers), 3u);
	EXPECT_STREQ(zub_property_list_item_name(keyers, 2), "Internal");
	zub_data_release(settings);
	zub_properties_destroy(props);
}

TEST_F(PlayoutTest, AudioIsTrimmedToTheFirstFrame)
{
	DeckLinkDevice *dev = device();
	ASSERT_NE(dev, nullptr);
	// The output has no core object behind it, and the test calls the raw audio and video entries
	// itself, which gives it full control of the timestamps.
	DeckLinkOutput output(nullptr, deviceEnum);
	output.width = 320;
	output.height = 180;
	output.modeID = 3;
	// Keyer 0 is set before activation, so the card takes 2vuy and the 640-byte rows of the
	// picture below fit.
	dev->SetKeyerMode(0);
	ASSERT_TRUE(output.Activate(dev, 3));

	/* Sample frame i of a block carries i in both channels. */
	auto block = [](uint64_t ts, uint32_t frames, int16_t base) {
		// The returned pair keeps the samples alive: data points into the vector, and moving the
		// unique_ptr does not move the vector's storage.
		auto *samples = new std::vector<int16_t>();
		for (uint32_t i = 0; i < frames; i++)
			samples->insert(samples->end(), {(int16_t)(base + i), (int16_t)(base + i)});
		struct audio_data data = {};
		data.data[0] = reinterpret_cast<uint8_t *>(samples->data());
		data.frames = frames;
		data.timestamp = ts;
		return std::make_pair(data, std::unique_ptr<std::vector<int16_t>>(samples));
	};
	// A block of 480 frames lasts 10 ms at 48 kHz. This one ends 40 ms before the picture, and it
	// is sent before the output has seen any video at all.
	const uint64_t start = 1000000000;
	auto early = block(start - 50000000, 480, 0);
	decklink_output_info.raw_audio(&output, &early.first);

	std::vector<uint8_t> picture(640 * 180, 0x80);
	struct video_data frame = {};
	frame.data[0] = picture.data();
	frame.linesize[0] = 640;
	frame.timestamp = start;
	// The first video frame sets the time from which audio counts.
	decklink_output_info.raw_video(&output, &frame);

	// Relative to the picture the blocks cover -20 to -10 ms, -10 to 0, -5 to 5 and 10 to 20. The
	// first two are dropped, the second because it ends exactly at the start; the third loses its
	// first half, and the last is kept whole.
	auto ended = block(start - 20000000, 480, 1000);
	auto ends_at_start = block(start - 10000000, 480, 2000);
	auto straddles = block(start - 5000000, 480, 3000);
	auto after = block(start + 10000000, 480, 4000);
	for (auto *b : {&ended, &ends_at_start, &straddles, &after})
		decklink_output_info.raw_audio(&output, &b->first);

	std::vector<int16_t> want;
	// 5 ms of the straddling block is 240 frames, so it begins with the value 3240. The block
	// after it follows directly: the 5 ms gap between them is not filled with silence.
	for (int i = 240; i < 480; i++)
		want.insert(want.end(), {(int16_t)(3000 + i), (int16_t)(3000 + i)});
	for (int i = 0; i < 480; i++)
		want.insert(want.end(), {(int16_t)(4000 + i), (int16_t)(4000 + i)});
	const std::vector<uint8_t> audio = decklink_sim_output_state(card_).audio;
	// 240 + 480 = 720 frames of two 16-bit channels make 2880 bytes.
	ASSERT_EQ(audio.size(), want.size() * 2);
	EXPECT_EQ(memcmp(audio.data(), want.data(), audio.size()), 0);
	EXPECT_EQ(decklink_sim_output_state(card_).shown.size(), 1u);
	output.Deactivate();
	dev->Release();
}

TEST_F(PlayoutTest, ASecondOutputWithAnotherKeyerLeavesTheFirstFrameIntact)
{
	DeckLinkDevice *dev = device();
	ASSERT_NE(dev, nullptr);
	DeckLinkOutput first(nullptr, deviceEnum), second(nullptr, deviceEnum);
	first.width = second.width = 320;
	first.height = second.height = 180;
	first.keyerMode = 0;
	second.keyerMode = 2;
	dev->SetKeyerMode(first.keyerMode);
	ASSERT_TRUE(first.Activate(dev, 3));
	// The keyer mode belongs to the device, which both outputs share. Changing it after the first
	// was activated must not alter the format or row size of the frames the first one sends.
	dev->SetKeyerMode(second.keyerMode);
	ASSERT_TRUE(second.Activate(dev, 3));

	// The pattern runs through all 256 byte values, and neighbouring rows start with different
	// ones, 0 and then 640 * 13 mod 256 = 128, so a shift by a byte or a row would show.
	std::vector<uint8_t> uyvy(640 * 180);
	for (size_t i = 0; i < uyvy.size(); i++)
		uyvy[i] = (uint8_t)(i * 13);
	struct video_data frame = {};
	frame.data[0] = uyvy.data();
	frame.linesize[0] = 640;
	frame.timestamp = 1;
	decklink_output_info.raw_video(&first, &frame);

	DeckLinkSimOutputState state = decklink_sim_output_state(card_);
	ASSERT_EQ(state.shown.size(), 1u);
	EXPECT_EQ(state.shown[0].pixel_format, kPixel8BitYUV);
	EXPECT_EQ(state.shown[0].row_bytes, 640);
	// Comparing the full 115200 bytes shows that the frame was neither cut nor written with the
	// second output's 1280-byte rows.
	EXPECT_EQ(state.last_frame, uyvy);

	std::vector<uint8_t> bgra(1280 * 180, 0x42);
	frame.data[0] = bgra.data();
	frame.linesize[0] = 1280;
	decklink_output_info.raw_video(&second, &frame);
	state = decklink_sim_output_state(card_);
	ASSERT_EQ(state.shown.size(), 2u);
	EXPECT_EQ(state.shown[1].pixel_format, kPixel8BitBGRA);
	EXPECT_EQ(state.last_frame, bgra);
	// Disable comes from keyer 0 of the first output, the other two from keyer 2 of the second.
	// Sending frames adds no further calls.
	const std::vector<std::string> calls = {"Disable", "Enable(internal)", "SetLevel(255)"};
	EXPECT_EQ(state.keyer_calls, calls);

	first.Deactivate();
	second.Deactivate();
	dev->Release();
}
