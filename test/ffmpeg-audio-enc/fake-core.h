/* A stand-in for the parts of the core that the FFmpeg audio encoder types call: an
 * encoder object bound to a real raw audio output, and settings forms that record the
 * integer controls the types build. */
#pragma once

#include "zub.h"
#include "media-io/audio-io.h"

#include <memory>
#include <string>
#include <vector>

struct zub_encoder {
	std::string name = "a";
	audio_t *audio = nullptr;
	std::string last_error;
};

struct zub_property {
	std::string name, description;
	int min = 0, max = 0, step = 0;
};

struct zub_properties {
	std::vector<std::unique_ptr<zub_property>> list;
};

/* A real raw audio output of silent float-planar stereo at `rate` for an encoder to be
 * bound to; null when it could not be opened.  Close it with audio_output_close. */
audio_t *open_silent_audio(uint32_t rate);
