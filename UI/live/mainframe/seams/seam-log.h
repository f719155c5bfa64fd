/* The one log line of a seam operation that has no subsystem installed yet: written once
 * per operation, at info level, from any thread. */
#pragma once

/* Logs "CMainFrame: <operation> waits for subsystem <subsystem> (<name>)" the first time
 * this operation text is seen; later calls with the same text write nothing. */
void LogSeamWait(const char *operation, int subsystem, const char *name);
