/* Masking of secrets in URLs and JSON bodies before they reach a log line, a UI text or a crash report.
 *
 * Stream keys, session tokens, passwords and signatures travel inside URLs (user-info,
 * query values, the path segment after an RTMP application).  Every place that logs a URL
 * passes it through here first. */
#pragma once

#include "c99defs.h"

ZUB_EXTERN_C_BEGIN

/* Returns a copy of url with its secrets replaced by "***":
 * - user-info ("user:password@") becomes "***@";
 * - every query value becomes "***" ("a=1&b" gives "a=***&***"), and a fragment too;
 * - for rtmp-family schemes (rtmp, rtmps, rtmpt, rtmpe, rtmpte, rtmpts, rtmfp, srt) every
 *   path segment after the first becomes "***", since it may be a stream key.
 * Text without "://" is taken as a path with an optional query: only its query values
 * are masked.  Scheme, host, port and the first path segment stay readable.
 * The result is a new string freed with bfree; a null url gives null.  Any thread. */
EXPORT char *zub_redact_url(const char *url);

/* Returns a copy of a JSON text (a reply body) with the value of every member whose name
 * is one of keys (a list ended by null) replaced: a string value by "***" in quotes, a
 * number or other bare value by ***.  Names are compared as written, at any depth.  The
 * scan is lexical, so text that is not valid JSON is masked as far as it reads and
 * otherwise kept.  The result is freed with bfree; a null text gives null.  Any thread. */
EXPORT char *zub_redact_json_values(const char *json, const char *const *keys);

ZUB_EXTERN_C_END
