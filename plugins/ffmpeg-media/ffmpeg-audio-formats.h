/* Mappings between the core's audio codes and FFmpeg's: speaker layouts and channel
 * masks, sample formats, and the choice of a supported sample rate. */
#pragma once

#include "util/c99defs.h"
#include "media-io/audio-format.h"

ZUB_EXTERN_C_BEGIN

#include <libavutil/samplefmt.h>

/* FFmpeg channel mask of a speaker layout; 0 for unknown and unlisted layouts. */
uint64_t ffmpeg_channel_mask(enum speaker_layout speakers);

/* Speaker layout of an FFmpeg channel mask; SPEAKERS_UNKNOWN for masks without a
 * counterpart. */
enum speaker_layout ffmpeg_speaker_layout(uint64_t mask);

/* The core's sample format for an FFmpeg one.  8-bit, 16-bit, 32-bit integer and float
 * samples map to their packed or planar counterparts; any other format is given as
 * packed 16-bit, and `supported` (when given) tells whether the format had a
 * counterpart. */
enum audio_format ffmpeg_to_audio_format(enum AVSampleFormat format, bool *supported);

/* The rate of `rates` (zero-terminated, may be null) closest to `target`; on equal
 * distance the one listed first.  `target` itself when the list is null or empty. */
int ffmpeg_closest_sample_rate(const int *rates, int target);

ZUB_EXTERN_C_END
