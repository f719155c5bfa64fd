/* Playout: the card frame ring and its wrap, the queue limits, the audio ring's wrap, the
 * audio-and-video synchronisation, create's refusals, a selection held by another output,
 * destroy without stop; and the program played out of SDI 1 through the core, frame for
 * frame, with its audio, black after stop. */
#include "aja-core-test.h"
#include "aja-output.h"
#include "aja-props.h"
#include "aja-records.h"
#include "aja-waits.h"

#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/vec4.h"
#include "zub-internal.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace
{

/* A 525i YCbCr output on SDI 1 of the card. */
aja::OutputSettings sd_settings(NTV2DeviceID id, aja::IOSelection io = aja::IOSelection::SDI1)
{
	aja::OutputSettings s;
	s.deviceID = id;
	s.ioSelect = io;
	s.outputDest = *aja::OutputDestinationsOf(io).begin();
	s.videoFormat = NTV2_FORMAT_525_5994;
	s.pixelFormat = NTV2_FBF_8BIT_YCBCR;
	return s;
}

/* An audio item of n sample frames, 8 channels of 32 bits, every sample `value`. */
std::vector<int32_t> samples(uint32_t n, int32_t value)
{
	return std::vector<int32_t>(size_t(n) * 8, value);
}

void enqueue_audio(aja::AJAOutput &out, std::vector<int32_t> &data)
{
	struct audio_data a = {};
	a.data[0] = reinterpret_cast<uint8_t *>(data.data());
	a.frames = uint32_t(data.size() / 8);
	out.EnqueueAudio(&a);
}

int sum_of(const LogCapture &log, const std::string &prefix)
{
	int total = 0;
	for (const auto &line : log.lines())
		if (line.second.compare(0, prefix.size(), prefix) == 0)
			total += std::atoi(line.second.c_str() + prefix.size());
	return total;
}

} // namespace

class AjaPlayoutUnit : public AjaTest
{
      protected:
	void SetUp() override
	{
		AjaTest::SetUp();
		entry_ = plug("KONA 5", "5P0001", &card_);
		ASSERT_NE(entry_, nullptr);
		ajasim::set_stepped_clock(card_, true);
	}
	void TearDown() override
	{
		ajasim::set_frame_buffer_count(DEVICE_ID_KONA5, -1);
		AjaTest::TearDown();
	}
	std::unique_ptr<aja::AJAOutput> make(const aja::OutputSettings &s)
	{
		auto out = std::make_unique<aja::AJAOutput>(entry_->GetCard(), entry_->GetCardID(),
							    "out", 0, s.deviceID);
		out->SetUpCardFrames(s);
		return out;
	}
	aja::CardEntryPtr entry_;
	int card_ = -1;
};

TEST_F(AjaPlayoutUnit, AFrameCountOfThreeChannelsPlusTwoRunsTheTwoFrameRingAndWraps)
{
	/* SDI 2 plays from frame store 2 (ch = 1): 5 buffers give frames 2 and 3. */
	ajasim::set_frame_buffer_count(DEVICE_ID_KONA5, 5);
	aja::OutputSettings s = sd_settings(DEVICE_ID_KONA5, aja::IOSelection::SDI2);
	auto out = make(s);
	EXPECT_TRUE(log_.has(LOG_DEBUG, "AJA Output using 2 card frame indices (2-3)"));
	std::vector<uint8_t> frame(720 * 486 * 2, 0x10);
	struct video_data v = {};
	v.data[0] = frame.data();
	v.linesize[0] = 720 * 2;

	std::vector<uint32_t> written, shown;
	for (int i = 0; i < 8; i++) {
		frame[0] = uint8_t(i);
		out->EnqueueVideo(&v);
		out->DMAVideoFromQueue();
		written.push_back(out->mWriteCardFrame);
		/* One frame of 525i is two fields. */
		ajasim::advance(card_, 2 * kFrame5994);
		out->PaceFrames();
		shown.push_back(ajasim::read_register(card_, kRegCh1OutputFrame + 1));
	}
	/* The write never lands on the frame being shown: while the other one waits to be
	 * shown, a new frame replaces it; the ring runs 3, 2 and wraps back to 3. */
	EXPECT_EQ(written, (std::vector<uint32_t>{3, 3, 2, 2, 3, 3, 2, 2}));
	EXPECT_EQ(shown, written);
	/* Without the count the ring has three frames. */
	ajasim::set_frame_buffer_count(DEVICE_ID_KONA5, -1);
	make(s);
	EXPECT_TRUE(log_.has(LOG_DEBUG, "AJA Output using 3 card frame indices (3-5)"));
}

