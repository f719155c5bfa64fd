// The shared fixture of the AJA capture and playout tests.
#include "aja-core-test.h"
#include "aja-records.h"
#include "aja-waits.h"

#include "util/task.h"
#include "zub-internal.h"

#include <cmath>
#include <unistd.h>

// Runs AJA sources against a simulated KONA 5 whose time moves when the test advances it. A test
// calls start_core, which stores the card's index and ID, then make_source, which builds settings
// from that ID and runs the first update. The step functions advance the card's clock and collect
// the frames the source queued. Sources are kept in sources_, so teardown can release them before
// the core shuts down.
void AjaCoreTest::SetUp()
{
	AjaTest::SetUp();
	aja::GetWaits().retryMs = 250;
	aja::GetWaits().syncCheckNs = 3000000000ull;
}

void AjaCoreTest::start_core()
{
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	struct zub_audio_info ai = {48000, SPEAKERS_7POINT1};
	ASSERT_TRUE(zub_reset_audio(&ai));
	zub_register_source(&aja::source_info);
	zub_register_output(&aja::output_info);
	aja::CardEntryPtr entry = plug("KONA 5", "5K0001", &card_);
	ASSERT_NE(entry, nullptr);
	card_id_ = entry->GetCardID();
	ajasim::set_stepped_clock(card_, true);
}

void AjaCoreTest::release_sources()
{
	for (zub_source_t *s : sources_)
		zub_source_release(s);
	sources_.clear();
	// Destruction finishes on the core's task thread, so releasing alone does not mean the sources
	// are gone.
	if (zub)
		os_task_queue_wait(zub->destruction_task_thread);
}

void AjaCoreTest::TearDown()
{
	release_sources();
	if (zub)
		zub_shutdown();
	AjaTest::TearDown();
}

zub_source_t *AjaCoreTest::make_source(const std::string &name, const std::string &extra)
{
	// The extra text is bare JSON members without braces: "a": 1 becomes {"ui_prop_device": "<card
	// ID>", "a": 1}.
	std::string json = "{\"ui_prop_device\": \"" + card_id_ + "\"";
	if (!extra.empty())
		json += ", " + extra;
	json += "}";
	zub_data_t *settings = zub_data_create_from_json(json.c_str());
	zub_source_t *source = zub_source_create("aja_source", name.c_str(), settings, nullptr);
	zub_data_release(settings);
	if (source) {
		sources_.push_back(source);
		run_update(source);
	}
	return source;
}

aja::AJASource *AjaCoreTest::source_of(zub_source_t *source)
{
	return static_cast<aja::AJASource *>(zub_obj_get_data(source));
}

void AjaCoreTest::update(zub_source_t *source, const std::string &json)
{
	zub_data_t *settings = zub_data_create_from_json(json.c_str());
	zub_source_update(source, settings);
	zub_data_release(settings);
	run_update(source);
}

void AjaCoreTest::step(zub_source_t *source, int frames,
		       const std::function<void(CoreFrame &)> &take, uint64_t ns)
{
	for (int i = 0; i < frames; i++) {
		/* A real reader waits well before the interrupt; step only once it does. */
		for (int t = 0; t < 5000 && ajasim::waiters(card_, NTV2_CHANNEL1) == 0; t++)
			usleep(200);
		// Reached after at most 5000 * 200 us = 1 s, even if no reader is waiting by then.
		ajasim::advance(card_, ns);
		/* The thread takes a step within a few milliseconds; give it up to 1 s. */
		bool got = false;
		// Polls until at least one frame arrives. A step that yields none just ends after about 1
		// s, so callers must count the frames themselves.
		for (int t = 0; t < 1000 && !got; t++) {
			for (CoreFrame &f : drain_frames(source)) {
				take(f);
				got = true;
			}
			if (!got)
				usleep(1000);
		}
	}
}

std::vector<CoreFrame> AjaCoreTest::step(zub_source_t *source, int frames, uint64_t ns)
{
	std::vector<CoreFrame> out;
	step(
	    source, frames, [&](CoreFrame &f) { out.push_back(std::move(f)); }, ns);
	return out;
}

bool AjaCoreTest::step_until(const std::function<bool()> &cond, uint64_t ns)
{
	// The condition is tested before each advance, so one that already holds moves no time. 4000
	// rounds of 5 ms make the 20 s limit, and the check after the loop covers the last advance.
	for (int i = 0; i < 4000; i++) {
		if (cond())
			return true;
		ajasim::advance(card_, ns);
		usleep(5000);
	}
	return cond();
}

ajasim::Signal sdi_1080p5994(const std::string &clip)
{
	ajasim::Signal s;
	s.format = NTV2_FORMAT_1080p_5994_A;
	s.pixels = NTV2_FBF_8BIT_YCBCR;
	s.vpidA = 0x89CA0000;
	s.vpidB = 0x89CA0000;
	s.clip = clip;
	return s;
}

double goertzel(const std::vector<float> &samples, double frequency)
{
	// The samples must be at 48 kHz. For 1000 Hz, w is about 0.1309 and coeff about 1.983.
	const double w = 2 * M_PI * frequency / 48000.0, coeff = 2 * std::cos(w);
	double s1 = 0, s2 = 0;
	for (float x : samples) {
		const double s0 = x + coeff * s1 - s2;
		s2 = s1;
		s1 = s0;
	}
	// Not divided by the block length, so compare blocks of equal size: 480 samples of a 1 kHz
	// sine of amplitude 0.5 give about (0.5 * 480 / 2)^2 = 14400.
	return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}
