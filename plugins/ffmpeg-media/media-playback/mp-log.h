/* Log lines of the playback engine that may carry an input's URL, and FFmpeg's own log
 * lines, forwarded to the core's log with every URL in them redacted first: URLs of
 * network inputs may hold credentials, tokens or stream keys. */
#pragma once

#include <string>

/* line with each "scheme://..." run (up to white space or a quote) replaced by its
 * redacted form. */
std::string mp_redact_line(const char *line);

/* Logs "MP: Failed to open media: '%s'"-style lines: format must hold one %s, which gets
 * the redacted url. */
void mp_log_url(int level, const char *format, const char *url);

/* Sends FFmpeg's log lines to the core's log (errors as warnings, warnings as info, the
 * rest as debug, nothing above FFmpeg's own log level), redacted.  Process-wide; called
 * once with the first engine. */
void mp_forward_ffmpeg_log(void);
