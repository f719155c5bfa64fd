/* The effect engine's cost per frame beside ffmpeg's: 1280 x 720 RGBA frames of testsrc2
 * through EffectHandle::process with whiten 0.5, smooth 0.6 and a tint filter at 0.8, once
 * on an Xvfb server's default display (pixel-pack read-back) and once without a display
 * (surfaceless, direct read-back), each in a process of its own; then ffmpeg's gblur and
 * lutrgb on the same frames, in the same run.
 *
 *   bench-effect-engine [frames]       (default 600) */
#include "effect-handle.h"
#include "peer-process.h"
#include "x11-test-server.h"

#include <X11/Xlib.h>
#include <effect-sdk.h>
#include <zub-source-frame.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Times an effect engine and an ffmpeg filter chain on the same raw RGBA frames. main fills a
// temporary folder with the marker, the tint file and the frames, then starts this same program
// twice with --engine, once with DISPLAY set and once without it. Such a child runs run_engine and
// passes its result back as a line of text on stdout, which main searches for in the captured
// output. ffmpeg runs last, and the folder is removed before the results are printed. The frame
// size and tint constants feed both sides, so changing one here changes both.
constexpr int width = 1280, height = 720;
constexpr float whiten = 0.5f, smooth = 0.6f, tint_amount = 0.8f;
constexpr float tint[3] = {1.2f, 0.95f, 0.7f};

