/* A core on the Direct3D 11 module with one scripted adapter and the modules a test names,
 * recording 5 s of the program with a texture encoder, "ffmpeg_aac" and "flv_output"
 * (optionally with the key relay test encoder on the same pictures), and the keyed-mutex
 * hand-overs of that run checked step by step.  The texture encoder tests of the NVENC and
 * QuickSync encoders share it. */
#pragma once

#include "video-core-fixture.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

struct texture_encoder_core : video_core_test {
	/* Made by StartCore; removed at teardown. */
	std::string dir;
	/* The video encoder's settings ("bitrate" 2500), made by StartCore. */
	zub_data_t *settings = nullptr;

	/* Scripts one adapter of the vendor (NV12 capable), starts the core, loads each module
	 * (file, data folder), registers the key relay and resets video (1280x720 NV12 at
	 * 30 fps on the Direct3D 11 module) and audio (48 kHz stereo).  Fails the test on
	 * any step. */
	void StartCore(uint32_t vendor,
		       const std::vector<std::pair<std::string, std::string>> &modules);
	void TearDown() override;

	/* Records 5 s into dir + "/run.flv" with the video encoder type (with `settings`)
	 * and "ffmpeg_aac"; with_relay starts the key relay once the output runs.  False when
	 * the output did not start. */
	bool Record(const char *video_encoder_id, bool with_relay);
	std::string RecordingPath() const { return dir + "/run.flv"; }

	/* Every step of every shared texture's hand-overs ("R1 A1": released with key 1, then
	 * acquired with it) from its first return to the core (released with key 0) on is
	 * one of allowed; returns how often each step occurred there. */
	static std::map<std::string, int> CheckedSteps(const std::vector<std::string> &allowed);
	/* How often step occurred in what CheckedSteps returned. */
	static int StepCount(const std::map<std::string, int> &steps, const char *step);
	/* The keyframe times (s) and the picture count of the recording's video; returns its
	 * stream as ffprobe names it ("codec,width,height"). */
	std::string ReadVideo(std::vector<double> *keyframes, int *pictures) const;
};

/* ffprobe's output for args (quiet), or "" when it failed. */
std::string probe_output(const std::vector<std::string> &args);
