/* bench-aja-dialog-feeds [seconds]: the process CPU seconds per stream second of the AJA
 * output dialog's two feeds: the program (the core's main video and audio) on SDI 1 and
 * the preview (a second scene rendered into the feed's private pipeline) on SDI 2 of a
 * simulated KONA 5, both 1280x720 at 59.94 fps in 8-bit YCbCr, for the given seconds
 * (default 20); beside ffmpeg -re making the same two 720p UYVY feeds from test sources
 * into null sinks over the same time.  Prints both and their ratio. */
#include "card-output-feed.h"
#include "harness-core.h"
#include "studio-main-window.h"

#include "ajasim.h"
#include "peer-process.h"
#include "zub-module.h"

#include <QApplication>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{

double cpu_seconds()
{
	struct rusage u = {};
	getrusage(RUSAGE_SELF, &u);
	return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
	       u.ru_stime.tv_usec / 1e6;
}

std::string feed_settings(int io, const char *outputID)
{
	return std::string("{\"ui_prop_device\": \"Kona5_BENCH1\", \"ui_prop_output\": ") +
	       std::to_string(io) +
	       ", \"ui_prop_vid_fmt\": 4, \"ui_prop_pix_fmt\": 1, \"ui_prop_sdi_transport\": 0, "
	       "\"aja_output_id\": \"" +
	       outputID + "\"}";
}

/* Process CPU seconds per stream second of both feeds; frames counts what each of the two
 * connectors showed. */
double run_ours(int seconds, uint64_t frames[2])
{
	const int card = ajasim::add_card("KONA 5", "BENCH1");
	HarnessCoreConfig config;
	config.run_root = TEST_RUN_TREE;
	config.modules = {"picture-sources", "aja"};
	config.width = 1280;
	config.height = 720;
	config.fps = 60000;
	config.fps_den = 1001;
	HarnessCore core;
	std::string error;
	if (!core.start(config, error)) {
		fprintf(stderr, "bench-aja-dialog-feeds: %s\n", error.c_str());
		return -1;
	}
	auto *window = new StudioMainWindow;
	zub_frontend_set_callbacks_internal(window);
	window->zub_frontend_set_current_scene(window->add_scene("Program", 0xFF3366CC));
	window->zub_frontend_set_preview_program_mode(true);
	window->zub_frontend_set_current_preview_scene(window->add_scene("Preview", 0xFFCC6633));

	std::atomic<uint64_t> shown[2] = {{0}, {0}};
	ajasim::set_video_tap(card, [&](const ajasim::TapFrame &f) {
		if (f.dest == NTV2_OUTPUTDESTINATION_SDI1 || f.dest == NTV2_OUTPUTDESTINATION_SDI2)
			shown[f.dest - NTV2_OUTPUTDESTINATION_SDI1]++;
	});
	double result = -1;
	{
		CardOutputFeed feed({"aja_output", "aja_output", "aja_preview_output", false});
		zub_data_t *program = zub_data_create_from_json(feed_settings(0, "aja_output").c_str());
		zub_data_t *preview =
		    zub_data_create_from_json(feed_settings(1, "aja_preview_output").c_str());
		feed.StartProgram(program);
		feed.StartPreview(preview);
		zub_data_release(program);
		zub_data_release(preview);
		if (feed.ProgramActive() && feed.PreviewActive()) {
			std::this_thread::sleep_for(std::chrono::seconds(1));
			const uint64_t before[2] = {shown[0], shown[1]};
			const double start = cpu_seconds();
			std::this_thread::sleep_for(std::chrono::seconds(seconds));
			result = (cpu_seconds() - start) / seconds;
			for (int i = 0; i < 2; i++)
				frames[i] = shown[i] - before[i];
		}
	}
	ajasim::set_video_tap(card, nullptr);
	zub_frontend_set_callbacks_internal(nullptr);
	core.stop();
	ajasim::remove_all();
	return result;
}

/* CPU seconds per stream second of ffmpeg making the two feeds. */
double run_ffmpeg(int seconds)
{
	const std::string source = "testsrc2=size=1280x720:rate=60000/1001";
	std::vector<std::string> args = {"ffmpeg", "-v",    "error", "-nostdin", "-re", "-f",
					 "lavfi",  "-i",    source,  "-re",      "-f",  "lavfi",
					 "-i",     source};
	for (const char *input : {"0:v", "1:v"})
		args.insert(args.end(), {"-map", input, "-t", std::to_string(seconds), "-pix_fmt",
					 "uyvy422", "-c:v", "rawvideo", "-f", "null", "-"});
	const peer::Result r = peer::run(args, (seconds + 60) * 1000);
	return r.ok() ? r.cpu_seconds / seconds : -1;
}

} // namespace

int main(int argc, char **argv)
{
	const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
	unsetenv("DISPLAY");
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	QApplication app(argc, argv);

	uint64_t frames[2] = {0, 0};
	const double ours = run_ours(seconds, frames);
	const double theirs = run_ffmpeg(seconds);
	if (ours < 0 || theirs < 0 || !frames[0] || !frames[1]) {
		fprintf(stderr, "bench-aja-dialog-feeds: a run failed (ours %.3f, ffmpeg %.3f)\n",
			ours, theirs);
		return 1;
	}
	printf("two feeds, 1280x720 at 59.94 fps in 8-bit YCbCr 4:2:2, %d s each "
	       "(SDI 1 showed %llu frames, SDI 2 %llu)\n",
	       seconds, (unsigned long long)frames[0], (unsigned long long)frames[1]);
	printf("  tavicast program + preview on a simulated KONA 5: %.3f CPU s per stream s\n",
	       ours);
	printf("  ffmpeg -re testsrc2 x2 -> uyvy422 -> null:        %.3f CPU s per stream s\n",
	       theirs);
	printf("  ratio (tavicast / ffmpeg): %.2f\n", ours / theirs);
	return 0;
}
