/* The recording main window's core: start-up, modules, video and audio. */
#include "harness-core.h"

#include "zub-module.h"
#include "zub-video.h"
#include "zub.h"
#include "util/profiler.h"

// A failed step returns at once and leaves the earlier steps in place; names_, core_data_ and
// started_ record them for stop().
bool HarnessCore::start(const HarnessCoreConfig &config, std::string &error)
{
	config_ = config;
	names_ = profiler_name_store_create();
	core_data_ = config.run_root + "/data/libzub/";
	zub_add_data_path(core_data_.c_str());
	started_ = zub_startup("en-US",
			      config.module_config.empty() ? nullptr : config.module_config.c_str(),
			      names_);
	if (!started_) {
		error = "the core did not start";
		return false;
	}

	// Modules load in the listed order and the first failure ends the start. With run_root "/run",
	// the name "x264-encoder" gives "/run/zub-plugins/64bit/x264-encoder.so" and the data folder
	// "/run/data/zub-plugins/x264-encoder".
	for (const std::string &name : config.modules) {
		const std::string path = config.run_root + "/zub-plugins/64bit/" + name + ".so";
		const std::string data = config.run_root + "/data/zub-plugins/" + name;
		zub_module_t *module = nullptr;
		if (zub_open_module(&module, path.c_str(), data.c_str()) != 0 ||
		    !zub_init_module(module)) {
			error = "the module did not load: " + path;
			return false;
		}
	}

	struct zub_video_info ovi = {};
	ovi.graphics_module = "gfx-opengl.dll";
	ovi.fps_num = config.fps;
	ovi.fps_den = config.fps_den;
	ovi.base_width = ovi.output_width = config.width;
	ovi.base_height = ovi.output_height = config.height;
	ovi.output_format = VIDEO_FORMAT_NV12;
	ovi.gpu_conversion = true;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_PARTIAL;
	ovi.scale_type = ZUB_SCALE_BICUBIC;
	if (zub_reset_video(&ovi) != ZUB_VIDEO_SUCCESS) {
		error = "the OpenGL video reset failed";
		return false;
	}

	struct zub_audio_info oai = {48000, SPEAKERS_STEREO};
	if (!zub_reset_audio(&oai)) {
		error = "the audio reset failed";
		return false;
	}
	return true;
}

// Each part is undone only when its member shows it was done, and the member is then cleared, so
// this works after a partial start and again from the destructor.
void HarnessCore::stop()
{
	if (started_)
		zub_shutdown();
	started_ = false;
	if (!core_data_.empty())
		zub_remove_data_path(core_data_.c_str());
	core_data_.clear();
	// The core was given this store at start-up, so it is freed only after zub_shutdown().
	if (names_)
		profiler_name_store_free(names_);
	names_ = nullptr;
}
