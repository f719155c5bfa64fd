/* Core functions and records this module uses whose headers the core does not ship yet:
 * the audio pipeline, source names and references, filter parents, audio capture
 * callbacks and the block handed to filter_audio.  Names and signatures are the core's
 * own; this header goes once the core's source and audio headers carry them. */
#pragma once

#include "zub.h"
#include "media-io/audio-io.h"

ZUB_EXTERN_C_BEGIN

/* A block of audio passed through filter_audio: planes of 32-bit float samples. */
struct zub_audio_data {
	uint8_t *data[MAX_AV_PLANES];
	uint32_t frames;
	uint64_t timestamp;
};

/* Called on the audio thread with every block of a source, muted or not. */
typedef void (*zub_source_audio_capture_t)(void *param, zub_source_t *source,
					   const struct audio_data *audio_data, bool muted);

EXPORT audio_t *zub_get_audio(void);
EXPORT const char *zub_source_get_name(const zub_source_t *source);
EXPORT zub_source_t *zub_filter_get_parent(const zub_source_t *filter);
EXPORT uint32_t zub_source_get_output_flags(const zub_source_t *source);
EXPORT void zub_source_release(zub_source_t *source);
EXPORT void zub_source_add_audio_capture_callback(zub_source_t *source,
						  zub_source_audio_capture_t callback, void *param);
EXPORT void zub_source_remove_audio_capture_callback(zub_source_t *source,
						     zub_source_audio_capture_t callback,
						     void *param);

ZUB_EXTERN_C_END
