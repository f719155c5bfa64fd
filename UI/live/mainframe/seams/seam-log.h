/* The one log line of a seam operation whose area is not installed yet: written once
 * per operation, at info level, from any thread. */
#pragma once

/* Logs "CMainFrame: <operation> waits for the <area>" the first time this operation text
 * is seen; later calls with the same text write nothing.  area is lower case ("room
 * panels"). */
void LogSeamWait(const char *operation, const char *area);
