// The background file fetch: a GET on its own thread with a callback for the body.
#include "file-fetch.h"
#include "http-get.h"

#include "util/base.h"

#include <curl/curl.h>

#include <thread>

// Runs one transfer on its own thread and reports the body through a callback. file_fetch_start
// fills in the whole object before it starts the thread, and from then on fetch_run alone touches
// the buffer and error text, so no lock is needed. fetch_run ends by logging a failure, by
// returning quietly on an empty body, or by calling confirm. file_fetch_destroy joins before it
// deletes, since the thread works on the object itself.
struct file_fetch {
	std::string log_prefix;
	std::string url;
	std::string log_url;
	confirm_file_callback_t confirm = nullptr;
	std::string param;
	bool has_param = false;
	char error[CURL_ERROR_SIZE] = {0};
	std::string buffer;
	std::thread thread;
};

static void fetch_run(file_fetch *fetch)
{
	const char *prefix = fetch->log_prefix.c_str();
	CURL *curl = curl_easy_init();
	if (!curl) {
		blog(LOG_WARNING, "%sCould not initialize Curl", prefix);
		return;
	}

	fetch->buffer.clear();
	http_sink sink = {&fetch->buffer, prefix};
	// Time-out 0: a join in file_fetch_destroy lasts as long as the transfer does.
	http_setup(curl, fetch->url.c_str(), fetch->error, &sink, 0);
	// Makes libcurl report a status of 400 or more as a failed transfer, so such replies normally
	// end in the result check below.
	curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
	curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");

	CURLcode result = curl_easy_perform(curl);
	long status = 0;
	bool have_status = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK;
	curl_easy_cleanup(curl);

	const char *shown = fetch->log_url.c_str();
	if (result != CURLE_OK) {
		blog(LOG_WARNING, "%sRemote update of URL \"%s\" failed: %s", prefix, shown,
		     fetch->error[0] ? fetch->error : curl_easy_strerror(result));
		return;
	}
	if (!have_status)
		return;
	if (status >= 400) {
		blog(LOG_WARNING, "%sRemote update of URL \"%s\" failed: HTTP/%ld", prefix, shown,
		     status);
		return;
	}
	// A body that starts with a zero byte would read as empty text, so it counts as empty.
	if (fetch->buffer.empty() || fetch->buffer[0] == '\0')
		return;

	file_download_data data;
	data.name = fetch->url.c_str();
	data.version = 0;
	// The body is swapped, not copied. With the added zero byte, a 10-byte body gives a buffer of
	// size 11.
	data.buffer.swap(fetch->buffer);
	data.buffer.push_back('\0');
	fetch->confirm(fetch->has_param ? fetch->param.c_str() : nullptr, &data);
	fetch->buffer.swap(data.buffer);
}

file_fetch_t *file_fetch_start(const char *log_prefix, const char *url, const char *log_url,
			       confirm_file_callback_t confirm, const char *param)
{
	file_fetch *fetch = new file_fetch;
	fetch->log_prefix = log_prefix ? log_prefix : "";
	fetch->url = url ? url : "";
	fetch->log_url = log_url ? log_url : http_log_url(url);
	fetch->confirm = confirm;
	fetch->has_param = param != nullptr;
	fetch->param = param ? param : "";
	fetch->thread = std::thread(fetch_run, fetch);
	return fetch;
}

void file_fetch_destroy(file_fetch_t *fetch)
{
	if (!fetch)
		return;
	if (fetch->thread.joinable())
		fetch->thread.join();
	delete fetch;
}
