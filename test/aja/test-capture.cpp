/* Capture into the core: a 1080p59.94 clip on SDI 1 with every setting "Auto" arrives byte
 * for byte and frame after frame with its eight tones; then a table of cases: HDMI RGB, SD
 * colour tables, format changes on the wire, a fixed format, a lost signal, an unplugged
 * card, a held selection, a rename, hiding, a card switch, a stalled reader and destroy. */
#include "aja-core-test.h"
#include "aja-records.h"
#include "aja-waits.h"

#include "media-io/video-matrices.h"
#include "zub-internal.h"
#include "zub-source-audio.h"
#include "zub-source-internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{

// Reads one frame of a raw file made of frames of the same size. An unopened file or a short read
// gives an empty vector, so a partly filled frame is never returned.
std::vector<uint8_t> read_frame(const std::string &path, size_t size, size_t index)
{
	std::vector<uint8_t> out(size);
	FILE *f = fopen(path.c_str(), "rb");
	if (!f)
		return {};
	// Frame 5 of a 1080p clip at 4147200 bytes a frame starts at byte 20736000.
	fseeko(f, off_t(index * size), SEEK_SET);
	const size_t n = fread(out.data(), 1, size, f);
	fclose(f);
	return n == size ? out : std::vector<uint8_t>();
}

/* The audio the core received from a source: each channel's samples and the block times. */
struct AudioTap {
	// Taken by receive, by count and by a test that reads the vectors, since audio may arrive on
	// another thread than the test's.
	std::mutex mutex;
	std::vector<float> channels[8];
	std::vector<uint64_t> times;
	size_t blocks = 0;
	// The param given at registration is the tap itself, so the tap must outlive the registration.
	// The block and its time are recorded even when a channel has no data.
	static void receive(void *param, zub_source_t *, const struct audio_data *audio, bool)
	{
		auto *tap = static_cast<AudioTap *>(param);
		std::lock_guard<std::mutex> lock(tap->mutex);
		tap->blocks++;
		tap->times.push_back(audio->timestamp);
		for (int c = 0; c < 8; c++) {
			const float *s = reinterpret_cast<const float *>(audio->data[c]);
			// A channel without a plane is skipped, so the channel vectors can differ in length.
			if (s)
				tap->channels[c].insert(tap->channels[c].end(), s,
							s + audio->frames);
		}
	}
	size_t count()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return blocks;
	}
};

// Reads the first eight bytes as a little-endian number: bytes 01 02 followed by six zeros give
// 0x0201, or 513. The frame must hold at least eight bytes.
uint64_t frame_number(const CoreFrame &f)
{
	uint64_t n = 0;
	for (int b = 0; b < 8; b++)
		n |= uint64_t(f.bytes[b]) << (8 * b);
	return n;
}

} // namespace

class AjaCapture : public AjaCoreTest
{
};

