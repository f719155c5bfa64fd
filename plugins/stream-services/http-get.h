/* One HTTPS GET over libcurl as every lookup of this plug-in makes it: certificate and host
 * verification on, the process-wide CA bundle, a body capped at INGEST_REPLY_MAX_BYTES,
 * and URLs shown in log lines only in redacted form. */
#pragma once

#include <curl/curl.h>

#include <string>

/* What a GET gave: the transfer result, the HTTP status (0 when none), the body and
 * libcurl's error text. */
struct http_reply {
	CURLcode result = CURLE_OK;
	long status = 0;
	std::string body;
	char error[CURL_ERROR_SIZE] = {0};

	/* libcurl's error text, or the generic text of result when it left none. */
	const char *error_text() const;
};

/* Body collection for a handle: the reply's buffer plus the name the write callback logs
 * under when the buffer cannot grow or the reply passes the cap. */
struct http_sink {
	std::string *body;
	const char *writer_name;
};

/* Sets the options every request of the plug-in shares on curl: url, peer verification,
 * host verification level 2, the CA bundle, the error buffer and the capped write
 * callback into sink.  timeout_s 0 leaves the transfer without a time-out. */
void http_setup(CURL *curl, const char *url, char *error, http_sink *sink, long timeout_s);

/* Performs a GET of url with time-out timeout_s on the calling thread into reply.  True
 * when the transfer completed (any status); false when it failed (reply.result).  The
 * write callback logs "<writer_name>: realloc returned NULL" when the body cannot
 * grow. */
bool http_get(const char *url, long timeout_s, const char *writer_name, http_reply &reply);

/* url with its secrets masked (zub_redact_url), for log lines.  A secret that the masking
 * cannot see (a key appended to an https path) must be left out by the caller. */
std::string http_log_url(const char *url);
