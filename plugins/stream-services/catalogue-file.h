/* Opening the catalogue file of the running module: "services.json" in the module's
 * configuration folder first, then the one shipped in its data folder.  Read afresh on
 * every call; nothing is cached. */
#pragma once

#include <jansson.h>

/* A new reference to the "services" member of the first candidate that reads as a
 * catalogue (see catalogue_parse), or null when neither does.  Missing or unreadable
 * files are skipped silently. */
json_t *catalogue_open(void);
