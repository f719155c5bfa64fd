// The shared fixture of the DeckLink tests.
#include "decklink-test.h"

#include "fixture-dir.h"
#include "peer-process.h"
#include "util/task.h"
#include "zub-internal.h"
#include "zub-source-internal.h"

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

/* The static library looks module texts up here; the tests see the keys. */
extern "C" const char *module_text(const char *key)
{
	return key;
}

DeckLinkSimDevice capture_card(const std::string &name, int64_t persistent_id)
{
	DeckLinkSimDevice d;
	d.model = name;
	d.display = name;
	d.persistent_id = persistent_id;
	d.format_detection = true;
	d.max_audio_channels = 8;
	// Mode ids count from 1 in this order: a test that saves mode_id 5 gets mode_180p60(). A mode
	// inserted earlier in the list would renumber those after it.
	d.input_modes = {decklink_sim_mode_1080p5994(), decklink_sim_mode_1080p50(),
			 decklink_sim_mode_720p60(), decklink_sim_mode_ntsc(), mode_180p60()};
	return d;
}

DeckLinkSimDevice playout_card(const std::string &name, int64_t persistent_id)
{
	DeckLinkSimDevice d;
	d.model = name;
	d.display = name;
	d.persistent_id = persistent_id;
	d.input = false;
	d.output = true;
	d.external_keying = true;
	d.internal_keying = true;
	d.output_modes = {decklink_sim_mode_1080p50(), decklink_sim_mode_1080p60(), mode_180p60()};
	return d;
}

std::string hash_of(int64_t persistent_id, const std::string &model)
{
	// An id of 21 and the model "DeckLink 8K Pro" give "21_DeckLink 8K Pro", the form the settings
	// carry as device_hash.
	return std::to_string(persistent_id) + "_" + model;
}

void DeckLinkCoreTest::SetUp()
{
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(zub_reset_audio(&ai));
	// The simulated driver is switched on before the discovery is made and starts its search.
	decklink_sim_enable(true);
	deviceEnum = new DeckLinkDeviceDiscovery();
	ASSERT_TRUE(deviceEnum->StartSearch());
	zub_register_source(&decklink_input_info);
	zub_register_output(&decklink_output_info);
}

void DeckLinkCoreTest::release_sources()
{
	for (zub_source_t *s : sources_)
		zub_source_release(s);
	// Emptied because tests may call this themselves and TearDown() calls it again; a source left
	// in the list would be released twice.
	sources_.clear();
	/* Without a video reset only the destruction queue itself can be waited for. */
	os_task_queue_wait(zub->destruction_task_thread);
}

void DeckLinkCoreTest::TearDown()
{
	release_sources();
	zub_shutdown();
	// gtest runs TearDown() even when an assertion ended SetUp() early, so there may be no
	// discovery yet. The pointer outlives the fixture and is cleared for the next test.
	if (deviceEnum)
		deviceEnum->Release();
	deviceEnum = nullptr;
	decklink_sim_reset();
}

int DeckLinkCoreTest::plug(const DeckLinkSimDevice &card)
{
	const int number = decklink_sim_plug(card);
	decklink_sim_settle();
	return number;
}

zub_source_t *DeckLinkCoreTest::make_input(const std::string &json)
{
	zub_data_t *settings = zub_data_create_from_json(json.c_str());
	zub_source_t *source = zub_source_create("decklink-input", "card", settings, nullptr);
	zub_data_release(settings);
	if (source) {
		// Listed before the update runs, so teardown releases it whatever the test does next. A
		// null source is returned unlisted for the caller to check.
		sources_.push_back(source);
		run_update(source);
	}
	return source;
}

void DeckLinkCoreTest::update(zub_source_t *source, const std::string &json)
{
	zub_data_t *settings = zub_data_create_from_json(json.c_str());
	zub_source_update(source, settings);
	zub_data_release(settings);
	run_update(source);
}

DeckLinkInput *DeckLinkCoreTest::input_of(zub_source_t *source)
{
	// The cast is unchecked: source must be a "decklink-input" one.
	return static_cast<DeckLinkInput *>(zub_obj_get_data(source));
}

std::string DeckLinkCoreTest::capture_json(int64_t persistent_id, const std::string &model,
					   long long mode_id, const std::string &extra)
{
	std::string json = "{\"device_hash\": \"" + hash_of(persistent_id, model) +
			   "\", \"mode_id\": " + std::to_string(mode_id);
	// extra holds bare JSON members, without braces or a leading comma, such as "swap": true.
	// Nothing is escaped.
	if (!extra.empty())
		json += ", " + extra;
	return json + "}";
}

std::string reference_uyvy(const std::string &v210_clip, int width, int height)
{
	const std::string path = v210_clip + ".uyvy";
	struct stat st;
	// A non-empty result of an earlier run is reused, found by the clip's path alone; an empty
	// file is converted again.
	if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
		return path;
	return ffmpeg_fixture(path, {"ffmpeg", "-v", "error", "-y", "-f", "v210", "-s",
				     std::to_string(width) + "x" + std::to_string(height), "-i",
				     v210_clip, "-pix_fmt", "uyvy422", "-f", "rawvideo"});
}
