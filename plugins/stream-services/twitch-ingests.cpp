// The Twitch ingest list: one background fetch per run, its cache file and the waits.
#include "lookups.h"
#include "file-fetch.h"
#include "ingest-replies.h"
#include "services-options.h"

#include "zub-module.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{

// Fetches the Twitch ingest list in the background and lets others read it under a mutex. A
// refresh starts the fetch if none was started since init, then polls until the list arrives or
// the time is up; twitch_confirm receives the reply, fills the list, writes the cache file and
// raises the flags that end the wait. Readers must hold the lock around the count and entry calls,
// which take none themselves and return pointers into the list.
std::mutex ingest_mutex;
std::vector<twitch_ingest_entry> ingests;
std::atomic<bool> refreshed{false};
std::atomic<bool> refreshing{false};
std::atomic<bool> loaded{false};
file_fetch_t *fetch = nullptr;

std::string config_file(const char *name)
{
	char *path = zub_module_get_config_path(zub_current_module(), name);
	std::string out = path ? path : "";
	bfree(path);
	return out;
}

bool sync_file(const std::string &path)
{
	// The data has to reach the disk before the replace, or a crash could leave the final name on
	// a partly written file.
	int fd = open(path.c_str(), O_RDONLY);
	if (fd < 0)
		return false;
	bool ok = fsync(fd) == 0;
	close(fd);
	return ok;
}

/* The cache file is written beside its final name and replaced only once it is whole. */
void write_cache(const char *text)
{
	std::string target = config_file("twitch_ingests.json");
	std::string fresh = config_file("twitch_ingests.new.json");
	// An empty path means that there is no config location; the list in memory is still used.
	if (target.empty())
		return;

	char *folder = zub_module_get_config_path(zub_current_module(), "");
	os_mkdirs(folder);
	bfree(folder);

	if (!os_quick_write_utf8_file(fresh.c_str(), text, strlen(text), false) ||
	    !sync_file(fresh)) {
		os_unlink(fresh.c_str());
		return;
	}
	if (os_safe_replace(target.c_str(), fresh.c_str(), nullptr) != 0)
		os_unlink(fresh.c_str());
}

bool twitch_confirm(const char *, struct file_download_data *file)
{
	// Held during the parse because it changes the list that readers walk under the same lock.
	std::lock_guard<std::mutex> lock(ingest_mutex);
	const char *text = file->buffer.c_str();
	if (twitch_parse_ingests(text, ingests)) {
		write_cache(text);
		// Raised only after the list is filled, so a waiter that sees the flag finds the new
		// entries.
		refreshed.exchange(true);
		loaded.exchange(true);
	}
	return true;
}

} // namespace

void twitch_ingests_init(void)
{
	std::lock_guard<std::mutex> lock(ingest_mutex);
	ingests.clear();
	refreshed = false;
	refreshing = false;
	loaded = false;
}

void twitch_ingests_free(void)
{
	// Done before taking the lock: twitch_confirm needs the same mutex, so joining the fetch while
	// holding it could deadlock.
	file_fetch_destroy(fetch);
	fetch = nullptr;
	std::lock_guard<std::mutex> lock(ingest_mutex);
	ingests.clear();
	ingests.shrink_to_fit();
}

void twitch_ingests_refresh(int seconds)
{
	if (refreshed.load())
		return;

	/* Deciding by the exchange keeps two callers from starting two fetches, the first of
	 * which would never be joined. */
	if (!refreshing.exchange(true)) {
		std::string url = std::string(services_options()->twitch_ingest_host) + "/ingests";
		fetch = file_fetch_start("[twitch ingest update] ", url.c_str(), nullptr,
					 twitch_confirm, nullptr);
	}

	if (loaded.load())
		return;

	const struct stream_services_options *options = services_options();
	// One second is 100 polls of 10 ms, so 3 gives 300 polls; 0 starts the fetch without waiting.
	for (int i = 0; i < seconds * 100; i++) {
		if (refreshed.load())
			return;
		options->sleep_ms(10);
	}
}

void twitch_ingests_lock(void)
{
	ingest_mutex.lock();
}

void twitch_ingests_unlock(void)
{
	ingest_mutex.unlock();
}

size_t twitch_ingest_count(void)
{
	return ingests.size();
}

struct twitch_ingest_ref twitch_ingest(size_t i)
{
	if (i >= ingests.size())
		return {nullptr, nullptr};
	return {ingests[i].name.c_str(), ingests[i].url.c_str()};
}
