// The Dacast lookup: ingest URL, credentials and key per stream key, fetched in the
// background and read under a lock.
#include "lookups.h"
#include "lookups-internal.h"
#include "file-fetch.h"
#include "http-get.h"
#include "ingest-replies.h"
#include "services-options.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

namespace
{

// Keeps one result per stream key and moves it between two threads. dacast_ingest_load starts a
// fetch, whose thread runs dacast_confirm to parse the reply and store it in the key's entry,
// while the loading thread polls an atomic flag. dacast_ingest_get then reads that entry under the
// same mutex and hands out pointers into it. A key has to be loaded before a get can find anything
// for it.
struct dacast_entry {
	std::string access_key;
	uint64_t fetched_s = 0;
	bool valid = false;
	dacast_values values;
};

std::mutex dacast_mutex;
// A deque, because push_back leaves existing elements where they are: pointers handed out for one
// key survive the adding of another.
std::deque<dacast_entry> entries;
// Set after a successful parse only, so after a failed one the waiter polls until its limit.
std::atomic<bool> loaded{false};
file_fetch_t *fetch = nullptr;

/* The host word names nothing reachable, so a stream without a looked-up ingest fails to
 * connect instead of going somewhere unintended. */
const struct dacast_ingest invalid_ingest = {"rtmp://dacast-ingest-unavailable.invalid", "", "",
					     "fake_key"};

dacast_entry *find_entry(const char *key)
{
	for (dacast_entry &entry : entries)
		if (entry.access_key == key)
			return &entry;
	return nullptr;
}

bool dacast_confirm(const char *key, struct file_download_data *file)
{
	std::lock_guard<std::mutex> lock(dacast_mutex);
	dacast_entry *entry = find_entry(key ? key : "");
	if (!entry) {
		entries.push_back({});
		entry = &entries.back();
		entry->access_key = key ? key : "";
	}
	// The old result is dropped before parsing. If the parse fails, the entry exists but is
	// invalid, and the getter answers nulls instead of outdated credentials.
	entry->valid = false;
	entry->values = dacast_values();

	if (!dacast_parse_ingest(file->buffer.c_str(), entry->values))
		return true;
	entry->valid = true;
	entry->fetched_s = services_options()->monotonic_ns() / 1000000000ULL;
	loaded.exchange(true);
	return true;
}

} // namespace

void dacast_init(void)
{
	std::lock_guard<std::mutex> lock(dacast_mutex);
	entries.clear();
	loaded = false;
}

void dacast_free(void)
{
	// Join before taking the mutex: the fetch thread locks it in dacast_confirm, so joining while
	// holding it would deadlock.
	file_fetch_destroy(fetch);
	fetch = nullptr;
	std::lock_guard<std::mutex> lock(dacast_mutex);
	entries.clear();
}

void dacast_ingest_load(const char *server, const char *key)
{
	loaded.exchange(false);

	// Escaping keeps the key one path segment: "a/b" is sent as "a%2Fb".
	std::string url = std::string(server ? server : "") + ingest_escape(key);
	std::string log_url = http_log_url(server) + (key && *key ? "***" : "");

	file_fetch_destroy(fetch);
	fetch = file_fetch_start("[dacast ingest load data] ", url.c_str(), log_url.c_str(),
				 dacast_confirm, key ? key : "");

	const struct stream_services_options *options = services_options();
	for (int i = 0; i < 300 && !loaded.load(); i++)
		options->sleep_ms(10);
}

struct dacast_ingest dacast_ingest_get(const char *key)
{
	std::lock_guard<std::mutex> lock(dacast_mutex);
	dacast_entry *entry = find_entry(key ? key : "");
	if (!entry)
		return invalid_ingest;
	if (!entry->valid)
		return {nullptr, nullptr, nullptr, nullptr};
	return {entry->values.url.c_str(), entry->values.username.c_str(),
		entry->values.password.c_str(), entry->values.streamkey.c_str()};
}
