/* The beauty filter's cost on the graphics thread beside ffmpeg: a 1280 x 720, 30 fps
 * scene of an image source (testsrc2, made by ffmpeg) carrying the module's
 * "beauty_effect_filter", run for N seconds with beauty off and N seconds with whiten,
 * smooth and a LUT on (the beauty settings model writing the commands), the core's
 * average frame time of each; then ffmpeg's gblur and lutrgb on N x 30 frames of the same
 * picture, in the same run: milliseconds per frame and the ratios.
 *
 *   bench-beauty-filter [seconds]       (default 20) */
#include "beauty-setting.h"
#include "peer-process.h"
#include "source-read-back.h"

#include <zub-display.h>
#include <zub-module.h>
#include <zub-video.h>
#include <zub.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace
{

zub_source_t *filterSource = nullptr;

zub_source_t *Lookup()
{
	return filterSource ? zub_source_get_ref(filterSource) : nullptr;
}

double now_ms()
{
	using namespace std::chrono;
	return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool start_core()
{
	zub_add_data_path(TAVI_CORE_DATA_DIR);
	if (!zub_startup("en-US", nullptr, nullptr))
		return false;
	zub_module_t *module = nullptr;
	for (auto [file, data] : {std::pair{PICTURE_SOURCES_MODULE, PICTURE_SOURCES_DATA},
				  std::pair{BEAUTY_EFFECT_MODULE, BEAUTY_EFFECT_DATA}})
		if (zub_open_module(&module, file, data) != 0 || !zub_init_module(module))
			return false;
	return reset_rgba_video(TAVI_GFX_OPENGL_MODULE, 1280, 720, 30) == ZUB_VIDEO_SUCCESS;
}

/* The core's average frame time after `seconds` of the scene as it is. */
double run_scene(int seconds)
{
	std::this_thread::sleep_for(std::chrono::seconds(seconds));
	return (double)zub_get_average_frame_time_ns() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
	const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
	char tmpl[] = "/tmp/tavi-bench-beauty-filter-XXXXXX";
	if (!mkdtemp(tmpl))
		return 1;
	const std::string dir = tmpl;
	setenv("TAVI_CONFIG_ROOT", dir.c_str(), 1);
	unsetenv("DISPLAY");
	const std::string picture = dir + "/picture.png";
	if (!peer::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=1",
			"-frames:v", "1", picture})
		 .ok() ||
	    !start_core()) {
		fprintf(stderr, "the picture or the core did not start\n");
		return 1;
	}
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "file", picture.c_str());
	zub_source_t *image = zub_source_create("image_source", "camera", settings, nullptr);
	zub_data_release(settings);
	filterSource = zub_source_create_private("beauty_effect_filter", "Tavi美颜", nullptr);
	zub_source_filter_add(image, filterSource);
	zub_set_output_source(0, image);

	BeautySetting &model = Singleton<BeautySetting>::get_instance();
	BeautySetting::SetFilterLookup(Lookup);
	model.LoadEngine();
	model.EnableBeauty(false);
	const double off = run_scene(seconds);
	model.EnableBeauty(true);
	model.SetBeauty("whiten", 0.5f);
	model.SetBeauty("smooth", 0.6f);
	model.SetFilter("TV_bx", "", 0.8f);
	const double on = run_scene(seconds);

	zub_set_output_source(0, nullptr);
	zub_source_filter_remove(image, filterSource);
	zub_source_release(filterSource);
	filterSource = nullptr;
	zub_source_release(image);
	BeautySetting::SetFilterLookup(nullptr);
	zub_shutdown();

	const int frames = seconds * 30;
	const std::string raw = dir + "/frames.rgba";
	if (!peer::run({"ffmpeg", "-v", "error", "-loop", "1", "-i", picture, "-frames:v",
			std::to_string(frames), "-pix_fmt", "rgba", "-f", "rawvideo", raw},
		       600000)
		 .ok())
		return 1;
	const double start = now_ms();
	const bool ok = peer::run({"ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgba",
				   "-s", "1280x720", "-i", raw, "-vf",
				   "gblur=sigma=3,lutrgb=r='clip(val*1.2,0,255)':g='val*0.95':b='val*0.7'",
				   "-f", "null", "-"},
				  600000)
			    .ok();
	const double ffmpeg = (now_ms() - start) / frames;
	fs::remove_all(dir);
	if (!ok)
		return 1;
	printf("graphics thread, beauty off:            %8.2f ms/frame\n", off);
	printf("graphics thread, whiten+smooth+LUT on:  %8.2f ms/frame\n", on);
	printf("ffmpeg gblur+lutrgb (whole run):        %8.2f ms/frame\n", ffmpeg);
	printf("ratio on / ffmpeg: %.2f   ratio off / ffmpeg: %.2f\n", on / ffmpeg, off / ffmpeg);
	return 0;
}
