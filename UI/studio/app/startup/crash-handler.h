/* The main program's crash callback.  The part that must happen inside the crashed
 * process runs here, on the crashed thread inside the core's fatal-signal handler: the
 * message, the dump, the report text and the log copy.  Packing, the upload and the
 * notice run in the reporter program "tavi-crash-report" (crash-report.h), which this
 * callback starts and waits for: a ZIP library, a TLS upload and a window there could
 * block on locks the dead thread held or fault again.
 *
 * Files, under the program-data folder "tavi/crashes" (one local time for all three):
 *   "Crash <date> <time>.dmp"     the dump (saveDump)
 *   "Crash_<date>_<time>.txt"     the report text (the message, at most 153599 bytes)
 *   "<log file>2.txt"             beside the run's log file in "tavi/logs", when one exists
 * The reporter gets the archive path ("Crash_<date>_<time>.zip") and the files in that
 * order as arguments, and the session id and account id as two lines on its standard
 * input (never on its command line, where other users could read them). */
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

/* Size of the message buffer: the report text holds at most this minus one bytes. */
constexpr size_t crash_message_size = 153600;

/* Computes what the callback needs later (the crash and log folders, the reporter's
 * path), so the crashed thread only formats into fixed buffers.  The entry calls it
 * before installing HandleCrash; calling it again recomputes (tests change the
 * configuration root). */
void PrepareCrashReport();

/* The reporter to start; default: "tavi-crash-report" beside the program.  For tests. */
void SetCrashReporterProgram(const std::string &path);

/* The core's crash callback (base_set_crash_handler with a null param).  Writes the
 * files, starts the reporter and waits for it, then ends the process with exit code -1
 * (255 to the shell).  Does not return. */
[[noreturn]] void HandleCrash(const char *format, va_list args, void *param);
