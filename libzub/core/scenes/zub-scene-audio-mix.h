/* The arithmetic of a composite source's audio mix (scenes and groups): visibility factors
 * built from an item's queued show and hide moments, and adding a child's six mixes into
 * the composite's output at the child's offset, frame by frame times the factors.
 *
 * A tick is AUDIO_OUTPUT_FRAMES frames starting at the composite's timestamp T.  The
 * functions allocate nothing and take no lock; the caller holds the scene's audio mutex
 * and, for the visibility steps, the item's actions mutex.  Exported for their tests. */
#pragma once

#include "util/c99defs.h"
#include "zub-source-audio.h"

ZUB_EXTERN_C_BEGIN

/* Where the factors of one tick have been filled so far. */
struct zub_visibility_fill {
	float *factors; /* AUDIO_OUTPUT_FRAMES values, or null when none are kept */
	size_t filled;  /* factors before this frame are set */
	bool current;   /* the visibility in force at frame filled */
};

/* The frame of the tick at T that a moment at ts falls on (moments before T: frame 0). */
EXPORT uint64_t zub_visibility_frame(uint64_t ts, uint64_t T, size_t sample_rate);

/* Applies one queued action {visible, ts}: fills the factors up to its frame with the
 * visibility before it and makes visible current.  False, changing nothing, when T is not
 * 0 and the action lies at or after the tick's end (it waits for a later tick). */
EXPORT bool zub_visibility_apply(struct zub_visibility_fill *fill, bool visible, uint64_t ts,
				 uint64_t T, size_t sample_rate);
/* Fills the rest of the tick with the visibility in force. */
EXPORT void zub_visibility_finish(struct zub_visibility_fill *fill);

/* Adds AUDIO_OUTPUT_FRAMES - pos frames of child's planes into out for the mixes in
 * mixers and the first channels planes: child frame i goes to output frame pos + i,
 * multiplied by factors[pos + i] when factors is given.  Nothing when pos is a whole tick
 * or more. */
EXPORT void zub_audio_add_child_mix(struct zub_source_audio_mix *out,
				    const struct zub_source_audio_mix *child, uint32_t mixers,
				    size_t channels, uint64_t pos, const float *factors);

ZUB_EXTERN_C_END
