/* Shared pieces of the AJA capture and playout tests: a started core with 48 kHz 7.1 audio
 * and both AJA types registered from the module's static library, a KONA 5 whose clock
 * the test steps, sources made from settings, the signals put on its inputs, and a Goertzel
 * measure of a tone. */
#pragma once

#include "aja-source.h"
#include "aja-test.h"
#include "capture-kit.h"

#include <string>
#include <vector>

/* One period of 1080p59.94 (and of a 59.94 field), rounded up so each step counts one. */
constexpr uint64_t kFrame5994 = 16683334;

class AjaCoreTest : public AjaTest
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* Starts the core's audio (48 kHz 7.1) and registers the types; plugs the card. */
	void start_core();
	/* An "aja_source" on the card with these extra settings (JSON members), updated;
	 * released at teardown. */
	zub_source_t *make_source(const std::string &name, const std::string &extra);
	static aja::AJASource *source_of(zub_source_t *source);
	/* Runs the source's deferred update. */
	static void update(zub_source_t *source, const std::string &json);
	/* Steps the card's clock by frames periods of ns each, one at a time, giving the
	 * capture thread time to take each; each frame the source queued meanwhile goes to
	 * take (frames are large: a long run looks at them one by one). */
	void step(zub_source_t *source, int frames, const std::function<void(CoreFrame &)> &take,
		  uint64_t ns = kFrame5994);
	/* The same, keeping the frames. */
	std::vector<CoreFrame> step(zub_source_t *source, int frames, uint64_t ns = kFrame5994);
	/* Steps until cond holds (at most 20 s of real time). */
	bool step_until(const std::function<bool()> &cond, uint64_t ns = kFrame5994);
	/* Releases the sources made so far and waits until they are gone. */
	void release_sources();

	int card_ = -1;
	std::string card_id_;
	std::vector<zub_source_t *> sources_;
};

/* A 1080p59.94 signal of the clip (or the numbered pattern) with the SDI payload identifier of
 * 1080p YCbCr 4:2:2 (standard byte 0x89). */
ajasim::Signal sdi_1080p5994(const std::string &clip);

/* Power of the frequency in a block of samples at 48 kHz (Goertzel). */
double goertzel(const std::vector<float> &samples, double frequency);
