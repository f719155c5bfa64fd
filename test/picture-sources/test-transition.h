/* A small transition type registered by the tests under the ids the slideshow asks for,
 * and stand-ins for the core's transition calls that drive it: every start and set is
 * journalled, the progress and the audio it reports are set by the test.  The program
 * exports the stand-ins, so they take the place of the core's functions of the same names
 * for the module it loads. */
#pragma once

#include "zub.h"
#include "zub-source-audio.h"

#include <string>
#include <vector>

struct TestTransition {
	zub_source_t *source = nullptr;
	zub_source_t *shown = nullptr; /* what it shows now, one reference */
	/* "start:<picture>:<ms>", "start:null:<ms>" and "set:<picture>", oldest first; a
	 * picture is named by its file's last component. */
	std::vector<std::string> calls;
	float time = 1.0f;
	uint32_t cx = 0, cy = 0, alignment = 99;
	int scale_type = -1;
	bool audio_pending = true;
	uint64_t audio_ts = 0;
	float *planes[MAX_AUDIO_MIXES][MAX_AUDIO_CHANNELS] = {};
};

/* Registers the four transition ids the slideshow uses. */
void register_test_transitions();
/* The test record behind a transition source. */
TestTransition *test_transition(zub_source_t *transition);
/* The file name (last component) of an image source's "file". */
std::string picture_name(zub_source_t *image);
