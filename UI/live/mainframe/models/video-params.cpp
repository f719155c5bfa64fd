/* The core's reset parameters from the settings. */
#include "video-params.h"
#include "frame-rate.h"

#include <strings.h>
#include <cstring>

// A null setting matches nothing, so the callers fall through to their defaults. The comparison is
// case-sensitive, unlike OutputFormatOf; b must not be null.
static bool Same(const char *a, const char *b)
{
	return a && strcmp(a, b) == 0;
}

enum video_format OutputFormatOf(const char *name)
{
	// strcasecmp must not get a null pointer, hence the test before each call.
	if (name && strcasecmp(name, "I420") == 0)
		return VIDEO_FORMAT_I420;
	if (name && strcasecmp(name, "NV12") == 0)
		return VIDEO_FORMAT_NV12;
	if (name && strcasecmp(name, "I444") == 0)
		return VIDEO_FORMAT_I444;
	return VIDEO_FORMAT_RGBA;
}

enum video_colorspace ColorSpaceOf(const char *name)
{
	return Same(name, "601") ? VIDEO_CS_601 : VIDEO_CS_709;
}

enum video_range_type ColorRangeOf(const char *name)
{
	// "full" in lower case does not match and gives the partial range.
	return Same(name, "Full") ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL;
}

enum zub_scale_type ScaleTypeOf(const char *name)
{
	if (Same(name, "bilinear"))
		return ZUB_SCALE_BILINEAR;
	if (Same(name, "lanczos"))
		return ZUB_SCALE_LANCZOS;
	return ZUB_SCALE_BICUBIC;
}

enum speaker_layout SpeakerLayoutOf(const char *name)
{
	// "Stereo" needs no row: it reaches the default like a null or unknown name.
	static const struct {
		const char *name;
		enum speaker_layout layout;
	} layouts[] = {{"Mono", SPEAKERS_MONO},   {"2.1", SPEAKERS_2POINT1},
		       {"4.0", SPEAKERS_4POINT0}, {"4.1", SPEAKERS_4POINT1},
		       {"5.1", SPEAKERS_5POINT1}, {"7.1", SPEAKERS_7POINT1}};
	for (const auto &l : layouts)
		if (Same(name, l.name))
			return l.layout;
	return SPEAKERS_STEREO;
}

zub_audio_info AudioInfoFromProfile(config_t *profile)
{
	zub_audio_info ai = {};
	ai.samples_per_sec = (uint32_t)config_get_uint(profile, "Audio", "SampleRate");
	ai.speakers = SpeakerLayoutOf(config_get_string(profile, "Audio", "ChannelSetup"));
	return ai;
}

uint32_t AlignTo32(uint32_t value)
{
	// Adding 31 and clearing the low five bits rounds up: 1366 becomes 1376, while 1920 and 0
	// stay. Values above 4294967264 overflow to 0.
	return (value + 31u) & ~31u;
}

void FillVideoInfo(config_t *profile, config_t *global, const char *module, zub_video_info &ovi)
{
	// The whole structure is reset first, so nothing from an earlier use of ovi survives in fields
	// not set below.
	ovi = zub_video_info();
	ovi.graphics_module = module;
	ReadConfiguredFps(profile, ovi.fps_num, ovi.fps_den);
	ovi.base_width = (uint32_t)config_get_uint(profile, "Video", "BaseCX");
	ovi.base_height = (uint32_t)config_get_uint(profile, "Video", "BaseCY");
	ovi.output_width = (uint32_t)config_get_uint(profile, "Video", "OutputCX");
	ovi.output_height = (uint32_t)config_get_uint(profile, "Video", "OutputCY");
	ovi.output_format = OutputFormatOf(config_get_string(profile, "Video", "ColorFormat"));
	ovi.adapter = (uint32_t)config_get_uint(global, "Video", "AdapterIdx");
	ovi.gpu_conversion = true;
	ovi.colorspace = ColorSpaceOf(config_get_string(profile, "Video", "ColorSpace"));
	ovi.range = ColorRangeOf(config_get_string(profile, "Video", "ColorRange"));
	ovi.scale_type = ScaleTypeOf(config_get_string(profile, "Video", "ScaleType"));

	// One zero side replaces both, so 1920 x 0 becomes 960 x 720. This must run before the output
	// repair, which copies the base size.
	if (ovi.base_width == 0 || ovi.base_height == 0) {
		ovi.base_width = 960;
		ovi.base_height = 720;
		config_set_uint(profile, "Video", "BaseCX", 960);
		config_set_uint(profile, "Video", "BaseCY", 720);
	}
	if (ovi.output_width == 0 || ovi.output_height == 0) {
		ovi.output_width = ovi.base_width;
		ovi.output_height = ovi.base_height;
		config_set_uint(profile, "Video", "OutputCX", ovi.base_width);
		config_set_uint(profile, "Video", "OutputCY", ovi.base_height);
	}
	// Aligning comes last so that the repairs above store unrounded sizes. Example: base 1366 x
	// 768 with no output size writes output 1366 x 768 to the profile, while the core gets 1376 x
	// 768 for both. Heights are not rounded.
	ovi.base_width = AlignTo32(ovi.base_width);
	ovi.output_width = AlignTo32(ovi.output_width);
}

const char *VideoResetFailureText(int code)
{
	switch (code) {
	case ZUB_VIDEO_MODULE_NOT_FOUND:
		return "Failed to initialize video:  Graphics module not found";
	case ZUB_VIDEO_INVALID_PARAM:
		return "Failed to initialize video:  Invalid parameters";
	case ZUB_VIDEO_NOT_SUPPORTED:
		return "Failed to initialize video:\n\nRequired graphics API functionality "
		       "not found.  Your GPU may not be supported.";
	// Every code without its own case ends here, so the caller always gets a text, a literal it
	// must not free.
	default:
		return "Failed to initialize video.  Your GPU may not be supported, or your "
		       "graphics drivers may need to be updated.";
	}
}
