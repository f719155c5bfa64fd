// Symbol search path of the debug-help library.
#include "crash-handler.h"

// On Windows this points the debug-help symbol handler at the working folder and every
// plug-in folder.  Linux has no such handler: the crash report reads each module's own
// symbol table when it needs a name, so there is nothing to set up and nothing is
// recorded as initialised.
void reset_win32_symbol_paths(void) {}
