/* The registration records of "decklink-input" and "decklink_output", and the process-wide
 * discovery that their instances find devices in (set by the module's load). */
#pragma once

#include "decklink-discovery.h"

#include "zub-module.h"
#include "zub-output.h"
#include "zub-source.h"

extern DeckLinkDeviceDiscovery *deviceEnum;

/* The records; their callbacks are described where the records are defined. */
extern const struct zub_source_info decklink_input_info;
extern const struct zub_output_info decklink_output_info;

/* The display name of both types: the module text "BlackmagicDevice". */
const char *decklink_get_name(void *);
/* Deletes either type's object through its virtual destructor. */
void decklink_destroy(void *data);
/* Adds the saved device (name -> hash) first and disabled when no device of the list has
 * that hash, so that a missing device stays visible and selected. */
void decklink_keep_missing_device(zub_property_t *list, const char *name, const char *hash);
