/* The settings files of a card output dialog, in the module's configuration folder (the
 * module that links this: its zub_current_module()).  Interface thread. */
#pragma once

#include "zub.h"

/* The file's settings (a new reference), or null when it cannot be read. */
zub_data_t *load_props(const char *file);
/* Creates the configuration folder and writes settings (when not null) safely: a
 * temporary ".tmp" file renamed over the old one, kept as ".bak". */
void save_props(zub_data_t *settings, const char *file);
