/* The service record and what outputs call on it.  Not for plug-ins. */
#pragma once

#include "zub-internal.h"
#include "zub-service.h"

struct zub_service {
	struct zub_context_data context;
	struct zub_service_info info;
	bool owns_info_id;
	bool active;
	bool destroy;
	zub_output_t *output; /* not referenced */
};

/* Called by zub_output_start before the type starts: the type's initialize decides.  False
 * for a null service or output, and when the type needs an instance that does not exist. */
EXPORT bool zub_service_initialize(zub_service_t *service, zub_output_t *output);
/* The bound output begins data capture: the type's activate runs once. */
EXPORT void zub_service_activate(zub_service_t *service);
/* The bound output's capture ended: the type's deactivate runs, a deferred destruction
 * happens now, and with remove the link to the output is cleared. */
EXPORT void zub_service_deactivate(zub_service_t *service, bool remove);
