/* Finding and ending a companion program of the run tree by its executable name (the vote
 * companion).  Only a process of this user whose executable is the run tree's program of
 * that name matches, so another user's process or another installation's companion is
 * never touched. */
#pragma once

#include <string>
#include <sys/types.h>

/* True when the program `exe_name` of this program's own folder runs (a trailing ".exe"
 * of the design's names is dropped; letter case counts). */
bool IsProcessRunning(const std::wstring &exe_name);

/* Sends the termination request to the first such process (lowest id); true when one was
 * found and signalled. */
bool KillProcessByName(const std::wstring &exe_name);

/* The lowest process id of this user running the program `exe_name` of `folder`, 0 when
 * none does or the program does not exist. */
pid_t FindProgramProcess(const std::string &folder, const std::wstring &exe_name);

/* Ends FindProgramProcess's process with SIGTERM; true when it was signalled. */
bool KillProgramProcess(const std::string &folder, const std::wstring &exe_name);
