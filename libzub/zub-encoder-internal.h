/* The encoder record.  It starts with the object context, the current copy of its type
 * record and the copy taken at creation; the encoder parts add their state. */
#pragma once

#include "zub-internal.h"

struct zub_encoder {
	struct zub_context_data context;
	struct zub_encoder_info info;
	struct zub_encoder_info orig_info;
};
