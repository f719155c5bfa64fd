/* bench-media-thumbnails [clips] [rounds]: thumbnails of 1080p H.264 clips (default
 * twenty) through GetMediaPicture (a private media source's "get_picture"), beside
 * `ffmpeg -ss 0 -i clip -frames:v 1 out.bmp` for the same clips in the same run.  Prints
 * the best round's milliseconds per thumbnail of each and their ratio. */
#include "media-source-param.h"
#include "peer-process.h"

#include "zub-module.h"
#include "zub.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Runs the round up to `rounds` times and keeps the fastest, divided by the items it handled: 20
// clips in 500 ms give 25 ms each. The first failing round ends the measurement with -1, which no
// real timing can equal. Both counts must be above zero.
double best_ms_per_item(int rounds, size_t items, const std::function<bool()> &round)
{
	double best = 0;
	for (int r = 0; r < rounds; r++) {
		const auto start = std::chrono::steady_clock::now();
		if (!round())
			return -1;
		const double ms = std::chrono::duration<double, std::milli>(
				      std::chrono::steady_clock::now() - start)
				      .count() /
				  double(items);
		// The first round has to set the value, since no timing would beat the initial 0.
		if (r == 0 || ms < best)
			best = ms;
	}
	return best;
}

} // namespace

int main(int argc, char **argv)
{
	const int count = argc > 1 ? std::atoi(argv[1]) : 20;
	const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
	// atoi gives 0 for text that is not a number, so such arguments also end here.
	if (count <= 0 || rounds <= 0) {
		std::fprintf(stderr, "usage: bench-media-thumbnails [clips] [rounds]\n");
		return 2;
	}

	// mkdtemp writes the chosen name over the X's, so this must be a writable array.
	char tmpl[] = "/tmp/tavi-thumbnails-XXXXXX";
	if (!mkdtemp(tmpl))
		return 1;
	const std::string dir = tmpl;
	std::vector<std::string> clips;
	std::printf("making %d 1080p H.264 clips...\n", count);
	for (int i = 0; i < count; i++) {
		const std::string clip = dir + "/clip" + std::to_string(i) + ".mp4";
		const std::string source = (i % 2 ? "testsrc2" : "testsrc") +
					   std::string("=size=1920x1080:rate=30:duration=2");
		if (!peer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-c:v",
				"libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", clip})
			 .ok()) {
			std::fprintf(stderr, "ffmpeg could not make %s\n", clip.c_str());
			return 1;
		}
		clips.push_back(clip);
	}

	zub_add_data_path(TAVI_CORE_DATA_DIR);
	if (!zub_startup("en-US", (dir + "/config").c_str(), nullptr))
		return 1;
	zub_module_t *module = nullptr;
	// Opening reports success as 0 and initialising as true, hence the two opposite tests.
	if (zub_open_module(&module, TAVI_PLUGIN_DIR "/ffmpeg-media.so",
			    TAVI_PLUGIN_DATA_DIR "/ffmpeg-media") != 0 ||
	    !zub_init_module(module)) {
		std::fprintf(stderr, "the media module did not load\n");
		return 1;
	}

	const double ours = best_ms_per_item(rounds, clips.size(), [&] {
		for (size_t i = 0; i < clips.size(); i++) {
			int64_t duration = 0;
			if (!GetMediaPicture(clips[i], dir + "/ours" + std::to_string(i) + ".bmp",
					     0, duration))
				return false;
		}
		return true;
	});
	// Each clip gets its own ffmpeg process, so process start is part of this figure. -y lets
	// later rounds overwrite the first round's pictures.
	const double theirs = best_ms_per_item(rounds, clips.size(), [&] {
		for (size_t i = 0; i < clips.size(); i++)
			if (!peer::run({"ffmpeg", "-v", "error", "-y", "-ss", "0", "-i", clips[i],
					"-frames:v", "1",
					dir + "/ffmpeg" + std::to_string(i) + ".bmp"})
				 .ok())
				return false;
		return true;
	});
	// The config folder lies inside dir, so the core shuts down before the tree is removed.
	zub_shutdown();
	std::error_code ec;
	// With an error code passed, a failed removal does not throw and the figures are still
	// printed.
	fs::remove_all(dir, ec);

	// Tested after the cleanup, so a failed measurement goes through shutdown and removal too.
	if (ours < 0 || theirs < 0) {
		std::fprintf(stderr, "a thumbnail failed\n");
		return 1;
	}
	std::printf("%zu clips, best of %d rounds\n", clips.size(), rounds);
	std::printf("GetMediaPicture:               %8.2f ms per thumbnail\n", ours);
	std::printf("ffmpeg -ss 0 -frames:v 1:      %8.2f ms per thumbnail\n", theirs);
	std::printf("ratio (ours / ffmpeg):         %8.3f\n", ours / theirs);
	return 0;
}
