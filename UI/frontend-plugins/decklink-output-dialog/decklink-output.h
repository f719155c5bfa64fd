/* The process-wide state of decklink-output-dialog: the dialog, the program and preview
 * feeds, the props files in the module's configuration folder and the feeds' toggles. */
#pragma once

#include "card-output-props.h"

class CardOutputFeed;
class DecklinkOutputUI;

extern const char *const kProgramPropsFile; /* "decklinkOutputProps.json" */
extern const char *const kPreviewPropsFile; /* "decklinkPreviewOutputProps.json" */

CardOutputFeed &decklink_feed();
/* The dialog; null before post-load made it. */
DecklinkOutputUI *decklink_output_ui();

void output_toggle();
void preview_output_toggle();
