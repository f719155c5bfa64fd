/* bench-card-preview-feed [seconds]: the process CPU time per frame of the preview feed
 * (the program scene rendered to a texture, staged, mapped and copied row by row into the
 * feed's private pipeline, played on a simulated 720p30 card) beside the core's own raw
 * output of the same scene (NV12 at the same size) copied row by row, each
 * measured over the same number of seconds in this run; prints both and their ratio. */
#include "card-output-feed.h"
#include "harness-core.h"
#include "studio-main-window.h"

#include "decklink-sim.h"
#include "media-io/video-io.h"
#include "zub-module.h"
#include "zub-video.h"

#include <QApplication>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

double cpu_ms()
{
	struct rusage u = {};
	getrusage(RUSAGE_SELF, &u);
	return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
	       (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

/* The core's raw NV12 frames copied row by row into a buffer of their own. */
struct RawCopy {
	std::vector<uint8_t> frame = std::vector<uint8_t>(1280 * 720 * 3 / 2);
	std::atomic<int> frames{0};
	static void receive(void *param, struct video_data *data)
	{
		auto *raw = static_cast<RawCopy *>(param);
		for (uint32_t y = 0; y < 720; y++)
			memcpy(raw->frame.data() + (size_t)y * 1280,
			       data->data[0] + (size_t)y * data->linesize[0], 1280);
		for (uint32_t y = 0; y < 360; y++)
			memcpy(raw->frame.data() + (size_t)(720 + y) * 1280,
			       data->data[1] + (size_t)y * data->linesize[1], 1280);
		raw->frames++;
	}
};

/* CPU ms per frame over seconds, with frames() counting the frames made. */
template <class F> double per_frame(int seconds, F frames)
{
	const int before = frames();
	const double start = cpu_ms();
	std::this_thread::sleep_for(std::chrono::seconds(seconds));
	const int made = frames() - before;
	return made > 0 ? (cpu_ms() - start) / made : -1;
}

} // namespace

int main(int argc, char **argv)
{
	const int seconds = argc > 1 ? atoi(argv[1]) : 5;
	unsetenv("DISPLAY");
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	QApplication app(argc, argv);
	decklink_sim_enable(true);
	DeckLinkSimMode mode;
	mode.name = "720p30";
	mode.code = 0x68703330; /* "hp30" */
	mode.width = 1280;
	mode.height = 720;
	mode.duration = 1000;
	mode.scale = 30000;
	DeckLinkSimDevice card;
	card.model = card.display = "DeckLink Mini Monitor";
	card.persistent_id = 7;
	card.input = false;
	card.output = true;
	card.external_keying = true;
	card.output_modes = {mode};
	const int number = decklink_sim_plug(card);
	decklink_sim_settle();

	HarnessCoreConfig config;
	config.run_root = TEST_RUN_TREE;
	config.modules = {"picture-sources", "decklink"};
	config.width = 1280;
	config.height = 720;
	config.fps = 30;
	HarnessCore core;
	std::string error;
	if (!core.start(config, error)) {
		fprintf(stderr, "bench-card-preview-feed: %s\n", error.c_str());
		return 1;
	}
	auto *window = new StudioMainWindow;
	zub_frontend_set_callbacks_internal(window);
	window->zub_frontend_set_current_scene(window->add_scene("Program", 0xFF3366CC));

	/* The core's raw output of the program in its own format (NV12) at the canvas size. */
	RawCopy raw;
	zub_add_raw_video_callback(nullptr, RawCopy::receive, &raw);
	std::this_thread::sleep_for(std::chrono::seconds(1));
	const double raw_ms = per_frame(seconds, [&] { return raw.frames.load(); });
	zub_remove_raw_video_callback(RawCopy::receive, &raw);

	/* The preview feed on the card (keyer 1: the card takes the pipeline's BGRA). */
	double feed_ms = -1;
	{
		CardOutputFeed feed({"decklink_output", "bench program", "bench preview", true});
		zub_data_t *settings = zub_data_create_from_json(
		    "{\"device_hash\": \"7_DeckLink Mini Monitor\", \"keyer\": 1, \"mode_id\": 1}");
		feed.StartPreview(settings);
		zub_data_release(settings);
		if (feed.PreviewActive()) {
			std::this_thread::sleep_for(std::chrono::seconds(1));
			feed_ms = per_frame(seconds, [&] {
				return (int)decklink_sim_output_state(number).shown.size();
			});
		}
	}

	zub_frontend_set_callbacks_internal(nullptr);
	core.stop();
	if (feed_ms < 0) {
		fprintf(stderr, "bench-card-preview-feed: the preview feed played nothing\n");
		return 1;
	}
	printf("1280x720 30 fps, %d s each, process CPU per frame:\n", seconds);
	printf("  preview feed (texture, stage, map, row copy, card): %.3f ms\n", feed_ms);
	printf("  core raw output (NV12, row copy):                    %.3f ms\n", raw_ms);
	printf("  ratio feed / raw: %.2f\n", feed_ms / raw_ms);
	return 0;
}
