// The plug-in's HTTPS GET: shared curl options, capped bodies and redacted log URLs.
#include "http-get.h"
#include "ingest-replies.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/redact.h"
#include "util/tls-ca.h"

#include <cstring>
#include <new>

// Performs blocking GETs and supplies the option set that other transfers use on their own
// handles. http_setup directs the body to write_capped, which appends it to the string named by
// the sink. libcurl keeps plain pointers to the sink and the error buffer, so both must outlive
// the transfer.
const char *http_reply::error_text() const
{
	return error[0] ? error : curl_easy_strerror(result);
}

static size_t write_capped(char *data, size_t size, size_t count, void *param)
{
	http_sink *sink = static_cast<http_sink *>(param);
	const size_t bytes = size * count;
	// Checked before appending, so the body cannot pass the cap: with 1048000 bytes held, a chunk
	// of 576 still fits and one of 577 is refused.
	if (sink->body->size() + bytes > INGEST_REPLY_MAX_BYTES) {
		blog(LOG_WARNING, "%s: reply larger than %d bytes", sink->writer_name,
		     INGEST_REPLY_MAX_BYTES);
		// Returning a count other than the bytes offered makes libcurl abort the transfer with a
		// write error, which http_get reports as false.
		return 0;
	}
	// The exception is caught here because it must not unwind through libcurl's C code.
	try {
		sink->body->append(data, bytes);
	} catch (const std::bad_alloc &) {
		blog(LOG_WARNING, "%s: realloc returned NULL", sink->writer_name);
		return 0;
	}
	return bytes;
}

void http_setup(CURL *curl, const char *url, char *error, http_sink *sink, long timeout_s)
{
	char *ca = zub_tls_get_ca_bundle();
	curl_easy_setopt(curl, CURLOPT_URL, url);
	curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
	curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
	curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
	curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
	curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_capped);
	curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
	// Keeps libcurl from using signals for time-outs, which does not work well in a process with
	// several threads.
	curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
	if (timeout_s > 0)
		curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_s);
	/* libcurl keeps its own copy of every text option. */
	bfree(ca);
}

bool http_get(const char *url, long timeout_s, const char *writer_name, http_reply &reply)
{
	CURL *curl = curl_easy_init();
	if (!curl) {
		// The error buffer is still empty here, so error_text falls back to the text of this code.
		reply.result = CURLE_FAILED_INIT;
		return false;
	}

	http_sink sink = {&reply.body, writer_name};
	http_setup(curl, url, reply.error, &sink, timeout_s);
	reply.result = curl_easy_perform(curl);
	if (reply.result == CURLE_OK)
		curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
	curl_easy_cleanup(curl);
	return reply.result == CURLE_OK;
}

std::string http_log_url(const char *url)
{
	char *redacted = zub_redact_url(url ? url : "");
	std::string out = redacted ? redacted : "";
	bfree(redacted);
	return out;
}
