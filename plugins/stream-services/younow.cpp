// The YouNow lookup: the ingest for the channel part of the stream key, asked every time.
#include "lookups.h"
#include "lookups-internal.h"
#include "http-get.h"
#include "ingest-replies.h"
#include "services-options.h"

#include "util/base.h"

#include <cstring>
#include <string>

// Asks the server which ingest belongs to the channel in a stream key. If the key has no
// underscore, the transfer fails or the reply is unusable, the caller gets its own server text
// back. A good reply is kept in this string, so the returned pointer lasts only until the next
// successful call or younow_free.
static std::string current_ingest;

void younow_free(void)
{
	current_ingest.clear();
	current_ingest.shrink_to_fit();
}

const char *younow_get_ingest(const char *server, const char *key)
{
	const char *delim = key ? strchr(key, '_') : nullptr;
	if (!delim) {
		blog(LOG_WARNING, "younow_get_ingest: delimiter not found in stream key");
		return server;
	}

	// The channel is the text before the first underscore: "abc_12_x" gives "abc".
	std::string channel(key, (size_t)(delim - key));
	std::string url = std::string(server) + ingest_escape(channel.c_str());

	http_reply reply;
	if (!http_get(url.c_str(), services_options()->quick_timeout_s, "yyounow_write_cb",
		      reply)) {
		blog(LOG_WARNING, "younow_get_ingest: curl_easy_perform() failed: %s",
		     reply.error_text());
		return server;
	}
	if (reply.status != 200) {
		blog(LOG_WARNING, "younow_get_ingest: curl_easy_perform() returned code: %ld",
		     reply.status);
		return server;
	}
	if (reply.body.empty()) {
		blog(LOG_WARNING, "younow_get_ingest: curl_easy_perform() returned empty response");
		return server;
	}
	if (!ingest_url_usable(reply.body.c_str())) {
		blog(LOG_WARNING, "younow_get_ingest: reply is not an RTMP URL");
		return server;
	}

	// Copying through c_str() stops at the first zero byte, so the stored text is exactly what
	// ingest_url_usable checked.
	current_ingest = reply.body.c_str();
	blog(LOG_INFO, "younow_get_ingest: returning ingest: %s",
	     http_log_url(current_ingest.c_str()).c_str());
	return current_ingest.c_str();
}
