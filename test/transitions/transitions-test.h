/* Shared pieces of the transition tests: a fresh core per test with a block type (a sized
 * colour with a settable audio period) and a transition type that counts its start and
 * stop callbacks, records its blend calls and crossfades linearly; helpers to read a
 * transition's state and to collect its signals. */
#pragma once

#include "zub-scene-internal.h"
#include "util/platform.h"
#include "colour-block.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#define T_BLOCK "tr_block"
#define T_TRANSITION "tr_test"
#define TEST_RATE 48000u

/* The block's record: its picture in one colour and the audio of its next period. */
struct TestBlock : ColourBlock {
	/* The next period: every sample `level`, dated `audio_ts` (0: no audio). */
	float level = 0.0f;
	uint64_t audio_ts = 0;
};

/* One call of the transition's blend callback. */
struct BlendCall {
	gs_texture_t *a, *b;
	float t;
	uint32_t cx, cy;
};

struct TestTransition {
	zub_source_t *source = nullptr;
	int starts = 0, stops = 0;
	std::vector<BlendCall> blends;
	/* Draws texture B when set, else texture A, at the render size. */
	bool draw_b = false;
};

void register_transition_test_types();

class TransitionsTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* A new public block (the caller releases it). */
	static zub_source_t *block(const char *name, uint32_t width, uint32_t height,
				   uint32_t color = 0xff0000ff);
	/* A new transition of the test type, public unless private_ (caller releases). */
	static zub_source_t *transition(const char *name, bool private_ = false);

	static TestBlock *block_of(zub_source_t *source)
	{
		return static_cast<TestBlock *>(zub_obj_get_data(source));
	}
	static TestTransition *test_of(zub_source_t *transition)
	{
		return static_cast<TestTransition *>(zub_obj_get_data(transition));
	}
	static zub_transition_state &state(zub_source_t *transition)
	{
		return transition->transition;
	}

	/* The name of a slot's source, "" when empty. */
	static std::string slot(zub_source_t *transition, zub_transition_target target);

	/* Sets the video frame time the progress is read at (no graphics thread runs). */
	static void at(uint64_t ts) { zub->video.video_time = ts; }

	LogCapture log;
};

/* Counts of the six start and stop signals of one transition (own and core-wide); holds a
 * reference of the transition while it listens. */
struct TransitionSignals {
	int start = 0, video_stop = 0, stop = 0;
	int global_start = 0, global_video_stop = 0, global_stop = 0;
	zub_source_t *source = nullptr;

	explicit TransitionSignals(zub_source_t *transition);
	~TransitionSignals();
	std::string summary() const;
};
