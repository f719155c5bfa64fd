/* The settings files of a card output dialog, in the module's configuration folder (the
 * module that links this: its zub_current_module()), and the feeds' starts from them.
 * Interface thread. */
#pragma once

#include "zub.h"

/* The file's settings (a new reference), or null when it cannot be read. */
zub_data_t *load_props(const char *file);
/* Creates the configuration folder and writes settings (when not null) safely: a
 * temporary ".tmp" file renamed over the old one, kept as ".bak". */
void save_props(zub_data_t *settings, const char *file);

class CardOutputFeed;

/* Stops the program (or the preview) feed when it runs, else starts it from the file's
 * settings (nothing without the file). */
void ToggleFrom(CardOutputFeed &feed, const char *file, bool preview);
/* Starts the feed from the file when the file's settings say auto_start_key. */
void AutoStartFrom(CardOutputFeed &feed, const char *file, const char *auto_start_key,
		   bool preview);
