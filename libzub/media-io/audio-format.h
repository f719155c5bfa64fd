/* Sample formats, speaker layouts and conversion requests shared by the raw audio
 * output, the resampler and everything that hands them audio.
 *
 * The numeric codes are part of the interface: plug-ins and saved settings carry them
 * as plain integers, so they never change. */
#pragma once

#include "util/c99defs.h"
#include "media-io-defs.h"

ZUB_EXTERN_C_BEGIN

/* Both code sets are 32-bit signed integers; C++ gets the fixed type so that any code a
 * caller passes, unknown or negative, is a value of the type. */
#ifdef __cplusplus
#define AUDIO_CODE_TYPE : int32_t
#else
#define AUDIO_CODE_TYPE
#endif

enum audio_format AUDIO_CODE_TYPE {
	AUDIO_FORMAT_UNKNOWN = 0,
	AUDIO_FORMAT_U8BIT = 1,
	AUDIO_FORMAT_16BIT = 2,
	AUDIO_FORMAT_32BIT = 3,
	AUDIO_FORMAT_FLOAT = 4,
	AUDIO_FORMAT_U8BIT_PLANAR = 5,
	AUDIO_FORMAT_16BIT_PLANAR = 6,
	AUDIO_FORMAT_32BIT_PLANAR = 7,
	AUDIO_FORMAT_FLOAT_PLANAR = 8,
};

/* Code 7 is not a layout: like every code not listed it means no channels. */
enum speaker_layout AUDIO_CODE_TYPE {
	SPEAKERS_UNKNOWN = 0,
	SPEAKERS_MONO = 1,
	SPEAKERS_STEREO = 2,
	SPEAKERS_2POINT1 = 3,
	SPEAKERS_4POINT0 = 4,
	SPEAKERS_4POINT1 = 5,
	SPEAKERS_5POINT1 = 6,
	SPEAKERS_7POINT1 = 8,
};

/* A conversion request and a resampler endpoint.  In a request to the raw audio output a
 * 0 in any field stands for the output's own value. */
struct audio_convert_info {
	uint32_t samples_per_sec;
	enum audio_format format;
	enum speaker_layout speakers;
};

/* Channel count of a layout; 0 for unknown and unlisted codes. */
static inline uint32_t get_audio_channels(enum speaker_layout speakers)
{
	switch (speakers) {
	case SPEAKERS_MONO:
		return 1;
	case SPEAKERS_STEREO:
		return 2;
	case SPEAKERS_2POINT1:
		return 3;
	case SPEAKERS_4POINT0:
		return 4;
	case SPEAKERS_4POINT1:
		return 5;
	case SPEAKERS_5POINT1:
		return 6;
	case SPEAKERS_7POINT1:
		return 8;
	default:
		return 0;
	}
}

/* Bytes of one sample of one channel; 0 for unknown and unlisted codes. */
static inline size_t get_audio_bytes_per_channel(enum audio_format format)
{
	switch (format) {
	case AUDIO_FORMAT_U8BIT:
	case AUDIO_FORMAT_U8BIT_PLANAR:
		return 1;
	case AUDIO_FORMAT_16BIT:
	case AUDIO_FORMAT_16BIT_PLANAR:
		return 2;
	case AUDIO_FORMAT_32BIT:
	case AUDIO_FORMAT_32BIT_PLANAR:
	case AUDIO_FORMAT_FLOAT:
	case AUDIO_FORMAT_FLOAT_PLANAR:
		return 4;
	default:
		return 0;
	}
}

/* True for the planar formats (one plane per channel). */
static inline bool is_audio_planar(enum audio_format format)
{
	switch (format) {
	case AUDIO_FORMAT_U8BIT_PLANAR:
	case AUDIO_FORMAT_16BIT_PLANAR:
	case AUDIO_FORMAT_32BIT_PLANAR:
	case AUDIO_FORMAT_FLOAT_PLANAR:
		return true;
	default:
		return false;
	}
}

/* Planes of a block: the channel count for a planar format, else 1. */
static inline size_t get_audio_planes(enum audio_format format, enum speaker_layout speakers)
{
	return is_audio_planar(format) ? get_audio_channels(speakers) : 1;
}

/* Bytes of one frame on one plane: the sample size, times the channel count when the
 * channels are interleaved on one plane. */
static inline size_t get_audio_block_size(enum audio_format format, enum speaker_layout speakers)
{
	return get_audio_bytes_per_channel(format) *
	       (is_audio_planar(format) ? 1 : get_audio_channels(speakers));
}

/* Bytes of frames frames on one plane. */
static inline size_t get_audio_size(enum audio_format format, enum speaker_layout speakers,
				    uint32_t frames)
{
	return get_audio_block_size(format, speakers) * frames;
}

ZUB_EXTERN_C_END
