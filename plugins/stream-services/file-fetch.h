/* A background file fetch: one HTTPS GET on a thread of its own that hands the body to a
 * confirm callback.  The Twitch ingest list and the Dacast lookups use it.
 *
 * The handle is owned by the caller: file_fetch_destroy joins the thread (waiting for a
 * running transfer) and frees everything. */
#pragma once

#include <string>

struct file_fetch;
typedef struct file_fetch file_fetch_t;

/* What the confirm callback receives: name is the URL, version is always 0, buffer holds
 * the body followed by one zero byte.  The callback may swap buffer for another. */
struct file_download_data {
	const char *name;
	int version;
	std::string buffer;
};

/* Runs on the fetch thread with the fetch's parameter text (null when none was given).
 * The result is not used. */
typedef bool (*confirm_file_callback_t)(const char *param, struct file_download_data *file);

/* Starts fetching url on a new thread.  log_prefix (null: "") starts every log line of
 * the fetch; log_url is what the lines show instead of url (null: the redacted url), so a
 * secret inside the URL never reaches the log.  param (copied, null allowed) is handed to
 * confirm.  An empty body, a transfer failure or an HTTP status of 400 and more ends the
 * fetch without calling confirm.  Returns the handle (never null). */
file_fetch_t *file_fetch_start(const char *log_prefix, const char *url, const char *log_url,
			       confirm_file_callback_t confirm, const char *param);

/* Joins the fetch's thread and frees the fetch; null is ignored. */
void file_fetch_destroy(file_fetch_t *fetch);
