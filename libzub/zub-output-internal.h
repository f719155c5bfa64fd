/* The output record.  It starts with the object context and the copy of its type record;
 * the output parts add their state. */
#pragma once

#include "zub-internal.h"

struct zub_output {
	struct zub_context_data context;
	struct zub_output_info info;
};