TEST_F(AjaPlayoutUnit, QueuesKeepTheNewestItems)
{
	auto out = make(sd_settings(DEVICE_ID_KONA5));
	for (int i = 0; i < 100; i++) {
		std::vector<int32_t> data = samples(480, i);
		enqueue_audio(*out, data);
	}
	EXPECT_EQ(out->AudioQueueSize(), 97u);
	std::vector<uint8_t> frame(720 * 486 * 2);
	struct video_data v = {};
	v.data[0] = frame.data();
	v.linesize[0] = 720 * 2;
	for (int i = 0; i < 20; i++)
		out->EnqueueVideo(&v);
	EXPECT_EQ(out->VideoQueueSize(), 16u);

	/* The oldest item left is the fourth: its samples reach the card first. */
	out->mAudioWriteCursor = 0;
	out->DMAAudioFromQueue();
	int32_t first = -1;
	ASSERT_TRUE(entry_->GetCard()->DMAReadAudio(NTV2_AUDIOSYSTEM_1,
						    reinterpret_cast<ULWord *>(&first), 0, 4));
	EXPECT_EQ(first, 3);
	EXPECT_EQ(out->mAudioWriteCursor, 97u * 480 * 32);
}

TEST_F(AjaPlayoutUnit, AWriteAcrossTheRingsEndWrapsToItsStart)
{
	auto out = make(sd_settings(DEVICE_ID_KONA5));
	const ULWord wrap = out->mAudioWrapAddress;
	ASSERT_GT(wrap, 100u);
	std::vector<uint8_t> bytes(100);
	for (size_t i = 0; i < bytes.size(); i++)
		bytes[i] = uint8_t(i + 1);
	out->mAudioWriteCursor = wrap - 40;
	out->dma_audio_samples(NTV2_AUDIOSYSTEM_1, bytes.data(), bytes.size());
	EXPECT_EQ(out->mAudioWriteCursor, 60u);
	std::vector<uint8_t> end(40), start(60);
	CNTV2Card *card = entry_->GetCard();
	card->DMAReadAudio(NTV2_AUDIOSYSTEM_1, reinterpret_cast<ULWord *>(end.data()), wrap - 40,
			   40);
	card->DMAReadAudio(NTV2_AUDIOSYSTEM_1, reinterpret_cast<ULWord *>(start.data()), 0, 60);
	EXPECT_TRUE(std::equal(end.begin(), end.end(), bytes.begin()));
	EXPECT_TRUE(std::equal(start.begin(), start.end(), bytes.begin() + 40));
}

TEST_F(AjaPlayoutUnit, SynchronisationDropsOrInsertsAfterFiveChecksOnOneSide)
{
	auto out = make(sd_settings(DEVICE_ID_KONA5));
	out->mAudioStarted = true;
	const int64_t ring = int64_t(out->mVideoRingUs);
	uint64_t now = 0;
	auto check = [&](int64_t diffUs) {
		out->mAudioQueuedUs = ring + diffUs;
		now += 3000000001ull;
		out->CheckSync(now);
	};
	/* Four checks ahead, one in range: the run starts again. */
	for (int i = 0; i < 4; i++)
		check(30000);
	check(0);
	check(30000);
	EXPECT_EQ(out->mAudioAdjustUs, 0);
	for (int i = 0; i < 4; i++)
		check(30000);
	EXPECT_EQ(out->mAudioAdjustUs, 30000);

	/* The drop spreads over the queued items: 1440 sample frames at 48 kHz. */
	for (int i = 0; i < 4; i++) {
		std::vector<int32_t> data = samples(480, 7);
		enqueue_audio(*out, data);
	}
	out->DMAAudioFromQueue();
	EXPECT_EQ(sum_of(log_, "AJAOutput::DMAAudioFromQueue: Drop "), 1440);
	EXPECT_EQ(out->mAudioAdjustUs, 0);
	EXPECT_EQ(out->mAudioWriteCursor, 480u * 32);

	/* Behind: silence is inserted once. */
	for (int i = 0; i < 5; i++)
		check(-30000);
	EXPECT_EQ(out->mAudioAdjustUs, -30000);
	for (int i = 0; i < 2; i++) {
		std::vector<int32_t> data = samples(480, 7);
		enqueue_audio(*out, data);
	}
	out->DMAAudioFromQueue();
	EXPECT_EQ(log_.count(LOG_DEBUG, "AJAOutput::DMAAudioFromQueue: Add 1440 audio samples"), 1);
	EXPECT_EQ(out->mAudioAdjustUs, 0);
	EXPECT_EQ(out->mAudioWriteCursor, (480u + 1440 + 960) * 32);
}