TEST_F(AjaCapture, AutoDetectedClipArrivesByteIdenticalWithItsTonesAndTimes)
{
	const int clip_frames = 6;
	const size_t frame_size = 1920 * 1080 * 2;
	const std::string clip = make_clip("uyvy-1080.raw", "uyvy422", 1920, 1080, clip_frames);
	ASSERT_FALSE(clip.empty());
	start_core();
	// The signal is on the wire before the source is made, because the log checks right after
	// make_source expect the formats to be detected already.
	ajasim::set_signal(card_, NTV2_INPUTSOURCE_SDI1, sdi_1080p5994(clip));

	zub_source_t *source = make_source(
	    "cam", "\"ui_prop_input\": 0, \"ui_prop_vid_fmt\": -1, \"ui_prop_pix_fmt\": -1");
	ASSERT_NE(source, nullptr);
	EXPECT_TRUE(log_.has(LOG_INFO, "AJASource::ReadWireFormats - Detected pixel format YUV-8"))
	    << log_.dump();
	EXPECT_TRUE(log_.has(LOG_INFO, "AJASource::ReadWireFormats - Detected video format " +
					   NTV2VideoFormatToString(NTV2_FORMAT_1080p_5994_A)));
	EXPECT_TRUE(log_.has_prefix(LOG_INFO, "[ AJA Crosspoint Routing Preset ]"));
	AudioTap audio;
	zub_source_add_audio_capture_callback(source, AudioTap::receive, &audio);

	std::vector<std::vector<uint8_t>> expected;
	for (int i = 0; i < clip_frames; i++)
		expected.push_back(read_frame(clip, frame_size, size_t(i)));

	/* 10 s of 59.94 fps, each frame checked as it arrives: the first ones, read before the
	 * card had captured into them, hold nothing or an older frame; from the first frame of
	 * the clip on, every frame is the clip's next one. */
	std::vector<uint64_t> times;
	std::vector<int> head; /* clip index of the first frames (-1: none) */
	// Stays -1 until a run of clip frames is found in the head; after that it is the clip index
	// the next frame must have.
	int next = -1;
	size_t mismatched = 0;
	// The expected index moves on whether or not the frame matched, wrapping from 5 to 0. One
	// dropped or repeated frame therefore also counts against the frames after it, as the sequence
	// stays shifted.
	auto check = [&](int index) {
		mismatched += index != next;
		next = (next + 1) % clip_frames;
	};
	step(source, 600, [&](CoreFrame &f) {
		// A frame equal to none of the clip's keeps -1, which counts as a mismatch once the
		// sequence has started.
		int index = -1;
		for (int k = 0; k < clip_frames && index < 0; k++) {
			if (f.bytes == expected[size_t(k)])
				index = k;
		}
		EXPECT_EQ(f.format, VIDEO_FORMAT_UYVY);
		EXPECT_EQ(f.width, 1920u);
		EXPECT_EQ(f.height, 1080u);
		EXPECT_EQ(f.linesize, 3840u);
		times.push_back(f.timestamp);
		if (next >= 0) {
			check(index);
			return;
		}
		head.push_back(index);
		// Six frames are gathered before the search, so it can start at positions 0 to 3 and still
		// see three in a row.
		if (head.size() < 6)
			return;
		// Three consecutive clip frames mark the start. With a head of -1, -1, 0, 1, 2, 3 the run
		// starts at 2, and checking the head from there leaves 4 as the next index expected.
		for (size_t start = 0; start + 2 < head.size() && next < 0; start++) {
			if (head[start] >= 0 &&
			    head[start + 1] == (head[start] + 1) % clip_frames &&
			    head[start + 2] == (head[start] + 2) % clip_frames) {
				// Until the run is found, times has one entry per head frame, so dropping the
				// first start entries leaves the times of the checked frames only.
				times.erase(times.begin(), times.begin() + long(start));
				next = head[start];
				for (size_t k = start; k < head.size(); k++)
					check(head[k]);
			}
		}
		ASSERT_GE(next, 0) << "no run of clip frames arrived";
	});
	// The tap is a local of this test, so the callback has to go before it does. It also means
	// nothing is appended while the samples are analysed.
	zub_source_remove_audio_capture_callback(source, AudioTap::receive, &audio);
	EXPECT_EQ(mismatched, 0u);
	// The run can start no later than the fourth head frame, so 600 frames leave at least 597
	// times; the bound gives away one more.
	EXPECT_GE(times.size(), 596u);

	/* Every channel carries its own tone at 48 kHz. */
	std::lock_guard<std::mutex> lock(audio.mutex);
	for (int c = 0; c < 8; c++) {
		SCOPED_TRACE(c);
		// More than one second of samples per channel at 48 kHz.
		ASSERT_GT(audio.channels[c].size(), 48000u);
		const double own = goertzel(audio.channels[c], ajasim::frequency(c));
		for (int other = 0; other < 8; other++) {
			if (other == c)
				continue;
			// Comparing each channel with all the other tones catches swapped and mixed channels,
			// not just silent ones.
			EXPECT_GT(own,
				  1000 * goertzel(audio.channels[c], ajasim::frequency(other)));
		}
	}
	/* Audio and video leave the thread together: each frame has audio within a frame. */
	size_t near = 0;
	for (uint64_t v : times) {
		for (uint64_t t : audio.times)
			if (std::llabs(int64_t(t) - int64_t(v)) < int64_t(kFrame5994)) {
				near++;
				// Each frame counts once, however many blocks lie near it.
				break;
			}
	}
	// A tenth of the frames may lack a near block: of 597 frames, 537 must have one.
	EXPECT_GE(near, times.size() * 9 / 10);
}

