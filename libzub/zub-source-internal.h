/* The source record (inputs, filters, transitions, scenes and groups).  It starts with the
 * object context and the copy of its type record; the source parts add their state. */
#pragma once

#include "zub-internal.h"

struct zub_source {
	struct zub_context_data context;
	struct zub_source_info info;

	/* Links of the core's audio-source list (sources with audio only). */
	struct zub_source *next_audio_source;
	struct zub_source **prev_next_audio_source;
};
