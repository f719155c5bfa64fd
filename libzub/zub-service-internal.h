/* The service record.  It starts with the object context and the copy of its type record;
 * the service parts add their state. */
#pragma once

#include "zub-internal.h"

struct zub_service {
	struct zub_context_data context;
	struct zub_service_info info;
};