double now_ms()
{
	using namespace std::chrono;
	return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

/* The engine side, in a child process: milliseconds per processed frame on stdout. */
int run_engine(const std::string &folder, int frames)
{
	// The engine is one instance per process, so the two display cases can't share a process. It
	// is initialised before the nodes and the filter are set.
	EffectHandle &engine = Singleton<EffectHandle>::get_instance();
	const std::string composer = folder + "/composer";
	if (engine.InitializeHandle(width, height, folder + "/model", composer) != 0) {
		fprintf(stderr, "the engine did not start\n");
		return 1;
	}
	const std::string beauty = composer + "/beauty_Android_live";
	engine.UpdateComposerNode(beauty, "whiten", whiten);
	engine.UpdateComposerNode(beauty, "smooth", smooth);
	engine.SetColorFilter(folder + "/lut");
	engine.SetIntensity(BEF_INTENSITY_TYPE_GLOBAL_FILTER_V2, tint_amount);

	// One buffer of 1280 * 720 * 4 = 3,686,400 bytes serves the whole run. The frame keeps a bare
	// pointer into it, so the vector must not be resized after this.
	std::vector<uint8_t> pixels((size_t)width * height * 4);
	zub_source_frame frame = {};
	frame.data[0] = pixels.data();
	frame.linesize[0] = width * 4;
	frame.width = width;
	frame.height = height;
	std::ifstream in(folder + "/frames.rgba", std::ios::binary);
	double total = 0;
	for (int i = 0; i < frames; i++) {
		// The file must hold at least the requested number of frames; a short read ends the child
		// with status 1 and no result line.
		if (!in.read(reinterpret_cast<char *>(pixels.data()),
			     (std::streamsize)pixels.size()))
			return 1;
		// The clock covers process() alone, so reading the file stays out of the engine's figure.
		const double start = now_ms();
		if (engine.process(&frame) != 0)
			return 1;
		total += now_ms() - start;
	}
	printf("ms_per_frame %.3f\n", total / frames);
	return 0;
}

// Builds the lutrgb expression for one channel: lift the value halfway to white, multiply by the
// gain, clip, then blend by tint_amount. With val 100 and gain 1.2 the lifted value is 177.5, the
// product 213, and the result 177.5 + 35.5 * 0.8 = 205.9. The 0.5 repeats the whiten constant as
// text, so the two must be changed together.
std::string lut_channel(float gain)
{
	char expr[256];
	const char *w = "(val+(255-val)*0.5)";
	snprintf(expr, sizeof(expr), "%s+(clip(%s*%.3f,0,255)-%s)*%.2f", w, w, gain, w,
		 tint_amount);
	return expr;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc == 4 && std::string(argv[1]) == "--engine")
		return run_engine(argv[2], atoi(argv[3]));
	// Zero, a negative count or text that is not a number gives one frame, so the divisions by
	// frames below stay valid.
	const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 600;

	char templ[] = "/tmp/bench-effect-engine-XXXXXX";
	const std::string folder = mkdtemp(templ);
	fs::create_directories(folder + "/model");
	fs::create_directories(folder + "/composer/beauty_Android_live");
	fs::create_directories(folder + "/lut");
	// Both streams are temporaries that close at the end of their statement, so the files are
	// complete before a child opens them.
	std::ofstream(folder + "/model/" BEF_MODEL_MARKER) << "stand-in models\n";
	std::ofstream(folder + "/lut/" BEF_TINT_FILE)
	    << tint[0] << " " << tint[1] << " " << tint[2] << "\n";
	const std::string raw = folder + "/frames.rgba";
	const std::string size = std::to_string(width) + "x" + std::to_string(height);
	peer::Options to_file;
	to_file.timeout_ms = 600000;
	if (!peer::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
			"testsrc2=size=" + size + ":rate=30", "-frames:v", std::to_string(frames),
			"-pix_fmt", "rgba", "-f", "rawvideo", "-y", raw},
		       to_file)
		 .ok()) {
		fprintf(stderr, "ffmpeg could not make the frames\n");
		return 1;
	}

	char self[4096] = {};
	// readlink adds no terminator; the zeroed array and the byte held back supply it.
	if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0)
		return 1;
	x11test::xvfb_server xvfb;
	if (!xvfb.start("1280x720x24"))
		return 1;
	/* Holds the server up while EGL's probing connections come and go. */
	Display *keep_alive = XOpenDisplay(xvfb.display.c_str());

	// ms stays at -1 unless a child succeeds and prints its line, and the report shows that row as
	// failed.
	struct Row {
		const char *name;
		bool display;
		double ms = -1;
	} rows[] = {{"engine, Xvfb default display", true}, {"engine, surfaceless", false}};
	for (Row &row : rows) {
		if (row.display)
			setenv("DISPLAY", xvfb.display.c_str(), 1);
		else
			unsetenv("DISPLAY");
		peer::Result r =
		    peer::run({self, "--engine", folder, std::to_string(frames)}, 600000);
		/* The context's texts come first on the same output. */
		const size_t at = r.output.rfind("ms_per_frame ");
		// 13 is the length of "ms_per_frame " with its trailing space, so atof starts at the
		// number.
		if (r.ok() && at != std::string::npos)
			row.ms = atof(r.output.c_str() + at + 13);
	}
	// The connection is closed while the server still runs, and only if it was opened.
	if (keep_alive)
		XCloseDisplay(keep_alive);
	xvfb.stop();

	// The single quotes keep the commas inside clip() from being read as separators between
	// filters.
	const std::string filter = "gblur=sigma=3,lutrgb=r='" + lut_channel(tint[0]) + "':g='" +
				   lut_channel(tint[1]) + "':b='" + lut_channel(tint[2]) + "'";
	const double start = now_ms();
	const bool ffmpeg_ok =
	    peer::run({"ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", size,
		       "-i", raw, "-vf", filter, "-f", "null", "-"},
		      600000)
		.ok();
	// Unlike the engine's figure this spans the whole process, start-up and file reading included:
	// 6000 ms over 600 frames gives 10 ms.
	const double ffmpeg_ms = (now_ms() - start) / frames;
	fs::remove_all(folder);
	if (!ffmpeg_ok) {
		fprintf(stderr, "ffmpeg failed on the frames\n");
		return 1;
	}

	printf("%d frames of %dx%d RGBA (whiten %.1f, smooth %.1f, tint %.1f)\n", frames, width,
	       height, whiten, smooth, tint_amount);
	printf("%-34s %10.2f ms/frame\n", "ffmpeg gblur+lutrgb (whole run)", ffmpeg_ms);
	for (const Row &row : rows) {
		if (row.ms < 0)
			printf("%-34s     failed\n", row.name);
		else
			printf("%-34s %10.2f ms/frame   ratio to ffmpeg %.2f\n", row.name, row.ms,
			       row.ms / ffmpeg_ms);
	}
	return 0;
}
