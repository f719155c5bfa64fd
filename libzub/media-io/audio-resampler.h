/* The audio resampler: converts blocks of audio from one (rate, sample format, speaker
 * layout) triple to another through libswresample.
 *
 * A mono source going to more than one channel is spread over the destination's
 * channels (all of them except the low-frequency one of 2.1, 4.1 and 7.1) at full level
 * instead of landing on the centre channel only.  A resampler is used by one thread at a
 * time; different resamplers are independent. */
#pragma once

#include "util/c99defs.h"
#include "audio-format.h"

ZUB_EXTERN_C_BEGIN

typedef struct audio_resampler audio_resampler_t;

/* Creates a resampler from src to dst.  Returns null (after an error line) when
 * libswresample refuses the pair, e.g. for an unknown layout.  Free with
 * audio_resampler_destroy. */
EXPORT audio_resampler_t *audio_resampler_create(const struct audio_convert_info *dst,
						 const struct audio_convert_info *src);

/* Frees the resampler and its output buffer.  Null is ignored. */
EXPORT void audio_resampler_destroy(audio_resampler_t *resampler);

/* The libav channel mask (AV_CH_LAYOUT_*) the resampler uses for a speaker layout; 0 for
 * unknown and unlisted layouts.  Pure; any thread. */
EXPORT uint64_t audio_resampler_channel_mask(enum speaker_layout speakers);

/* Converts in_frames frames from the planes of input (one per channel for a planar
 * source format, else plane 0 only) into the resampler's own buffer.
 *
 * output:     receives the destination plane pointers (one per channel for a planar
 *             destination, else one); they belong to the resampler and stay valid until
 *             its next call or its destruction.
 * out_frames: frames converted, which may differ from the rate ratio while the
 *             resampler fills or drains its filter.
 * ts_offset:  nanoseconds of audio buffered inside the resampler before this call; a
 *             caller subtracts it from the input's timestamp to date the output.
 *
 * Returns false for a null resampler, when the buffer cannot be grown or when the
 * conversion fails (logged); the outputs are then not meaningful. */
EXPORT bool audio_resampler_resample(audio_resampler_t *resampler, uint8_t *output[],
				     uint32_t *out_frames, uint64_t *ts_offset,
				     const uint8_t *const input[], uint32_t in_frames);

ZUB_EXTERN_C_END
