/* The live service's endpoint settings. */
#include "live-endpoints.h"

#include "text-helpers.h"

#include <cstdlib>
#include <mutex>

namespace
{

// Guards the two variables below, which change together.
std::mutex endpoints_mutex;
bool endpoints_loaded = false;
LiveEndpoints endpoints;

std::vector<std::string> split_list(const std::string &text)
{
	std::vector<std::string> items;
	size_t start = 0;
	// The bound includes text.size(), and the last item moves start one past it: "a,b" is cut at 0
	// and 2, then start is 4 and the loop ends. Empty items are dropped, spaces are kept.
	while (start <= text.size()) {
		size_t comma = text.find(',', start);
		if (comma == std::string::npos)
			comma = text.size();
		if (comma > start)
			items.push_back(text.substr(start, comma - start));
		start = comma + 1;
	}
	return items;
}

const char *env(const char *name)
{
	const char *value = getenv(name);
	// A variable set to nothing counts as unset, so it cannot clear a default.
	return value && *value ? value : nullptr;
}

} // namespace

LiveEndpoints LiveEndpointsFromEnvironment()
{
	LiveEndpoints e;
	if (const char *v = env("TAVI_LIVE_API_HOST"))
		e.api_host = v;
	if (const char *v = env("TAVI_LIVE_FALLBACK_HOSTS"))
		e.fallback_hosts = split_list(v);
	if (const char *v = env("TAVI_LIVE_IMAGE_BASE"))
		e.image_base = v;
	if (const char *v = env("TAVI_LIVE_WEB_ORIGIN"))
		e.web_origin = v;
	if (const char *v = env("TAVI_LIVE_RESOLVE"))
		e.resolve = split_list(v);
	return e;
}

LiveEndpoints GetLiveEndpoints()
{
	std::lock_guard<std::mutex> lock(endpoints_mutex);
	if (!endpoints_loaded) {
		endpoints = LiveEndpointsFromEnvironment();
		endpoints_loaded = true;
		// Runs with the mutex held, so it must not call back into GetLiveEndpoints or
		// SetLiveEndpoints: the mutex is not recursive.
		SetImageHostBaseUrl(endpoints.image_base);
	}
	return endpoints;
}

void SetLiveEndpoints(const LiveEndpoints &e)
{
	std::lock_guard<std::mutex> lock(endpoints_mutex);
	endpoints = e;
	// Marks the settings as loaded, so a first GetLiveEndpoints after this does not overwrite them
	// from the environment.
	endpoints_loaded = true;
	SetImageHostBaseUrl(e.image_base);
}
