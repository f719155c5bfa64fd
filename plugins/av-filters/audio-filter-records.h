/* The registration records of the module's audio filters, defined each in its filter's
 * file and registered by the module entry.
 *
 * Slots common to all of them: get_name returns the module text of the type's name key;
 * create runs on the thread that manages the source and returns the instance (never
 * null unless stated); update and get_properties run on that thread too; filter_audio
 * runs on the core's audio thread, works on 32-bit float planes and returns the block to
 * pass on (null holds the audio back); destroy frees everything the instance holds. */
#pragma once

#include "zub.h"
#include "zub-source-audio.h"
#include "zub-video.h"
#include "media-io/audio-io.h"

ZUB_EXTERN_C_BEGIN

extern const struct zub_source_info gain_filter;
extern const struct zub_source_info invert_polarity_filter;
extern const struct zub_source_info noise_gate_filter;
extern const struct zub_source_info compressor_filter;
extern const struct zub_source_info limiter_filter;
extern const struct zub_source_info expander_filter;
extern const struct zub_source_info noise_suppress_filter;
extern const struct zub_source_info noise_suppress_filter_v2;

ZUB_EXTERN_C_END
