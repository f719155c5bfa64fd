/* Shared pieces of the audio tests: a fixture that runs each test in a fresh core whose
 * audio format is set without a raw audio output (the tests drive their own mixer), a
 * test audio source type, an injected clock and helpers to push blocks and run periods. */
#pragma once

#include "zub-source-internal.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <vector>

#define TEST_RATE 48000u

/* The injected clock: every push, setter and hotkey reads this time. */
extern uint64_t test_now;

/* ns of f frames at the test rate, as the core computes it. */
inline uint64_t frames_ns(uint64_t f)
{
	return zub_audio_ns(f, TEST_RATE);
}

/* Stereo planar float block of frames samples per channel, sample i = value(i). */
struct Block {
	std::vector<float> left;
	std::vector<float> right;
	zub_source_audio audio = {};

	Block(uint32_t frames, uint64_t ts, float (*value)(uint32_t));
	/* Reads the planes again after a copy. */
	const zub_source_audio *get();
};

inline float ones(uint32_t)
{
	return 1.0f;
}
/* A ramp that tells sample positions apart. */
inline float ramp(uint32_t i)
{
	return (float)i / 100000.0f;
}

class AudioTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* A public source of the test audio type ("test_audio", input with audio). */
	zub_source_t *make_source(const char *name);
	void push(zub_source_t *source, uint32_t frames, uint64_t ts,
		  float (*value)(uint32_t) = ones);

	std::vector<zub_source_t *> sources_;
};

/* A mixer of its own with six stereo mixes, run period by period. */
class MixRun
{
      public:
	MixRun();
	~MixRun();
	/* Runs the period (start, end); returns what the mix callback returned. */
	bool period(uint64_t start, uint64_t end, uint64_t *out_ts);
	/* Runs the period of frames 1024 at start. */
	bool period(uint64_t start, uint64_t *out_ts)
	{
		return period(start, start + frames_ns(AUDIO_OUTPUT_FRAMES), out_ts);
	}
	float sample(size_t mix, size_t channel, size_t i) const
	{
		return planes_[(mix * 2 + channel) * AUDIO_OUTPUT_FRAMES + i];
	}

	zub_audio_mixer mixer = {};

      private:
	std::vector<float> planes_;
	audio_mix_data mixes_[MAX_AUDIO_MIXES] = {};
};
