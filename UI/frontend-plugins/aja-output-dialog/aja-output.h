/* The process-wide state of aja-output-dialog: the dialog, the card manager borrowed from
 * the aja module, the program and preview feeds through "aja_output" outputs, their props
 * files and toggles.  Interface thread. */
#pragma once

#include "card-output-props.h"

class AJAOutputUI;
class CardOutputFeed;
namespace aja
{
class CardManager;
}

extern const char *const kProgramPropsFile; /* "ajaOutputProps.json" */
extern const char *const kPreviewPropsFile; /* "ajaPreviewOutputProps.json" */
extern const char *const kMiscPropsFile;    /* "ajaMiscProps.json" */

CardOutputFeed &aja_feed();
/* The dialog; null before load made it. */
AJAOutputUI *aja_output_ui();
/* Whether the program or the preview output runs. */
bool aja_outputs_active();

void output_toggle();
void preview_output_toggle();
