/* Process pipes: a child program with its standard input ("w") or standard output ("r")
 * connected to the caller, and its standard error always readable through a second pipe.
 *
 * The child is started directly with posix_spawn, never through a shell, so no text of
 * the command line is ever interpreted as shell syntax.
 *
 * Command-line rule.  The command line is split into arguments exactly as callers build it:
 * - Arguments are separated by runs of spaces or tabs outside quotes.
 * - A double quote (") starts or ends a quoted part; spaces and tabs inside it belong to
 *   the argument.  Quoted and unquoted parts next to each other form one argument, and ""
 *   gives an empty argument.
 * - Backslashes are literal, except directly before a double quote: 2n backslashes before
 *   a quote give n backslashes and the quote acts as a quote; 2n+1 backslashes give n
 *   backslashes and a literal quote.
 * So a caller quotes an argument by putting it in double quotes after doubling every run
 * of backslashes that precedes a quote or the closing quote, and writing \" for each quote
 * inside it.  The first argument names the program: a name without "/" is looked up in
 * PATH, a name with "/" is used as the path.
 *
 * A pipe belongs to one user at a time, except that the error output may be read on one
 * thread while another writes or reads the main stream.  Reads and writes block. */
#pragma once

#include "c99defs.h"

ZUB_EXTERN_C_BEGIN

struct os_process_pipe;
typedef struct os_process_pipe os_process_pipe_t;

/* Starts the command line with mode "r" (read its standard output; its standard input is
 * /dev/null) or "w" (write its standard input; its standard output is /dev/null); only the
 * first character of type counts.  Null for a null argument, another mode, an empty
 * command line or a program that cannot be started (no descriptor is left open). */
EXPORT os_process_pipe_t *os_process_pipe_create(const char *cmd_line, const char *type);

/* Reads up to len bytes of the child's standard output; 0 for null, a "w" pipe, a failed
 * read or the end of the output.  Blocks until the child writes or closes its output. */
EXPORT size_t os_process_pipe_read(os_process_pipe_t *pp, uint8_t *data, size_t len);
/* Reads up to len bytes of the child's standard error (both modes); 0 on failure or at
 * its end. */
EXPORT size_t os_process_pipe_read_err(os_process_pipe_t *pp, uint8_t *data, size_t len);
/* Writes len bytes to the child's standard input, blocking while the pipe is full.
 * Returns the bytes written: all of them, or fewer when the child stopped reading (no
 * SIGPIPE reaches the process); 0 for null or an "r" pipe. */
EXPORT size_t os_process_pipe_write(os_process_pipe_t *pp, const uint8_t *data, size_t len);

/* Closes the caller's ends (the child sees the end of its input), waits for the child and
 * frees the pipe.  Returns the child's exit code; 128 + the signal number when a signal
 * ended it; 0 for null.  The wait is bounded by 60 seconds: a child still running then is
 * sent SIGTERM, and SIGKILL a second later, so a hung child can never hang the caller. */
EXPORT int os_process_pipe_destroy(os_process_pipe_t *pp);

/* os_process_pipe_destroy with the bound given in milliseconds. */
EXPORT int os_process_pipe_destroy_timeout(os_process_pipe_t *pp, uint32_t timeout_ms);

ZUB_EXTERN_C_END
