/* The registration records of "decklink-input" and "decklink_output", and the process-wide
 * discovery that their instances find devices in (set by the module's load). */
#pragma once

#include "decklink-discovery.h"

#include "zub-module.h"
#include "zub-output.h"
#include "zub-source.h"

#include <initializer_list>

extern DeckLinkDeviceDiscovery *deviceEnum;

/* The records; their callbacks are described where the records are defined. */
extern const struct zub_source_info decklink_input_info;
extern const struct zub_output_info decklink_output_info;

/* The display name of both types: the module text "BlackmagicDevice". */
const char *decklink_get_name(void *);
/* Deletes either type's object through its virtual destructor. */
void decklink_destroy(void *data);
/* The common start of both types' device-changed callbacks: keeps the saved device in the
 * device list (first and disabled when it is missing, so that it stays visible and
 * selected), clears the named lists and returns the chosen device with a new reference;
 * without one it adds the saved mode (name -> id), disabled, to "mode_id" and returns
 * null. */
DeckLinkDevice *decklink_device_lists_begin(zub_properties_t *props, zub_property_t *list,
					    zub_data_t *settings,
					    std::initializer_list<const char *> cleared);
