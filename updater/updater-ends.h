/* How the updater ends itself.  Every end the update chooses (after starting the main
 * program or a setup package, after a box that ends the program) goes through this one
 * hook, so tests run those paths in their own process and see the end instead of dying.
 * The hook is set at start-up, before the worker thread exists. */
#pragma once

#include <sys/types.h>

/* status: the exit status; started: the process just started, or 0. */
typedef void (*UpdaterEndHook)(int status, pid_t started);

/* Replaces the end (null: the default, which ends the process at once). */
void SetUpdaterEndHook(UpdaterEndHook hook);

/* Ends the updater with status; with the default hook it does not return.  A test hook
 * returns, and the caller then carries on as if the process had ended (it returns its
 * success result at once).  Any thread. */
void UpdaterEnd(int status, pid_t started = 0);
