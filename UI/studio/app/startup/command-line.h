/* The main program's command line and marker files: which argument sets which start-up
 * option, the help text and the version line.  Widget-free; the entry acts on the
 * result. */
#pragma once

#include "startup-options.h"

#include <string>

enum class CommandLineAction {
	Run,     /* go on with the start-up */
	Help,    /* show HelpText() in a box titled "Help" and exit with 0 */
	Version, /* print VersionLine() to standard output and exit with 0 */
};

/* Compares each argument from the second on, case-sensitively and in the table's order,
 * with the option texts; the first match applies and an argument matching nothing is
 * ignored.  A value option stores the next argument and skips it (nothing when it is the
 * last).  Parsing stops at "--help"/"-h" or "--version"/"-V": options before them are
 * already set in options. */
CommandLineAction ParseCommandLine(int argc, char **argv, StartupOptions &options);

/* Sets each of the portable, disable-updater and disable-missing-files-check flags that
 * is still false when one of its marker files exists ("../../portable_mode", …,
 * relative to the working folder). */
void ApplyMarkerFiles(StartupOptions &options);

/* The help text, ending with two line feeds. */
std::string HelpText();

/* "ZUB Studio - " + VersionString() + "\n". */
std::string VersionLine();
