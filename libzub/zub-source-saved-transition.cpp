// The transition state inside a saved source object.  The core's transition objects
// write and read it; they are the only place that knows slot A and the transition's
// placement, so these two hooks hand the saved object over to them once they exist.
#include "zub-source-saved-internal.h"
#include "util/c99defs.h"

void saved_transition_state_write(zub_source_t *source, zub_data_t *saved)
{
	UNUSED_PARAMETER(source);
	UNUSED_PARAMETER(saved);
}

void saved_transition_state_read(zub_source_t *source, zub_data_t *saved)
{
	UNUSED_PARAMETER(source);
	UNUSED_PARAMETER(saved);
}
