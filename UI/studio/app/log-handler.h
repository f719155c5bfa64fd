/* The main program's log files and its log handler: one file per run in "tavi/logs" named
 * by the start's local date and time, trimming of old files (shared with the profiler
 * dumps and crash reports), lines with a time prefix, collapsing of long runs of repeats,
 * a size limit per file, and forwarding of warnings and errors to the live service's media
 * log. */
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <set>
#include <string>

/* The file name (no folder) of this run's log file; empty before CreateLogFile.  Set
 * once on the interface thread, read afterwards. */
const std::string &CurrentLogFileName();

/* Opens "tavi/logs/<date time>.txt" under the program-data folder into stream
 * (truncating), trims the folder (DeleteOldestLogFile) and installs HandleLogMessage with
 * stream as the core's log handler.  When the file cannot be opened, logs "Failed to open
 * log file" and leaves the handler alone.  stream must outlive the handler's
 * installation. */
void CreateLogFile(std::fstream &stream);

/* The core's log handler; param is the std::fstream of CreateLogFile.  Warnings, errors
 * and level 250 notices (unless they mention "profile" or "zub_frontend") go to the media
 * log's forwarder as well as to the file; a line that the repeat rule keeps out of the
 * file is not forwarded either, and the summary line that ends such a run goes to both
 * (to the media log when the run's line went there).  Any thread. */
void HandleLogMessage(int level, const char *format, va_list args, void *param);

/* Where forwarded lines go: the media log's event name ("Error", "Warning", "Info",
 * "Debug") and the text.  Called on the logging thread. */
typedef void (*MediaLogForwarder)(const char *event, const char *text);
/* Registers the media log's push (null: nothing is forwarded).  Any thread. */
void SetMediaLogForwarder(MediaLogForwarder forwarder);

/* True when this line must not be written: the 31st and later repeat of a run of lines of
 * the same format (by identity) whose texts' byte sums differ by less than 765.  A line
 * that ends a run of more than 30 repeats first writes the summary line.  With
 * "--unfiltered_log" always false.  Any thread. */
bool CollapseRepeatedLogLine(std::ostream &stream, const char *format, const char *text);

/* Writes text as lines with the time prefix, one per line feed plus the rest (a carriage
 * return before a line feed dropped), each flushed; a message's lines stay together.  Any
 * thread.  A file never grows past the size limit: the first message that does not fit
 * is replaced by one line saying that the limit was reached, and every later line to
 * that stream is dropped (the start-up lines at the head of the file stay). */
void AppendLogLines(std::ostream &stream, const char *text);

/* The size limit of one log file, in bytes. */
constexpr uint64_t default_log_file_size_limit = 64ull * 1024 * 1024;
/* Sets the size limit and forgets the stream it counted and the one that reached it (a
 * new file starts afresh).  For tests and benchmarks; CreateLogFile sets the default. */
void SetLogFileSizeLimit(uint64_t bytes);

/* The local time as "HH:MM:SS.mmm". */
std::string TimeWithMilliseconds();

/* "%d-%02d-%02d%c%02d-%02d-%02d.%s" of the local time now: year, month, day, a space (or
 * "_" with no_spaces), hour, minute, second and the extension. */
std::string MakeDateTimeFileName(const char *extension, bool no_spaces);
/* The same name for a given local time into buf (size bytes, cut to fit); allocates
 * nothing, so the crash report can use it on a crashed thread. */
void FormatDateTimeFileName(char *buf, size_t size, const struct tm &local, const char *extension,
			    bool no_spaces);

/* A sortable number of a log-form name (with has_prefix, after a leading run of letters):
 * the six digit runs joined; 0 for any other name, also when the number would not fit in
 * 64 bits. */
uint64_t LogNameToTimestamp(bool has_prefix, const char *name);

/* Trims the folder under the program-data path to [General] "MaxLogs" of the global
 * settings (TrimLogFolder); this run's log file always stays. */
void DeleteOldestLogFile(bool has_prefix, const char *folder);

/* The kind of a name of the log form (with has_prefix, a leading run of letters is part
 * of the form), by which the trimming counts: the prefix, whether the name separates its
 * parts by "_" or by spaces, and its last extension.  "Crash 2026-01-02 03-04-05.dmp",
 * "Crash_2026-01-02_03-04-05.txt" and "Crash_2026-01-02_03-04-05.zip" are three kinds; a
 * log file "2026-01-02 03-04-05.txt" and its crash copy with "2.txt" appended are one.
 * Empty for a name not of the log form. */
std::string LogFileKind(bool has_prefix, const char *name);

/* Deletes, in the absolute folder, the oldest files of each kind (LogFileKind) until no
 * kind has more than max_logs; the names in keep are counted but never deleted.  Hidden
 * names, folders and names not of the log form are left alone.  A folder that cannot be
 * listed is left as it is. */
void TrimLogFolder(bool has_prefix, const std::string &folder, uint64_t max_logs,
		   const std::set<std::string> &keep = {});
