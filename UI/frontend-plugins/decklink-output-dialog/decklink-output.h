/* The process-wide state of decklink-output-dialog: the dialog, the program and preview
 * feeds, the props files in the module's configuration folder and the feeds' toggles. */
#pragma once

#include "zub.h"

class CardOutputFeed;
class DecklinkOutputUI;

extern const char *const kProgramPropsFile; /* "decklinkOutputProps.json" */
extern const char *const kPreviewPropsFile; /* "decklinkPreviewOutputProps.json" */

CardOutputFeed &decklink_feed();
/* The dialog; null before post-load made it. */
DecklinkOutputUI *decklink_output_ui();

/* The file's settings (a new reference), or null when it cannot be read. */
zub_data_t *load_props(const char *file);
/* Creates the configuration folder and writes settings (when not null) safely. */
void save_props(zub_data_t *settings, const char *file);

void output_toggle();
void preview_output_toggle();
