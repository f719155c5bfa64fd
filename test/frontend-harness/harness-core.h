/* The core under the recording main window: started with its data from a run tree, the
 * named modules of that tree loaded, video reset on the OpenGL backend (on the X server
 * of DISPLAY when there is one, else Mesa's surfaceless platform) and audio reset to
 * 48 kHz stereo.  One per process at a time; made and ended on the interface thread.  The
 * main window's callbacks object goes before it: everything the window holds belongs to
 * the core. */
#pragma once

#include <string>
#include <vector>

struct profiler_name_store;

struct HarnessCoreConfig {
	/* The run tree: bin/64bit, zub-plugins/64bit, data/... */
	std::string run_root;
	/* Module file names without ".so", loaded from the run tree's zub-plugins/64bit.
	 * The outputs need stream-outputs (RTMP and FLV), stream-services ("rtmp_custom"),
	 * x264-encoder and ffmpeg-media (AAC); picture-sources makes the scenes' colours. */
	std::vector<std::string> modules = {"picture-sources", "stream-outputs", "stream-services",
					    "x264-encoder", "ffmpeg-media"};
	/* The modules' configuration folder; empty: none (their config paths are null). */
	std::string module_config;
	uint32_t width = 320;
	uint32_t height = 180;
	uint32_t fps = 30;
	uint32_t fps_den = 1; /* the rate is fps / fps_den */
};

class HarnessCore
{
      public:
	HarnessCore() = default;
	HarnessCore(const HarnessCore &) = delete;
	HarnessCore &operator=(const HarnessCore &) = delete;
	~HarnessCore() { stop(); }

	/* False with error set when a step failed; stop() undoes what was done. */
	bool start(const HarnessCoreConfig &config, std::string &error);
	/* Shuts the core down (no-op when it is not running). */
	void stop();

	const HarnessCoreConfig &config() const { return config_; }

      private:
	HarnessCoreConfig config_;
	profiler_name_store *names_ = nullptr;
	std::string core_data_;
	bool started_ = false;
};
