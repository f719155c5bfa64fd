/* The captions tool's set-up and tear-down; the tool itself comes with speech recognition. */
#include "shell-tools.h"

void init_captions() {}

void free_captions() {}
