/* The raw audio output: the audio clock of the system.
 *
 * An output owns one thread ("audio-io: audio thread") that wakes once per period of
 * AUDIO_OUTPUT_FRAMES sample frames, asks its input callback to fill up to
 * MAX_AUDIO_MIXES mixes for that period, clamps them to -1.0 ... 1.0 and hands each mix
 * to the inputs connected to it, through a per-input resampler when an input asked for
 * another rate, sample format or speaker layout.  Period timestamps are nanoseconds of
 * os_gettime_ns; each period ends a whole number of periods after the thread's start, so
 * they never drift, and after a late wake-up the overdue periods run back to back. */
#pragma once

#include "util/c99defs.h"
#include "audio-format.h"
#include "media-io-defs.h"

ZUB_EXTERN_C_BEGIN

/* One mix of one period: a float plane per channel of the output, AUDIO_OUTPUT_FRAMES
 * samples each.  Planes past the output's plane count are null. */
struct audio_mix_data {
	float *data[MAX_AV_PLANES];
};

/* A block of audio handed to an input.  timestamp is the time of the first frame. */
struct audio_data {
	uint8_t *data[MAX_AV_PLANES];
	uint32_t frames;
	uint64_t timestamp;
};

/* Fills the mixes of one period, called on the audio thread every period.
 *
 * start_ts, end_ts: the period's span.
 * out_ts:           the time to stamp on the blocks handed to the inputs; it holds
 *                   start_ts on entry.
 * active_mixes:     bit i set when mix i has at least one input.  Every mix is zeroed
 *                   before the call, active or not.
 * Returns false to deliver nothing for this period. */
typedef bool (*audio_input_callback_t)(void *param, uint64_t start_ts, uint64_t end_ts,
				       uint64_t *out_ts, uint32_t active_mixes,
				       struct audio_mix_data *mixes);

/* Parameters of an output.  name is borrowed and must outlive the output. */
struct audio_output_info {
	const char *name;
	uint32_t samples_per_sec;
	enum audio_format format;
	enum speaker_layout speakers;
	audio_input_callback_t input_callback;
	void *input_param;
};

/* Receives one mix of one period on the audio thread.  The block and its planes are lent
 * for the duration of the call. */
typedef void (*audio_output_callback_t)(void *param, size_t mix_idx, struct audio_data *data);

typedef struct audio_output audio_t;

#define AUDIO_OUTPUT_SUCCESS 0
#define AUDIO_OUTPUT_INVALIDPARAM -1
#define AUDIO_OUTPUT_FAIL -2

/* Opens an output and starts its thread.
 * Returns AUDIO_OUTPUT_SUCCESS with the handle in *audio; AUDIO_OUTPUT_INVALIDPARAM when
 * an argument is null, the name or the input callback is missing, the rate is 0, the
 * format is unknown or the speaker code is 0 or below (nothing allocated);
 * AUDIO_OUTPUT_FAIL when the lock, the stop event or the thread cannot be created
 * (nothing left behind).  *audio is untouched on failure. */
EXPORT int audio_output_open(audio_t **audio, const struct audio_output_info *info);

/* Stops and joins the thread, then frees every input, its resampler and the output.
 * Null is ignored.  Must not be called from the output's own callbacks. */
EXPORT void audio_output_close(audio_t *audio);

/* Connects the input (callback, param) to mix mix_idx.
 * conversion: the format the input wants, or null for the output's own; a 0 field stands
 * for the output's value.  When it differs from the output a resampler is made for it.
 * Returns false for a null output, a mix index past the last, a pair already connected
 * to that mix, or when the resampler cannot be made (logged).  Any thread, including
 * the audio thread from within a callback. */
EXPORT bool audio_output_connect(audio_t *audio, size_t mix_idx,
				 const struct audio_convert_info *conversion,
				 audio_output_callback_t callback, void *param);

/* Removes the input (callback, param) from mix mix_idx, keeping the order of the others;
 * nothing when it is not connected.  Waits for a delivery of that mix in progress on
 * another thread.  Any thread. */
EXPORT void audio_output_disconnect(audio_t *audio, size_t mix_idx,
				    audio_output_callback_t callback, void *param);

/* True when any mix has an input; false for null. */
EXPORT bool audio_output_active(const audio_t *audio);

/* Bytes of one frame on one plane; 0 for null. */
EXPORT size_t audio_output_get_block_size(const audio_t *audio);
/* Planes of a block: channels for a planar format, else 1; 0 for null. */
EXPORT size_t audio_output_get_planes(const audio_t *audio);
/* Channels of the speaker layout; 0 for null. */
EXPORT size_t audio_output_get_channels(const audio_t *audio);
/* Samples per second; 0 for null. */
EXPORT uint32_t audio_output_get_sample_rate(const audio_t *audio);
/* The output's copy of its parameters, owned by the output; null for null. */
EXPORT const struct audio_output_info *audio_output_get_info(const audio_t *audio);

ZUB_EXTERN_C_END
