/* The core's transition and source-audio calls that the slideshow drives, bound by name
 * when first needed.  The slideshow treats a missing binding like a missing transition
 * type: it shows nothing, reports 0 x 0, plays no audio and does not advance. */
#pragma once

#include "zub.h"
#include "zub-source-audio.h"
#include "media-io/audio-io.h"

#include <stdint.h>

/* Transition modes and scale types as the core numbers them. */
enum { SLIDE_TRANSITION_MODE_AUTO = 0 };
enum { SLIDE_TRANSITION_SCALE_ASPECT = 1 };

struct transition_calls {
	bool (*start)(zub_source_t *transition, int mode, uint32_t duration_ms, zub_source_t *dest);
	void (*set)(zub_source_t *transition, zub_source_t *source);
	float (*get_time)(zub_source_t *transition);
	/* Returns a new reference or null. */
	zub_source_t *(*get_active_source)(zub_source_t *transition);
	void (*set_size)(zub_source_t *transition, uint32_t cx, uint32_t cy);
	void (*set_alignment)(zub_source_t *transition, uint32_t alignment);
	void (*set_scale_type)(zub_source_t *transition, int type);
	bool (*audio_pending)(const zub_source_t *source);
	uint64_t (*get_audio_timestamp)(const zub_source_t *source);
	void (*get_audio_mix)(const zub_source_t *source, struct zub_source_audio_mix *audio);
};

/* The bound calls, or null when any one of them is missing from the process.  Looked up
 * once; any thread. */
const struct transition_calls *transition_calls_get(void);
