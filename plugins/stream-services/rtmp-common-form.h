/* The settings form of "rtmp_common": service, show-all switch, server and key.  The form
 * carries its own copy of the catalogue as its parameter; the modified callbacks fill the
 * service and server lists from it when the form shows them. */
#pragma once

#include "zub-properties.h"

/* The get_properties slot: a new form (the caller destroys it). */
zub_properties_t *rtmp_common_properties(void *data);
