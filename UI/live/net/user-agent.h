/* The user-agent text of every request to the live service:
 *   "TaviChat/5.4.7.3 Windows/153(Windows <major>.<minor>;<64|32>-bit;<processor>;)"
 * The Windows version and the processor name come from the platform layer's stand-in
 * facts.  Any thread. */
#pragma once

#include <string>

/* The whole text, built afresh for each request. */
std::string BuildUserAgent();

/* "Windows %d.%d;%s-bit;%s;" with the version, the bitness and the processor name.  The
 * name is read once per process; while the read gives an empty name it is tried again
 * on the next call. */
std::string GetWindowsDetails();

/* The processor name of the registry's CentralProcessor\0 key; empty when the key or the
 * value cannot be read.  Logs "CPU Speed: %ldMHz" (info) when the "~MHz" value is read. */
std::string GetProcessorName();
