/* Starting the main program again and starting a setup package.  Both start the file
 * with posix_spawn (no shell, no arguments) in a working folder, and on success end the
 * updater with status 0 through UpdaterEnd (updater-ends.h), handing it the started
 * process.  Keep no state; any thread. */
#pragma once

#include <string>

/* Starts "<UpdaterProgramDir()>/Tavicast64" with the updater's folder as working folder.
 * Success does not return (with a test end hook it returns true); failure logs
 * "zub start failed." and returns false. */
bool RunMainProgram();

/* Starts the package at path (made executable for its owner first) in the package's own
 * folder.  False, without logging, when the path has no folder part or the start fails;
 * success does not return (with a test end hook it returns true). */
bool RunSetupPackage(const std::string &path);
