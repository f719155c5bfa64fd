/* Audio of sources: the records a type pushes or mixes its audio through, the taps on a
 * source's audio and captions, and the audio state (volume, muting, push-to-mute and
 * push-to-talk, balance, sync offset, mixes, monitoring).
 *
 * Every function takes the source first; a null source logs "<function>: Null 'source'
 * parameter" at debug level and the call does nothing or answers 0 or false.  Setters may
 * be called from any thread: volume and muting reach the mix at the sample of the moment
 * they were set, applied by the audio thread. */
#pragma once

#include "util/c99defs.h"
#include "zub-source.h"
#include "zub-source-frame.h"
#include "media-io/audio-io.h"

ZUB_EXTERN_C_BEGIN

/* A block in the core's format (planar float at the core's rate), as filters see it. */
struct zub_audio_data {
	uint8_t *data[MAX_AV_PLANES];
	uint32_t frames;
	uint64_t timestamp;
};

/* One mix of a source: a float plane of AUDIO_OUTPUT_FRAMES samples per channel. */
struct audio_output_data {
	float *data[MAX_AUDIO_CHANNELS];
};

/* The six mixes of a source for one period. */
struct zub_source_audio_mix {
	struct audio_output_data output[MAX_AUDIO_MIXES];
};

/* Where a source is heard: only the core's mixes, only the monitor, or both. */
enum zub_monitoring_type {
	ZUB_MONITORING_TYPE_NONE,
	ZUB_MONITORING_TYPE_MONITOR_ONLY,
	ZUB_MONITORING_TYPE_MONITOR_AND_OUTPUT,
};

/* Receives each block of a source after its filters, on the pushing thread; muted tells
 * whether the source was silent at the time of the push.  The block is lent for the
 * call. */
typedef void (*zub_source_audio_capture_t)(void *param, zub_source_t *source,
					   const struct audio_data *audio_data, bool muted);
/* Receives caption packets on the thread of zub_source_output_cea708. */
typedef void (*zub_source_caption_t)(void *param, zub_source_t *source,
				     const struct zub_source_cea708 *captions);

/* ---------------------------------------------------------------------------------------
 * Pushing */

/* Converts a block to the core's format, runs the source's audio filters and places it
 * into the source's buffers at its time.  Any thread; ignored while the source is being
 * destroyed.  Null source or block: the null-parameter line ("source", "audio_in"). */
EXPORT void zub_source_output_audio(zub_source_t *source, const struct zub_source_audio *audio);
/* Hands captions to the caption callbacks, last registered first.  Null captions or a
 * source being destroyed: nothing. */
EXPORT void zub_source_output_cea708(zub_source_t *source,
				     const struct zub_source_cea708 *captions);

/* ---------------------------------------------------------------------------------------
 * Taps.  An entry is the pair (callback, param); removal removes the first equal pair. */

EXPORT void zub_source_add_audio_capture_callback(zub_source_t *source,
						  zub_source_audio_capture_t callback, void *param);
EXPORT void zub_source_remove_audio_capture_callback(zub_source_t *source,
						     zub_source_audio_capture_t callback,
						     void *param);
EXPORT void zub_source_add_caption_callback(zub_source_t *source, zub_source_caption_t callback,
					    void *param);
EXPORT void zub_source_remove_caption_callback(zub_source_t *source, zub_source_caption_t callback,
					       void *param);

/* ---------------------------------------------------------------------------------------
 * Audio state.  The signals named run on the caller's thread before the value is stored
 * and may change it ("volume", "audio_balance", "audio_sync", "audio_mixers"). */

/* Emits "volume" (and core-wide "source_volume" for public sources); the value a handler
 * leaves becomes the reported volume, the value passed in is mixed from now on. */
EXPORT void zub_source_set_volume(zub_source_t *source, float volume);
EXPORT float zub_source_get_volume(const zub_source_t *source);
/* Emits "mute"; mixing falls silent from the sample of this moment. */
EXPORT void zub_source_set_muted(zub_source_t *source, bool muted);
EXPORT bool zub_source_muted(const zub_source_t *source);
/* 0 left only, 0.5 centre (unchanged), 1 right only; stereo input only. */
EXPORT void zub_source_set_balance_value(zub_source_t *source, float balance);
EXPORT float zub_source_get_balance_value(const zub_source_t *source);
/* Nanoseconds added to the source's audio times. */
EXPORT void zub_source_set_sync_offset(zub_source_t *source, int64_t offset);
EXPORT int64_t zub_source_get_sync_offset(const zub_source_t *source);
/* Bit i: the source feeds mix i.  Only sources with ZUB_SOURCE_AUDIO; 0 for others. */
EXPORT void zub_source_set_audio_mixers(zub_source_t *source, uint32_t mixers);
EXPORT uint32_t zub_source_get_audio_mixers(const zub_source_t *source);
/* Emits "audio_monitoring" when the type changes and stores it. */
EXPORT void zub_source_set_monitoring_type(zub_source_t *source, enum zub_monitoring_type type);
EXPORT enum zub_monitoring_type zub_source_get_monitoring_type(const zub_source_t *source);

/* Push-to-mute: silent while the key is held and for delay ms after its release.
 * Push-to-talk: audible only while the key is held and for delay ms after. */
EXPORT void zub_source_enable_push_to_mute(zub_source_t *source, bool enabled);
EXPORT bool zub_source_push_to_mute_enabled(zub_source_t *source);
EXPORT void zub_source_set_push_to_mute_delay(zub_source_t *source, uint64_t delay);
EXPORT uint64_t zub_source_get_push_to_mute_delay(zub_source_t *source);
EXPORT void zub_source_enable_push_to_talk(zub_source_t *source, bool enabled);
EXPORT bool zub_source_push_to_talk_enabled(zub_source_t *source);
EXPORT void zub_source_set_push_to_talk_delay(zub_source_t *source, uint64_t delay);
EXPORT uint64_t zub_source_get_push_to_talk_delay(zub_source_t *source);

/* Emits "audio_activate"/"audio_deactivate" (and the core-wide twins) when it changes. */
EXPORT void zub_source_set_audio_active(zub_source_t *source, bool active);
EXPORT bool zub_source_audio_active(const zub_source_t *source);

/* ns of the first frame waiting in the source's buffers; 0 when none. */
EXPORT uint64_t zub_source_get_audio_timestamp(const zub_source_t *source);
/* True when the source has no audio for the current period (always for sources that
 * neither have audio nor compose it). */
EXPORT bool zub_source_audio_pending(const zub_source_t *source);
/* The speaker layout of the last block pushed. */
EXPORT enum speaker_layout zub_source_get_speaker_layout(zub_source_t *source);
/* Copies the source's 6 x 8 output plane pointers into audio (null: the null-parameter
 * line with "audio"); the planes are the source's and change every period. */
EXPORT void zub_source_get_audio_mix(const zub_source_t *source,
				     struct zub_source_audio_mix *audio);

ZUB_EXTERN_C_END
