/* Where module libraries may come from: the check that refuses folders other users can
 * write to, and loading a module together with the libraries beside it that it needs. */
#pragma once

#include "util/c99defs.h"

/* True when folder belongs to the current user or to root and neither its group nor
 * other users may write to it.  Otherwise logs a warning naming the folder and returns
 * false. */
bool module_folder_trusted(const char *folder);

/* True when the folder holding the file at path passes module_folder_trusted. */
bool module_file_folder_trusted(const char *path);

/* Loads the module library at path (as os_dlopen does) after loading, from the module's
 * own folder, every library it needs that sits there, so that a module built without a
 * run path still finds them.  A library file shorter than its own segments is refused
 * with a warning instead of being handed to the loader.  Null when the module cannot be
 * loaded; the libraries loaded for it stay loaded, as modules do. */
void *module_dlopen(const char *path);