// One value per row of the table at the end of the file; Behaves picks its steps by it.
enum class Case {
	HdmiRgb,
	Sd525,
	FormatChange,
	FixedFormat,
	NoSignal,
	Unplugged,
	HeldSelection,
	Rename,
	HideShow,
	CardSwitch,
	StalledReader,
	Destroy,
};

struct CaptureCase {
	// Becomes part of the test's name, so it must be unique and made of letters, digits and
	// underscores.
	const char *name;
	Case c;
};

class AjaCaptureCase : public AjaCoreTest, public ::testing::WithParamInterface<CaptureCase>
{
      protected:
	// Frames gathered by collect, oldest first. Cases that care only about frames after an event
	// clear it first.
	std::vector<CoreFrame> frames_;
	/* Steps until the source queued n more frames. */
	bool collect(zub_source_t *source, size_t n, uint64_t ns = kFrame5994)
	{
		// Counted on top of what is already there: with 5 frames held and n at 3, the wait is for
		// 8. A drain can bring in more than was asked.
		const size_t want = frames_.size() + n;
		return step_until(
		    [&] {
			    for (CoreFrame &f : drain_frames(source))
				    frames_.push_back(std::move(f));
			    return frames_.size() >= want;
		    },
		    ns);
	}
	// Needs a started core, as the signal is set on card_. The extra text is appended to the
	// settings as it is, so it must begin with a comma.
	zub_source_t *sdi1_source(const std::string &name = "cam", const std::string &extra = "")
	{
		ajasim::set_signal(card_, NTV2_INPUTSOURCE_SDI1, sdi_1080p5994(""));
		return make_source(name, "\"ui_prop_input\": 0" + extra);
	}
};

