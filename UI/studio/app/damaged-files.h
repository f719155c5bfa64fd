/* Files of the host that could not be read are kept, never overwritten: a copy of the
 * damaged bytes goes beside the file under a name that says so before the program
 * writes anything new in its place. */
#pragma once

#include <util/config-file.h>

#include <string>
#include <vector>

/* Keeps the bytes of path under "<path>.damaged-YYYY-MM-DD_HH-MM-SS" (local time; "-2",
 * "-3" ... appended when that name is taken): a copy synced to disk, or, when the file
 * cannot be copied (unreadable), the file itself moved to that name.  Returns the kept
 * path, empty when nothing could be kept (the file is then untouched and must not be
 * written over).  Any thread. */
std::string KeepDamagedFile(const char *path);

/* config_open in create-if-missing mode for a settings file of the host: a file the
 * reader refuses as damaged (CONFIG_FILE_DAMAGED) is kept with KeepDamagedFile and an
 * empty configuration bound to path is returned in its place (CONFIG_OK), so that the
 * defaults the caller writes never replace the only copy.  When the damaged file cannot
 * be kept the result stays CONFIG_FILE_DAMAGED and the file is untouched.  A file with
 * lines the reader skipped (config_unread_lines) is kept the same way, and the
 * configuration holds the keys that could be read; when it cannot be kept, the result is
 * CONFIG_FILE_DAMAGED, the file untouched and *config null.  Other results as
 * config_open.  kept, when given, receives the kept path (empty when none).  Each kept
 * path is also noted for TakeKeptSettingsFiles. */
int OpenConfigKeepingDamaged(config_t **config, const char *path, std::string *kept = nullptr);

/* The copies OpenConfigKeepingDamaged made since the last call, oldest first; the list is
 * emptied.  Any thread. */
std::vector<std::string> TakeKeptSettingsFiles();
