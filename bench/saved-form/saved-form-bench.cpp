/* Saves and loads a scene collection of 500 sources (blocks and tones, every fifth with a
 * filter) and 50 scenes of 10 items each, and has jq parse and re-serialise the same JSON
 * file in the same run.  Prints the best time of each over the iterations and the ratio
 * of the core's save plus load to jq's round trip.
 *
 * Usage: bench-saved-form [iterations (default 5)] */
#include "collection.h"
#include "zub-scene.h"
#include "util/base.h"
#include "util/platform.h"
#include "scenes-test.h"

#include "peer-process.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// 50 scenes of 10 items use 500 slots, so each source lands in exactly one scene; changing one of
// these constants breaks that.
const int SOURCES = 500;
const int SCENES = 50;
const int ITEMS_PER_SCENE = 10;

void quiet_log(int, const char *, va_list, void *) {}

double ms_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
	    .count();
}

/* The collection, made through the core's own calls, as the text a save writes. */
std::string make_collection()
{
	std::vector<zub_source_t *> sources;
	for (int i = 0; i < SOURCES; i++) {
		std::string name = "source " + std::to_string(i);
		zub_data_t *settings = zub_data_create();
		// Sizes vary with the index, widths from 32 to 95 and heights from 18 to 49, so the saved
		// settings differ between sources.
		zub_data_set_int(settings, "width", 32 + i % 64);
		zub_data_set_int(settings, "height", 18 + i % 32);
		// The multiplication binds first and wraps at 32 bits, spreading the colours; the OR then
		// forces the top byte to ff.
		zub_data_set_int(settings, "left", 0xff000000u | (uint32_t)i * 2654435761u);
		zub_data_set_int(settings, "right", 0xff808080);
		zub_source_t *source =
		    zub_source_create(i % 4 ? T_BLOCK : T_TONE, name.c_str(), settings, nullptr);
		zub_data_release(settings);
		// Both conditions hold only for multiples of 20, so 25 sources get a gain filter, each of
		// them a tone.
		if (i % 5 == 0 && i % 4 == 0) {
			zub_source_t *filter = zub_source_create(T_GAIN, "gain", nullptr, nullptr);
			zub_source_filter_add(source, filter);
			// Drops only the reference from creation; the filter stays attached to its source.
			zub_source_release(filter);
		}
		sources.push_back(source);
	}
	std::vector<zub_scene_t *> scenes;
	for (int s = 0; s < SCENES; s++) {
		zub_scene_t *scene = zub_scene_create(("scene " + std::to_string(s)).c_str());
		for (int k = 0; k < ITEMS_PER_SCENE; k++) {
			zub_sceneitem_t *item =
			    zub_scene_add(scene, sources[(s * ITEMS_PER_SCENE + k) % SOURCES]);
			struct vec2 pos;
			vec2_set(&pos, (float)(k * 37 % 1920), (float)(k * 53 % 1080));
			zub_sceneitem_set_pos(item, &pos);
			zub_sceneitem_set_rot(item, (float)(k * 15));
		}
		scenes.push_back(scene);
	}
	// The save has to come before the releases below, while the scenes and sources still exist.
	std::string json = save_collection();
	for (zub_scene_t *scene : scenes)
		zub_scene_release(scene);
	for (zub_source_t *source : sources)
		zub_source_release(source);
	// Destruction finishes on another thread, so this waits until the originals are gone before
	// anything loads the same names.
	os_task_queue_wait(zub->destruction_task_thread);
	return json;
}

} // namespace

int main(int argc, char **argv)
{
	// atoi gives 0 for text that is not a number, which is raised to 1 so that the loop runs and
	// the best times are real.
	int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
	base_set_log_handler(quiet_log, nullptr);
	if (!zub_startup("en-US", nullptr, nullptr))
		return 1;
	// The block, tone and gain types must be known to the core before make_collection creates
	// sources of them.
	register_saved_form_types();

	const std::string json = make_collection();
	char dir[] = "/tmp/bench-saved-form-XXXXXX";
	if (!mkdtemp(dir))
		return 1;
	const std::string path = std::string(dir) + "/collection.json";
	const std::string out = std::string(dir) + "/jq.json";
	std::ofstream(path, std::ios::binary) << json;

	// Starts far above a real time, so the first iteration replaces each value; keeping the
	// minimum filters out runs slowed by other load.
	double best_load = 1e30, best_save = 1e30, best_jq = 1e30;
	for (int i = 0; i < iterations; i++) {
		Collection collection;
		auto start = std::chrono::steady_clock::now();
		if (!collection.load(json.c_str()))
			return 1;
		best_load = std::min(best_load, ms_since(start));

		start = std::chrono::steady_clock::now();
		zub_data_array_t *saved = zub_save_sources();
		zub_data_t *document = zub_data_create();
		zub_data_set_array(document, "sources", saved);
		// Asking for the text makes the core write the JSON, so this call belongs inside the timed
		// part.
		size_t length = strlen(zub_data_get_json(document));
		best_save = std::min(best_save, ms_since(start));
		zub_data_release(document);
		zub_data_array_release(saved);
		// Clearing and waiting happen outside the timings, so teardown is not counted and does not
		// run into jq's time or the next load.
		collection.clear();
		os_task_queue_wait(zub->destruction_task_thread);
		// Guards against timing a save that lost its content: for 200000 bytes of input, fewer
		// than 100000 bytes back ends the run.
		if (length < json.size() / 2)
			return 1;

		peer::Options options;
		// jq writes to a file, so its time covers process start, reading, parsing and writing,
		// while the core works in memory.
		options.stdout_path = out;
		start = std::chrono::steady_clock::now();
		if (!peer::run({"jq", "-c", ".", path}, options).ok()) {
			fprintf(stderr, "jq failed\n");
			return 1;
		}
		best_jq = std::min(best_jq, ms_since(start));
	}
	// rmdir removes only an empty directory, so both files go first.
	unlink(path.c_str());
	unlink(out.c_str());
	rmdir(dir);
	zub_shutdown();

	printf("collection: %d sources, %d scenes, %zu bytes of JSON\n", SOURCES, SCENES,
	       json.size());
	printf("core load (parse + create + complete): %.2f ms\n", best_load);
	printf("core save (save objects + write JSON): %.2f ms\n", best_save);
	printf("jq parse + re-serialise (process included): %.2f ms\n", best_jq);
	// Adds the two best times, which may come from different iterations: 6 ms and 4 ms against 20
	// ms for jq print 0.50.
	printf("ratio (core load + save) / jq: %.2f\n", (best_load + best_save) / best_jq);
	return 0;
}
