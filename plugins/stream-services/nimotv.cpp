// The Nimo TV lookup: the ingest for a stream key, cached for two seconds.
#include "lookups.h"
#include "lookups-internal.h"
#include "http-get.h"
#include "ingest-replies.h"
#include "services-options.h"

#include "util/base.h"

#include <string>

namespace
{

// Holds a single looked-up ingest for a short time. nimotv_get_ingest answers from it while it is
// fresh; otherwise it asks the host, and a 200 reply with a body replaces the content and the time
// stamp. The returned pointer refers to this string, so the next replacement or nimotv_free ends
// its use.
std::string current_ingest;
bool have_ingest = false;
// The -1 takes no part in the age check, because have_ingest is false whenever it is set.
int64_t fetched_at = -1;

} // namespace

void nimotv_free(void)
{
	current_ingest.clear();
	have_ingest = false;
	fetched_at = -1;
}

const char *nimotv_get_ingest(const char *key)
{
	const struct stream_services_options *options = services_options();
	// Whole seconds are compared: an ingest fetched at second 100 is reused during 100 and 101,
	// and asked for again from 102.
	if (have_ingest && options->wall_seconds() - fetched_at < 2) {
		blog(LOG_INFO, "nimotv_get_ingest: returning ingest from cache: %s",
		     http_log_url(current_ingest.c_str()).c_str());
		return current_ingest.c_str();
	}

	std::string url =
	    std::string(options->nimotv_ingest_host) + "/api/ingests/nimo?id=" + ingest_escape(key);
	http_reply reply;
	if (!http_get(url.c_str(), options->quick_timeout_s, "nimotv_write_cb", reply)) {
		blog(LOG_WARNING, "nimotv_get_ingest: curl_easy_perform() failed: %s",
		     reply.error_text());
		return nullptr;
	}
	if (reply.status != 200) {
		blog(LOG_WARNING, "nimotv_get_ingest: curl_easy_perform() returned code: %ld",
		     reply.status);
		return nullptr;
	}
	if (reply.body.empty()) {
		blog(LOG_WARNING, "nimotv_get_ingest: curl_easy_perform() returned empty response");
		return nullptr;
	}

	// The failures above return before this point and leave the cache alone. A reply without a
	// usable URL does clear it, so the next call asks again.
	have_ingest = nimotv_parse_ingest(reply.body.c_str(), current_ingest);
	if (!have_ingest)
		current_ingest.clear();
	fetched_at = options->wall_seconds();
	blog(LOG_INFO, "nimotv_get_ingest: returning ingest: %s",
	     have_ingest ? http_log_url(current_ingest.c_str()).c_str() : "(null)");
	return have_ingest ? current_ingest.c_str() : nullptr;
}
