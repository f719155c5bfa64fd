/* What every audio filter of the module shares: decibel conversions, the running audio
 * format, and the text lookup of display names and labels.
 *
 * All functions are safe on any thread; the format query reads the core's audio output
 * and gives rate 0 and 0 channels when audio is not set up. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 10^(db/20); 0 for an infinite or not-a-number db. */
float decibels_to_gain(float db);
/* 20 log10(x); minus infinity for x == 0. */
float gain_to_decibels(float x);

/* Sample rate and channel count of the core's audio output. */
void audio_filter_output_format(uint32_t *rate, size_t *channels);

/* The module's text for key, or key itself (defined by the module entry). */
const char *module_text(const char *key);

#ifdef __cplusplus
}
#endif
