/* The program out of the card: SDI 1 shows the core's program frames in order and plays its
 * tone after the preroll, shows black after stop with the card as before; SDI 2 cabled to
 * SDI 1 brings the program back into the core through an "aja_source"; and a card whose
 * audio clock runs slow makes the output drop audio. */
#include "aja-program-test.h"
#include "aja-output.h"
#include "aja-waits.h"
#include "time-scale.h"

#include "zub-source-audio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <unistd.h>

namespace
{

bool is_black(const std::vector<uint8_t> &frame)
{
	for (size_t i = 0; i + 1 < frame.size(); i += 2)
		if (frame[i] != 0x80 || frame[i + 1] != 0x10)
			return false;
	return !frame.empty();
}

/* Channel 0 of 8-channel 32-bit audio. */
void append_channel0(std::vector<int32_t> &out, const uint8_t *bytes, size_t size)
{
	const int32_t *s = reinterpret_cast<const int32_t *>(bytes);
	for (size_t i = 0; i + 8 <= size / 4; i += 8)
		out.push_back(s[i]);
}

} // namespace

class AjaProgram : public AjaProgramTest
{
};

TEST_F(AjaProgram, SdiOneShowsTheProgramFramesAndPlaysItsAudio)
{
	start_program();
	std::mutex tap_mutex;
	std::vector<uint64_t> shown;
	std::vector<int32_t> played;
	ajasim::set_video_tap(card_, [&](const ajasim::TapFrame &f) {
		if (f.dest != NTV2_OUTPUTDESTINATION_SDI1)
			return;
		std::lock_guard<std::mutex> lock(tap_mutex);
		shown.push_back(hash_bytes(f.bytes, f.size));
	});
	ajasim::set_audio_tap(card_, [&](const ajasim::TapAudio &a) {
		if (a.system != NTV2_AUDIOSYSTEM_1)
			return;
		std::lock_guard<std::mutex> lock(tap_mutex);
		append_channel0(played, a.bytes, a.size);
	});
	/* The taps go before what they fill, also when an assertion ends the test early with
	 * the output still running (the card calls its taps under its own lock). */
	struct TapsOff {
		int card;
		~TapsOff()
		{
			ajasim::set_video_tap(card, nullptr);
			ajasim::set_audio_tap(card, nullptr);
		}
	} taps_off{card_};
	CNTV2Card *card = aja::CardManager::Instance().GetCardEntry(card_id_)->GetCard();
	NTV2XptConnections before;
	card->GetConnections(before);

	zub_output_t *output = make_output("program", 0);
	ASSERT_NE(output, nullptr);
	ASSERT_TRUE(zub_output_start(output)) << log_.dump();
	EXPECT_TRUE(log_.has(LOG_INFO, "Output Dest: SDI1 | Audio System: AudSys1 | Video Format: "
				       "525i59.94 | Pixel Format: YUV-8"))
	    << log_.dump();
	/* Before the first program frame reaches the card the connector shows what the card
	 * frames held, for as long as the machine takes to bring the program there: the frames
	 * are looked at once 300 have been shown since the first of the program's and a second
	 * of audio has played (two interrupts a frame: each is shown for both fields, or longer
	 * when the machine is slow). */
	std::vector<uint64_t> shown_copy;
	std::vector<std::pair<uint64_t, uint64_t>> program;
	size_t lead = 0;
	bool enough = false;
	const auto give_up = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(30));
	while (!enough && std::chrono::steady_clock::now() < give_up) {
		bool second_played = false;
		{
			std::lock_guard<std::mutex> lock(tap_mutex);
			shown_copy.assign(shown.begin() + long(std::min<size_t>(10, shown.size())),
					  shown.end());
			second_played = played.size() >= 48000;
		}
		{
			std::lock_guard<std::mutex> lock(mutex_);
			program = program_;
		}
		std::unordered_set<uint64_t> hashes;
		for (const auto &p : program)
			hashes.insert(p.second);
		lead = 0;
		while (lead < shown_copy.size() && !hashes.count(shown_copy[lead]))
			lead++;
		enough = second_played && shown_copy.size() >= lead + 300;
		if (!enough)
			usleep(20000);
	}
	ASSERT_TRUE(enough) << shown_copy.size() << " frames shown, the program's first at "
			    << lead;
	EXPECT_TRUE(log_.has(LOG_DEBUG, "AJAOutput::OutputThread: Audio Preroll complete"));

	/* Every shown frame from the first of the program's on is one of the program's frames,
	 * in time order. */
	shown_copy.erase(shown_copy.begin(), shown_copy.begin() + long(lead));
	size_t at = 0, matched = 0;
	for (uint64_t h : shown_copy) {
		size_t k = at;
		while (k < program.size() && program[k].second != h)
			k++;
		if (k == program.size())
			break;
		at = k;
		matched++;
	}
	EXPECT_EQ(matched, shown_copy.size());

	/* The tone plays out at 48 kHz, sample for sample as the program made it: a second of
	 * what the card played is found whole in the program's audio.  On a loaded machine the
	 * card plays silence while the program's audio comes late, so the last second played is
	 * looked at again (copied out of the locks the audio paths take) until it is one played
	 * whole, for at most 20 s. */
	bool tone = false, whole = false;
	for (int attempt = 0; attempt < 100 && !(tone && whole); attempt++) {
		if (attempt > 0)
			usleep(200000);
		std::vector<int32_t> window;
		{
			std::lock_guard<std::mutex> lock(tap_mutex);
			window.assign(played.end() - 48000, played.end());
		}
		std::vector<float> tail;
		for (size_t i = 24000; i < window.size(); i++)
			tail.push_back(float(window[i]) / 2147483648.0f);
		tone = goertzel(tail, kTone) > 1000 * goertzel(tail, 1500.0);
		std::vector<int32_t> program_audio;
		{
			std::lock_guard<std::mutex> program_lock(mutex_);
			program_audio = program_audio_;
		}
		whole = std::search(program_audio.begin(), program_audio.end(), window.begin(),
				    window.end()) != program_audio.end();
	}
	EXPECT_TRUE(tone) << "the tone is not in the last half second played";
	EXPECT_TRUE(whole) << "no second played is found whole in the program's audio";

	zub_output_stop(output);
	ASSERT_TRUE(wait_until([&] { return log_.has(LOG_INFO, "AJA Output stopped."); }));
	/* The frame store shows black, and keeps showing it; its connector is no longer fed
	 * from it. */
	for (int i = 0; i < 3; i++) {
		const uint32_t at = ajasim::read_register(card_, kRegCh1OutputFrame);
		EXPECT_TRUE(is_black(ajasim::frame_bytes(card_, at))) << "frame " << at;
		usleep(40000);
	}
	NTV2XptConnections after;
	card->GetConnections(after);
	EXPECT_EQ(after, before);
	EXPECT_TRUE(aja::CardManager::Instance().GetCardEntry(card_id_)->ChannelReady(NTV2_CHANNEL1,
										      "another"));
	EXPECT_FALSE(ajasim::audio_output_running(card_, NTV2_AUDIOSYSTEM_1));
	EXPECT_FALSE(log_.has_prefix("AJAOutput::OutputThread: Thread stopped."));
}

