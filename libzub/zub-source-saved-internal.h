/* The pieces of the saved form that the source, scene and collection files share. */
#pragma once

#include "zub-source.h"

/* Writes (respectively applies) the state of a source of kind transition, its slot A
 * source, alignment, mode, scale type and size, into (from) a saved source object.  The
 * source's own transition state is kept by the transition objects; until the core has
 * them, there is no state to write or apply and both do nothing. */
void saved_transition_state_write(zub_source_t *source, zub_data_t *saved);
void saved_transition_state_read(zub_source_t *source, zub_data_t *saved);
