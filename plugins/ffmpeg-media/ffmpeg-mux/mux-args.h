/* The muxing program's command line: the target, the video track's parameters and the
 * audio tracks', the (always empty) key token and the muxer options. */
#pragma once

#include "mux-record.h"

#include <string>
#include <vector>

struct mux_video_params {
	std::string codec;
	int bitrate_kbps = 0;
	int width = 0;
	int height = 0;
	int primaries = 2;
	int transfer = 2;
	int matrix = 2;
	int range = 1;
	int max_luminance = 0;
	int fps_num = 0;
	int fps_den = 0;
};

struct mux_audio_params {
	std::string name;
	int bitrate_kbps = 0;
	int sample_rate = 0;
	int frame_size = 0;
	int channels = 0;
};

struct mux_args {
	std::string target;
	bool has_video = false;
	mux_video_params video;
	std::string audio_codec;
	std::vector<mux_audio_params> audio;
	std::string muxer_settings;
};

/* Fills args from argv (argv[0] is the program); false with a readable reason in error
 * when a token is missing, not a number where one belongs, or out of range (no tracks at
 * all, more than MUX_MAX_AUDIO_TRACKS audio tracks, a size or rate that is not
 * positive). */
bool mux_parse_args(int argc, char **argv, mux_args &args, std::string &error);