TEST_F(AjaProgram, SdiTwoCabledToSdiOneBringsTheProgramBack)
{
	start_program();
	ajasim::set_cable(card_, NTV2_OUTPUTDESTINATION_SDI2, NTV2_INPUTSOURCE_SDI1);
	zub_output_t *output = make_output("loop", 1);
	ASSERT_NE(output, nullptr);
	ASSERT_TRUE(zub_output_start(output)) << log_.dump();
	ASSERT_TRUE(wait_until([&] {
		std::lock_guard<std::mutex> lock(mutex_);
		return program_.size() > 10;
	}));

	/* The cable carries no payload identifier: the pixel format is given. */
	zub_source_t *source = make_source("loop", "\"ui_prop_input\": 0, \"ui_prop_pix_fmt\": 1");
	ASSERT_NE(source, nullptr);
	EXPECT_TRUE(
	    log_.has(LOG_INFO, "AJASource::ReadWireFormats - Detected video format 525i59.94"))
	    << log_.dump();
	std::mutex audio_mutex;
	std::vector<float> heard;
	auto on_audio = [](void *param, zub_source_t *, const struct audio_data *a, bool) {
		auto *pair = static_cast<std::pair<std::mutex *, std::vector<float> *> *>(param);
		std::lock_guard<std::mutex> lock(*pair->first);
		const float *s = reinterpret_cast<const float *>(a->data[0]);
		pair->second->insert(pair->second->end(), s, s + a->frames);
	};
	std::pair<std::mutex *, std::vector<float> *> audio_param{&audio_mutex, &heard};
	zub_source_add_audio_capture_callback(source, on_audio, &audio_param);

	/* Frames come back as the program made them: each captured frame is one of the
	 * program's latest at PSNR of 40 dB or better. */
	size_t checked = 0, good = 0;
	EXPECT_TRUE(wait_until([&] {
		for (CoreFrame &f : drain_frames(source)) {
			if (f.width != kWidth || f.bytes.empty() || checked >= 60)
				continue;
			std::lock_guard<std::mutex> lock(mutex_);
			double best = 0;
			for (const auto &p : program_bytes_)
				if (p.size() == f.bytes.size())
					best = std::max(best,
							psnr(p.data(), f.bytes.data(), p.size()));
			checked++;
			good += best >= 40.0;
		}
		std::lock_guard<std::mutex> lock(audio_mutex);
		return checked >= 60 && heard.size() >= 48000;
	}));
	/* The first frames may come before the output showed the program. */
	EXPECT_GE(good, checked - 4);
	/* On a loaded machine the card plays silence while the program's audio comes late, so
	 * the last half second heard is looked at again until the tone is in it, for at most
	 * 20 s. */
	bool tone = false;
	const auto give_up = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(20));
	while (!tone && std::chrono::steady_clock::now() < give_up) {
		std::vector<float> tail;
		{
			std::lock_guard<std::mutex> lock(audio_mutex);
			tail.assign(heard.end() - 24000, heard.end());
		}
		tone = goertzel(tail, kTone) > 1000 * goertzel(tail, 1500.0);
		if (!tone)
			usleep(200000);
	}
	zub_source_remove_audio_capture_callback(source, on_audio, &audio_param);
	EXPECT_TRUE(tone) << "the tone is not in the last half second heard";
	zub_output_stop(output);
}

TEST_F(AjaProgram, ACardAudioClockRunningSlowMakesTheOutputDropAudio)
{
	/* Checks every 100 ms; the card plays its audio 5 % slow, so audio piles up on it. */
	aja::GetWaits().syncCheckNs = 100000000;
	start_program();
	ajasim::set_audio_drift(card_, -50000);
	zub_output_t *output = make_output("drift", 0);
	ASSERT_NE(output, nullptr);
	ASSERT_TRUE(zub_output_start(output));
	EXPECT_TRUE(wait_until([&] {
		return log_.has_prefix(LOG_DEBUG, "AJAOutput::DMAAudioFromQueue: Drop ");
	})) << log_.dump();
	EXPECT_FALSE(log_.has_prefix(LOG_DEBUG, "AJAOutput::DMAAudioFromQueue: Add "));
	zub_output_stop(output);
}
