/* bench-screen-capture [seconds]: the whole 1920 x 1080 screen of an Xvfb server of its
 * own, with ffplay playing a test video on it, copied by "monitor_capture" into the core at
 * 30 fps, then by ffmpeg's x11grab at 30 fps into a null output, in the same run.  Prints
 * CPU seconds per second, frames per second and the ratios. */
#include "capture-bench.h"
#include "peer-process.h"
#include "x11-test-server.h"

#include <zub-module.h>

#include <cstdio>
#include <cstdlib>

namespace
{

// Measures the two captures one after the other under the same running player, so they never
// compete with each other for CPU. The module runs inside this process and is charged through
// cpu_self, while ffmpeg is a child whose CPU time comes back in its result. Both fill a Figures,
// whose -1 defaults mean that no measurement was made; main tests for values above zero before it
// prints ratios or reports success.
struct Figures {
	double cpu_per_second = -1, fps = -1;
};

Figures CaptureByModule(int seconds)
{
	Figures figures;
	if (!zub_startup("en-US", nullptr, nullptr))
		return figures;
	zub_module_t *module = nullptr;
	if (zub_open_module(&module, X11_CAPTURE_MODULE, X11_CAPTURE_DATA) == 0 &&
	    zub_init_module(module)) {
		zub_data_t *settings = zub_data_create();
		zub_data_set_int(settings, "monitor", 0);
		zub_data_set_bool(settings, "capture_cursor", true);
		// Taken before the source is created and read again after its release, so setup and
		// teardown count towards the cost.
		const double start = cpu_self();
		zub_source_t *source =
		    zub_source_create("monitor_capture", "screen", settings, nullptr);
		std::atomic<bool> stop{false};
		std::atomic<uint64_t> frames{0};
		std::thread consumer([&] { consume_frames(source, stop, &frames); });
		std::this_thread::sleep_for(std::chrono::seconds(seconds));
		stop = true;
		// The consumer uses source, so it has to finish before the reference is released.
		consumer.join();
		zub_source_release(source);
		figures.cpu_per_second = (cpu_self() - start) / seconds;
		figures.fps = (double)frames / seconds;
		zub_data_release(settings);
	}
	zub_shutdown();
	return figures;
}

Figures CaptureByFfmpeg(const std::string &display, int seconds)
{
	Figures figures;
	// The limit leaves 30 s beyond the capture itself: 20 s of capture gives 50000.
	const peer::Result result =
	    peer::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-nostats",
		       "-f", "x11grab", "-framerate", "30", "-video_size", "1920x1080", "-i",
		       display, "-t", std::to_string(seconds), "-progress", "pipe:1", "-f", "null",
		       "-"},
		      (seconds + 30) * 1000);
	if (!result.ok())
		return figures;
	// The progress output repeats a running frame count, so the last "frame=" holds the total;
	// adding 6 steps over that text.
	const size_t at = result.output.rfind("frame=");
	const long frames = at == std::string::npos ? 0 : atol(result.output.c_str() + at + 6);
	figures.cpu_per_second = result.cpu_seconds / seconds;
	figures.fps = (double)frames / seconds;
	return figures;
}

} // namespace

int main(int argc, char **argv)
{
	const int seconds = argc > 1 ? atoi(argv[1]) : 20;
	x11test::xvfb_server xvfb;
	if (!xvfb.start("1920x1080x24")) {
		fprintf(stderr, "Xvfb did not start\n");
		return 1;
	}
	// Set before the player starts, so that it opens its window on the private server.
	setenv("DISPLAY", xvfb.display.c_str(), 1);
	setenv("SDL_VIDEODRIVER", "x11", 1);
	peer::Process player;
	if (!player.start({"ffplay", "-hide_banner", "-loglevel", "error", "-an", "-noborder",
			   "-left", "0", "-top", "0", "-x", "1920", "-y", "1080", "-f", "lavfi",
			   "-i", "testsrc2=size=1920x1080:rate=30"},
			  "")) {
		fprintf(stderr, "ffplay did not start\n");
		return 1;
	}
	// Gives ffplay time to put its picture on the screen before anything is measured.
	std::this_thread::sleep_for(std::chrono::seconds(2));

	const Figures module = CaptureByModule(seconds);
	const Figures ffmpeg = CaptureByFfmpeg(xvfb.display, seconds);
	player.stop();

	printf("screen capture, 1920x1080 at 30 fps for %d s, ffplay playing on the screen\n",
	       seconds);
	printf("monitor_capture: %.3f CPU s/s, %.1f fps\n", module.cpu_per_second, module.fps);
	printf("ffmpeg x11grab:  %.3f CPU s/s, %.1f fps\n", ffmpeg.cpu_per_second, ffmpeg.fps);
	if (module.cpu_per_second > 0 && ffmpeg.cpu_per_second > 0)
		printf("ratio (monitor_capture / ffmpeg): CPU %.2f, fps %.2f\n",
		       module.cpu_per_second / ffmpeg.cpu_per_second, module.fps / ffmpeg.fps);
	return module.fps > 0 && ffmpeg.fps > 0 ? 0 : 1;
}
