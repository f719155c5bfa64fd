/* The "CoreAudio_AAC" audio encoder: its type record, the format lists it negotiates over
 * and the converter queries that creation, defaults and the settings form share. */
#pragma once

#include "ca-log.h"
#include "zub-encoder.h"
#include "zub-properties.h"

#include <vector>

/* Formats in the order they are tried. */
struct ca_format_list {
	const uint32_t *formats;
	size_t count;
};

extern const struct ca_format_list ca_all_formats; /* HE-AAC v2, HE-AAC, AAC-LC */
extern const struct ca_format_list ca_aac_lc_only;

/* The type record; registered only once the library has loaded. */
extern const struct zub_encoder_info ca_aac_info;

/* A converter from the fixed probe input (44100 Hz packed float stereo) to format at rate
 * with channels; failures are noted, then "Could not get converter".  Null on failure. */
AudioConverterRef ca_probe_converter(uint32_t format, double rate, uint32_t channels,
				     ca_note_log &log);
/* The converter's applicable encode bitrates; failures are noted and give false. */
bool ca_converter_bitrates(AudioConverterRef converter, std::vector<AudioValueRange> &ranges,
			   ca_note_log &log);
/* The sample rates a format can be encoded at; failures are noted and give false. */
bool ca_format_sample_rates(uint32_t format, std::vector<AudioValueRange> &ranges,
			    ca_note_log &log);

/* Settings callbacks (ca-settings.cpp). */
void coreaudio_aac_get_defaults(zub_data_t *settings);
zub_properties_t *coreaudio_aac_get_properties(void *data);
/* The formats an instance (or, for null, a form without one) negotiates over. */
const struct ca_format_list *ca_instance_formats(void *data);