TEST_P(AjaCaptureCase, Behaves)
{
	// Set before any source exists, so the whole case runs with the short retry wait.
	aja::GetWaits().retryMs = 50;
	const std::string auto_all =
	    "\"ui_prop_vid_fmt\": -1, \"ui_prop_pix_fmt\": -1, \"ui_prop_sdi_transport\": -1";
	switch (GetParam().c) {
	case Case::HdmiRgb: {
		// This case plugs a Kona HDMI card, so it does the setup itself: core, audio, source type,
		// card, stepped clock and signal, and only then the source.
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
		struct zub_audio_info ai = {48000, SPEAKERS_7POINT1};
		ASSERT_TRUE(zub_reset_audio(&ai));
		zub_register_source(&aja::source_info);
		aja::CardEntryPtr entry = plug("Kona HDMI", "KH0001", &card_);
		ASSERT_NE(entry, nullptr);
		card_id_ = entry->GetCardID();
		ajasim::set_stepped_clock(card_, true);
		ajasim::Signal s;
		s.format = NTV2_FORMAT_1080p_5994_A;
		s.pixels = NTV2_FBF_24BIT_BGR;
		s.hdmiRGB = true;
		ajasim::set_signal(card_, NTV2_INPUTSOURCE_HDMI1, s);
		zub_source_t *source = make_source("hdmi", "\"ui_prop_input\": 14, " + auto_all);
		frames_ = step(source, 10);
		// Also makes the index of the last frame but one below valid.
		ASSERT_GE(frames_.size(), 8u);
		const CoreFrame &f = frames_.back();
		EXPECT_EQ(f.format, VIDEO_FORMAT_BGR3);
		EXPECT_EQ(f.linesize, 1920u * 3);
		// The frame number in the first bytes goes up by one between the last two frames, so the
		// latest frame is neither a repeat nor after a gap.
		EXPECT_EQ(frame_number(f), frame_number(frames_[frames_.size() - 2]) + 1);
		break;
	}
	case Case::Sd525: {
		start_core();
		ajasim::Signal s;
		s.format = NTV2_FORMAT_525_5994;
		s.vpidA = s.vpidB = 0x81060000; /* 525i YCbCr 4:2:2 */
		ajasim::set_signal(card_, NTV2_INPUTSOURCE_SDI1, s);
		zub_source_t *source = make_source("sd", "\"ui_prop_input\": 0, " + auto_all);
		ASSERT_TRUE(collect(source, 4));
		float matrix[16], lo[3], hi[3];
		// The expected matrix comes from the core's own function and is compared bit for bit, with
		// no tolerance.
		video_format_get_parameters_for_format(VIDEO_CS_601, VIDEO_RANGE_PARTIAL,
						       VIDEO_FORMAT_UYVY, matrix, lo, hi);
		const CoreFrame &f = frames_.back();
		EXPECT_EQ(f.width, 720u);
		EXPECT_EQ(memcmp(f.color_matrix, matrix, sizeof(matrix)), 0);
		EXPECT_FALSE(f.full_range);
		break;
	}
	case Case::FormatChange: {
		start_core();
		zub_source_t *source = sdi1_source("cam", ", " + auto_all);
		ASSERT_TRUE(collect(source, 3));
		ajasim::Signal s = sdi_1080p5994("");
		s.format = NTV2_FORMAT_720p_5994;
		ajasim::set_signal(card_, NTV2_INPUTSOURCE_SDI1, s, 2);
		// The capture thread only asks for an update and returns, so the update is run here on
		// each pass. Frames of the old size can still be queued, which is why the newest one
		// decides.
		EXPECT_TRUE(step_until([&] {
			run_update(source);
			for (CoreFrame &f : drain_frames(source))
				frames_.push_back(std::move(f));
			return !frames_.empty() && frames_.back().width == 1280;
		}));
		EXPECT_TRUE(log_.has(
		    LOG_INFO, "AJASource::CaptureThread: New Video Format detected! Triggering "
			      "'aja_source_update' callback and returning..."));
		EXPECT_TRUE(log_.has_prefix(LOG_INFO, "AJASource::CaptureThread: Current Video "
						      "Format: 1080p59.94"));
		break;
	}
	case Case::FixedFormat: {
		start_core();
		// Fixed values take the place of the -1 that means "Auto" in the other cases.
		zub_source_t *source =
		    sdi1_source("cam", ", \"ui_prop_vid_fmt\": 24, \"ui_prop_pix_fmt\": 1, "
				       "\"ui_prop_sdi_transport\": 0");
		ASSERT_TRUE(collect(source, 3));
		ajasim::Signal s = sdi_1080p5994("");
		s.format = NTV2_FORMAT_720p_5994;
		ajasim::set_signal(card_, NTV2_INPUTSOURCE_SDI1, s);
		// Twenty more frames give the capture thread ample chance to react to the 720p signal
		// before the checks that it did not.
		ASSERT_TRUE(collect(source, 20));
		EXPECT_EQ(frames_.back().width, 1920u);
		EXPECT_EQ(frames_.back().bytes.size(), 3840u * 1080);
		EXPECT_FALSE(log_.has_prefix("AJASource::CaptureThread: New Video Format"));
		EXPECT_EQ(source->defer_update_count, 0);
		break;
	}
	case Case::NoSignal: {
		start_core();
		zub_source_t *source = sdi1_source("cam", ", " + auto_all);
		ASSERT_TRUE(collect(source, 2));
		// A default-made Signal stands for nothing on the wire.
		ajasim::set_signal(card_, NTV2_INPUTSOURCE_SDI1, ajasim::Signal());
		frames_.clear();
		ASSERT_TRUE(collect(source, 3));
		EXPECT_TRUE(log_.has(LOG_DEBUG, "AJASource::CaptureThread: Video format unknown!"));
		EXPECT_TRUE(log_.has(LOG_DEBUG, "AJASource::GenerateTestPattern: Black"));
		const CoreFrame &black = frames_.back();
		// Black in UYVY is chroma 0x80 and luma 0x10. The bytes go U, Y, V, Y, so the first is
		// chroma and the last is luma.
		EXPECT_EQ(black.bytes[0], 0x80);
		EXPECT_EQ(black.bytes[1], 0x10);
		EXPECT_EQ(black.bytes[black.bytes.size() - 1], 0x10);
		break;
	}
	case Case::Unplugged: {
		start_core();
		zub_source_t *source = sdi1_source();
		ASSERT_TRUE(collect(source, 2));
		ajasim::set_plugged(card_, false);
		// The message comes from the update callback, so the update is run on each pass until it
		// finds the card gone.
		EXPECT_TRUE(wait_until([&] {
			run_update(source);
			return log_.has(LOG_ERROR, "aja_source_update: AJA device " + card_id_ +
						       " disconnected?");
		})) << log_.dump();
		EXPECT_TRUE(log_.has(LOG_INFO, "AJASource::Capturethread: Thread loop stopped"));
		break;
	}
	case Case::HeldSelection: {
		start_core();
		sdi1_source("first");
		// Asks for the same input while "first" still holds it.
		make_source("second", "\"ui_prop_input\": 0");
		EXPECT_TRUE(
		    log_.has(LOG_ERROR, "aja_source_update: Could not acquire IOSelection SDI 1"));
		break;
	}
	case Case::Rename: {
		start_core();
		zub_source_t *source = sdi1_source("cam");
		zub_source_set_name(source, "camera 2");
		zub_data_t *settings = zub_source_get_settings(source);
		// The new name reaches the card entry when the source is saved, so the save callback is
		// called by hand. The settings reference taken for it is released right after.
		aja::aja_source_save(source_of(source), settings);
		zub_data_release(settings);
		EXPECT_TRUE(
		    log_.has(LOG_DEBUG, "aja_source_save: Renamed \"cam\" to \"camera 2\""));
		aja::CardEntryPtr entry = aja::CardManager::Instance().GetCardEntry(card_id_);
		// A channel is ready for its owner and for nobody else, so the two answers together show
		// who holds it.
		EXPECT_TRUE(entry->ChannelReady(NTV2_CHANNEL1, "camera 2"));
		EXPECT_FALSE(entry->ChannelReady(NTV2_CHANNEL1, "cam"));
		break;
	}
	case Case::HideShow: {
		start_core();
		zub_source_t *source =
		    sdi1_source("cam", ", \"ui_prop_deactivate_when_not_showing\": true");
		aja::AJASource *s = source_of(source);
		ASSERT_TRUE(collect(source, 2));
		aja::aja_source_hide(s);
		EXPECT_TRUE(log_.has(LOG_DEBUG, "aja_source_hide: deactivated capture thread!"));
		EXPECT_FALSE(s->CaptureRunning());
		aja::CardEntryPtr entry = aja::CardManager::Instance().GetCardEntry(card_id_);
		// Hiding ends the thread but keeps the channel: another name still can't have it.
		EXPECT_FALSE(entry->ChannelReady(NTV2_CHANNEL1, "someone else"));
		// Raised before the show callback so the source counts as showing; the matching decrement
		// ends the case.
		zub_source_inc_showing(source);
		aja::aja_source_show(s);
		EXPECT_TRUE(log_.has(LOG_DEBUG, "aja_source_show: activated capture thread!"));
		EXPECT_TRUE(s->CaptureRunning());
		frames_.clear();
		EXPECT_TRUE(collect(source, 2));
		zub_source_dec_showing(source);
		break;
	}
	case Case::CardSwitch: {
		start_core();
		zub_source_t *source = sdi1_source();
		aja::CardEntryPtr second = plug("KONA 5", "5K0002");
		ASSERT_NE(second, nullptr);
		// Only the device changes. The source gives up its selection on the first card and then
		// reports an invalid one on the second.
		update(source, "{\"ui_prop_device\": \"" + second->GetCardID() + "\"}");
		EXPECT_TRUE(log_.has(LOG_INFO,
				     "aja_source_update: Released IOSelection SDI 1 for card ID " +
					 card_id_));
		EXPECT_TRUE(log_.has(LOG_DEBUG, "aja_source_update: Invalid IOSelection"));
		aja::CardEntryPtr first = aja::CardManager::Instance().GetCardEntry(card_id_);
		EXPECT_TRUE(first->ChannelReady(NTV2_CHANNEL1, "someone else"));
		break;
	}
	case Case::StalledReader: {
		start_core();
		zub_source_t *source = sdi1_source();
		AudioTap audio;
		zub_source_add_audio_capture_callback(source, AudioTap::receive, &audio);
		ASSERT_TRUE(collect(source, 5));
		ajasim::stall_reader(card_, NTV2_CHANNEL1, 400000000);
		ASSERT_TRUE(step_until([&] {
			return log_.has_prefix(LOG_DEBUG,
					       "AJASource::CaptureThread: Audio overrun (3)! "
					       "Buffer Size: 410624, Bytes Captured: ");
		})) << log_.dump();
		// Noted after the overrun, so only blocks that arrive later can satisfy the next wait and
		// show that audio goes on.
		const size_t blocks = audio.count();
		EXPECT_TRUE(step_until([&] { return audio.count() > blocks + 2; }));
		frames_.clear();
		EXPECT_TRUE(collect(source, 3));
		zub_source_remove_audio_capture_callback(source, AudioTap::receive, &audio);
		break;
	}
	case Case::Destroy: {
		start_core();
		sdi1_source();
		// Checked first so that the stopped state after the release means something.
		EXPECT_TRUE(ajasim::audio_input_running(card_, NTV2_AUDIOSYSTEM_1));
		release_sources();
		// The entry belongs to the card manager, so it can still be asked once the source is gone.
		aja::CardEntryPtr entry = aja::CardManager::Instance().GetCardEntry(card_id_);
		EXPECT_TRUE(entry->ChannelReady(NTV2_CHANNEL1, "someone else"));
		EXPECT_FALSE(ajasim::audio_input_running(card_, NTV2_AUDIOSYSTEM_1));
		EXPECT_TRUE(log_.has(LOG_DEBUG, "AJA Source Destroy"));
		break;
	}
	}
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AjaCaptureCase,
    ::testing::Values(CaptureCase{"hdmi_rgb_gives_bgr_frames", Case::HdmiRgb},
		      CaptureCase{"sd_525_uses_bt601", Case::Sd525},
		      CaptureCase{"format_change_updates_at_the_new_size", Case::FormatChange},
		      CaptureCase{"fixed_format_keeps_its_size", Case::FixedFormat},
		      CaptureCase{"no_signal_sends_black", Case::NoSignal},
		      CaptureCase{"unplugged_card_ends_the_loop", Case::Unplugged},
		      CaptureCase{"held_selection_is_refused", Case::HeldSelection},
		      CaptureCase{"rename_moves_ownership_at_save", Case::Rename},
		      CaptureCase{"hide_and_show_end_and_relaunch", Case::HideShow},
		      CaptureCase{"card_switch_releases_and_waits", Case::CardSwitch},
		      CaptureCase{"stalled_reader_overruns_audio_once", Case::StalledReader},
		      CaptureCase{"destroy_releases_and_stops_audio", Case::Destroy}),
    [](const ::testing::TestParamInfo<CaptureCase> &info) { return info.param.name; });
