/* Audio code conversions between the core and FFmpeg. */
#include "ffmpeg-audio-formats.h"

#include "media-io/audio-resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cstdlib>

uint64_t ffmpeg_channel_mask(enum speaker_layout speakers)
{
	/* The resampler's mapping, so that encoders and the resampler agree. */
	return audio_resampler_channel_mask(speakers);
}

enum speaker_layout ffmpeg_speaker_layout(uint64_t mask)
{
	switch (mask) {
	case AV_CH_LAYOUT_MONO:
		return SPEAKERS_MONO;
	case AV_CH_LAYOUT_STEREO:
		return SPEAKERS_STEREO;
	case AV_CH_LAYOUT_SURROUND:
		return SPEAKERS_2POINT1;
	case AV_CH_LAYOUT_4POINT0:
		return SPEAKERS_4POINT0;
	case AV_CH_LAYOUT_4POINT1:
		return SPEAKERS_4POINT1;
	case AV_CH_LAYOUT_5POINT1_BACK:
		return SPEAKERS_5POINT1;
	case AV_CH_LAYOUT_7POINT1:
		return SPEAKERS_7POINT1;
	default:
		return SPEAKERS_UNKNOWN;
	}
}

enum audio_format ffmpeg_to_audio_format(enum AVSampleFormat format, bool *supported)
{
	enum audio_format out = AUDIO_FORMAT_16BIT;
	bool known = true;
	switch (format) {
	case AV_SAMPLE_FMT_U8:
		out = AUDIO_FORMAT_U8BIT;
		break;
	case AV_SAMPLE_FMT_S16:
		out = AUDIO_FORMAT_16BIT;
		break;
	case AV_SAMPLE_FMT_S32:
		out = AUDIO_FORMAT_32BIT;
		break;
	case AV_SAMPLE_FMT_FLT:
		out = AUDIO_FORMAT_FLOAT;
		break;
	case AV_SAMPLE_FMT_U8P:
		out = AUDIO_FORMAT_U8BIT_PLANAR;
		break;
	/* Planar 16-bit stays planar: the encoder copies one plane per channel, so a packed
	 * block would leave it reading planes the core never filled. */
	case AV_SAMPLE_FMT_S16P:
		out = AUDIO_FORMAT_16BIT_PLANAR;
		break;
	case AV_SAMPLE_FMT_S32P:
		out = AUDIO_FORMAT_32BIT_PLANAR;
		break;
	case AV_SAMPLE_FMT_FLTP:
		out = AUDIO_FORMAT_FLOAT_PLANAR;
		break;
	default:
		known = false;
		break;
	}
	if (supported)
		*supported = known;
	return out;
}

int ffmpeg_closest_sample_rate(const int *rates, int target)
{
	if (!rates || !*rates)
		return target;
	int best = rates[0];
	for (const int *rate = rates; *rate; rate++)
		if (std::abs(*rate - target) < std::abs(best - target))
			best = *rate;
	return best;
}
