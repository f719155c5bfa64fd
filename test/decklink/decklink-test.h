/* Shared pieces of the DeckLink tests: the simulated cards they plug in, a started core with
 * the module's types registered from its static library over a discovery of the test's
 * own, and clips made by ffmpeg (the rest comes from the shared capture-kit.h). */
#pragma once

#include "capture-kit.h"
#include "decklink-input.h"
#include "decklink-instance.h"
#include "decklink-output.h"
#include "decklink-sim.h"
#include "sim-modes.h"
#include "decklink-types.h"
#include "log-capture.h"
#include "zub.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

/* A capture card with format detection, 8 channels and the modes
 * 1: 1080p59.94, 2: 1080p50, 3: 720p60, 4: NTSC, and the tiny 5: "180p60" (320x180). */
DeckLinkSimDevice capture_card(const std::string &name, int64_t persistent_id);
/* A playout card with both keyers and the output modes 1: 1080p50, 2: 1080p60, 3: 180p60. */
DeckLinkSimDevice playout_card(const std::string &name, int64_t persistent_id);
/* The hash a card of that id and model gets. */
std::string hash_of(int64_t persistent_id, const std::string &model);

/* A core with 48 kHz stereo audio (no video), the driver on, the test's discovery started
 * and "decklink-input" and "decklink_output" registered. */
class DeckLinkCoreTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* Plugs a card in and waits until the discovery listed it. */
	int plug(const DeckLinkSimDevice &card);
	/* A "decklink-input" source with these settings (JSON); released at teardown. */
	zub_source_t *make_input(const std::string &json);
	static DeckLinkInput *input_of(zub_source_t *source);
	/* Releases the sources made so far and waits until they are gone, so that none of them
	 * takes up a card plugged in later. */
	void release_sources();
	/* Updates the source with these settings (JSON) and runs the update. */
	static void update(zub_source_t *source, const std::string &json);
	/* Takes the frames queued for source, oldest first. */
	static std::vector<CoreFrame> drain(zub_source_t *source) { return drain_frames(source); }
	/* The settings JSON of a capture of that card: mode, channel format and extras. */
	static std::string capture_json(int64_t persistent_id, const std::string &model,
					long long mode_id, const std::string &extra = "");

	LogCapture log_;
	std::vector<zub_source_t *> sources_;
};

/* ffmpeg's own conversion of a v210 clip to uyvy422; the path, or empty on failure. */
std::string reference_uyvy(const std::string &v210_clip, int width, int height);
