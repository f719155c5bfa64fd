// The SHOWROOM lookup: the ingest URL and key for a stream key, cached per key for 10 s.
#include "lookups.h"
#include "lookups-internal.h"
#include "http-get.h"
#include "ingest-replies.h"
#include "services-options.h"

#include "util/base.h"

#include <deque>
#include <string>

namespace
{

// Turns a stream key into an ingest URL and key over HTTP and remembers each success per access
// key. A call returns a stored entry while it is fresh; otherwise it fetches, parses and then
// updates that entry or adds a new one. The texts returned point into the entry, so a later
// refresh of the same key or showroom_free can end their life.
struct showroom_entry {
	std::string access_key;
	uint64_t fetched_s;
	std::string url;
	std::string key;
};

/* A deque keeps every entry in place while others are added, so the texts handed out
 * stay valid as documented. */
std::deque<showroom_entry> entries;

// Failures return this pair of empty texts, so the caller gets no null pointers.
const struct showroom_ingest invalid_ingest = {"", ""};

uint64_t now_seconds()
{
	return services_options()->monotonic_ns() / 1000000000ULL;
}

showroom_entry *find_entry(const char *key)
{
	for (showroom_entry &entry : entries)
		if (entry.access_key == key)
			return &entry;
	return nullptr;
}

} // namespace

void showroom_free(void)
{
	entries.clear();
}

struct showroom_ingest showroom_get_ingest(const char *server, const char *key)
{
	if (!key)
		key = "";
	showroom_entry *entry = find_entry(key);
	// Both times are whole seconds rounded down: an entry fetched at 5.9 s is stored as 5 and
	// expires at 15.0 s, after 9.1 s.
	if (entry && now_seconds() - entry->fetched_s < 10)
		return {entry->url.c_str(), entry->key.c_str()};

	std::string url = std::string(server ? server : "") + ingest_escape(key);
	http_reply reply;
	if (!http_get(url.c_str(), services_options()->showroom_timeout_s, "showroom_write_cb",
		      reply)) {
		blog(LOG_WARNING, "showroom_get_ingest: curl_easy_perform() failed: %s",
		     reply.error_text());
		return invalid_ingest;
	}
	if (reply.status != 200) {
		blog(LOG_WARNING, "showroom_get_ingest: curl_easy_perform() returned code: %ld",
		     reply.status);
		return invalid_ingest;
	}
	if (reply.body.empty()) {
		blog(LOG_WARNING,
		     "showroom_get_ingest: curl_easy_perform() returned empty response");
		return invalid_ingest;
	}

	std::string ingest_url, ingest_key;
	// Parsing into locals leaves a stored entry untouched by a bad reply; its old time stays too,
	// so the next call asks again.
	if (!showroom_parse_ingest(reply.body.c_str(), ingest_url, ingest_key))
		return invalid_ingest;

	if (!entry) {
		entries.push_back({key, 0, "", ""});
		entry = &entries.back();
	}
	entry->url = ingest_url;
	entry->key = ingest_key;
	// Read again after the transfer, so a slow reply does not use up part of the entry's 10 s.
	entry->fetched_s = now_seconds();
	return {entry->url.c_str(), entry->key.c_str()};
}
