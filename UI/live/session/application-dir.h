/* The folder the studio's program files sit in (the update program, the splash picture):
 * this program's own folder, unless a test points it at a run tree of its own.
 * Interface thread. */
#pragma once

#include <string>

/* The folder, without a trailing "/". */
std::string LiveApplicationDir();

/* Replaces the folder; empty goes back to this program's own. */
void SetLiveApplicationDir(const std::string &dir);