class AjaPlayout : public AjaCoreTest
{
      protected:
	void TearDown() override
	{
		for (zub_output_t *o : outputs_)
			zub_output_release(o);
		outputs_.clear();
		AjaCoreTest::TearDown();
	}
	zub_output_t *make_output(const std::string &json)
	{
		zub_data_t *settings = zub_data_create_from_json(json.c_str());
		zub_output_t *output = zub_output_create("aja_output", "card", settings, nullptr);
		zub_data_release(settings);
		if (output)
			outputs_.push_back(output);
		return output;
	}
	std::string output_json(const std::string &id, int io, int format = NTV2_FORMAT_525_5994)
	{
		return "{\"ui_prop_device\": \"" + card_id_ + "\", \"aja_output_id\": \"" + id +
		       "\", \"ui_prop_output\": " + std::to_string(io) +
		       ", \"ui_prop_vid_fmt\": " + std::to_string(format) + "}";
	}
	static aja::AJAOutput *output_of(zub_output_t *output)
	{
		return static_cast<aja::AJAOutput *>(zub_obj_get_data(output));
	}
	std::vector<zub_output_t *> outputs_;
};

TEST_F(AjaPlayout, CreateRefusesEachMissingPieceWithItsLine)
{
	start_core();
	const struct {
		const char *name;
		std::string json;
		int level;
		std::string line;
	} cases[] = {
	    {"no device", "{}", LOG_INFO, "Creating AJA Output..."},
	    {"unknown card", "{\"ui_prop_device\": \"Kona5_none\", \"ui_prop_output\": 0}",
	     LOG_ERROR, "aja_output_create: Card Entry not found for Kona5_none"},
	    {"no selection", output_json("o", 22), LOG_DEBUG,
	     "aja_output_create: Select a valid AJA Output IOSelection!"},
	    {"no format", output_json("o", 0, 0), LOG_ERROR,
	     "aja_output_create: Select a valid video and/or pixel format!"},
	    {"input-only selection", output_json("o", 14), LOG_ERROR,
	     "No Output Destinations found for IOSelection HDMI 1!"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		log_.clear();
		zub_data_t *settings = zub_data_create_from_json(c.json.c_str());
		EXPECT_EQ(aja::aja_output_create(settings, nullptr), nullptr);
		zub_data_release(settings);
		EXPECT_TRUE(log_.has(c.level, c.line)) << log_.dump();
	}
	/* A selection another output holds. */
	zub_output_t *first = make_output(output_json("first", 0));
	ASSERT_NE(first, nullptr);
	log_.clear();
	zub_data_t *settings = zub_data_create_from_json(output_json("second", 0).c_str());
	EXPECT_EQ(aja::aja_output_create(settings, nullptr), nullptr);
	EXPECT_TRUE(log_.has(LOG_ERROR,
			     "aja_output_create: Error acquiring IOSelection SDI 1 for card ID " +
				 card_id_));

	/* The properties of the second output: SDI 1 is taken, so choosing it goes back to
	 * "Invalid" with a warning. */
	zub_properties_t *props = aja::aja_output_get_properties(nullptr);
	zub_data_set_string(settings, "ui_prop_device", card_id_.c_str());
	ASSERT_TRUE(aja::aja_output_device_changed(
	    nullptr, props, zub_properties_get(props, "ui_prop_device"), settings));
	zub_property_t *list = zub_properties_get(props, "ui_prop_output");
	EXPECT_TRUE(aja::aja_output_dest_changed(nullptr, props, list, settings));
	EXPECT_EQ(zub_data_get_int(settings, "ui_prop_output"), 22);
	EXPECT_TRUE(
	    log_.has(LOG_WARNING, "aja_output_dest_changed: IOSelection SDI 1 is already in use"));
	zub_properties_destroy(props);
	zub_data_release(settings);
}

TEST_F(AjaPlayout, DestroyWithoutStopGivesTheSelectionBack)
{
	start_core();
	zub_output_t *output = make_output(output_json("never started", 1));
	ASSERT_NE(output, nullptr);
	aja::CardEntryPtr entry = aja::CardManager::Instance().GetCardEntry(card_id_);
	EXPECT_FALSE(entry->ChannelReady(NTV2_CHANNEL2, "another"));
	zub_output_release(output);
	outputs_.clear();
	EXPECT_TRUE(entry->ChannelReady(NTV2_CHANNEL2, "another"));
}
