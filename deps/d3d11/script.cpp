/* The scripted side of the Direct3D 11 stand-in: adapters from the test API, a JSON text
 * or TAVI_D3D11_SCRIPT; failure rules from the test API or TAVI_D3D11_FAIL; the counters
 * tests read; the stand-in's one log line. */
#include "d3d11-internal.h"
#include "d3d9-internal.h"

#include "util/base.h"

#include <jansson.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

namespace d3d11s
{

namespace
{

// A rule stays in place after it fires. With nth 3, injected() lets two calls pass, fails the
// third and lets the fourth pass again.
struct FailRule {
	HRESULT hr;
	int nth;   /* 0: every call */
	int calls; /* calls seen since the rule was set */
};

// The mutex guards all but the two atomics, which are changed without it. adapters and
// descriptions run in parallel: entry i of one belongs to entry i of the other, so both must grow
// and be cleared together.
struct Script {
	std::mutex mutex;
	bool loaded_environment = false;
	std::vector<d3d11_standin_adapter> adapters;
	std::vector<std::string> descriptions; /* owners of the adapters' texts */
	std::map<std::string, FailRule> rules;
	HRESULT removed = S_OK;
	std::atomic<long> live{0};
	std::atomic<long> refused{0};
};

Script &script()
{
	static Script *s = new Script; /* lives to the end: objects may die after exit */
	return *s;
}

// The caller holds the mutex. A null description is stored as an empty string so that the indexes
// of the two vectors stay aligned.
void add_locked(Script &s, const d3d11_standin_adapter &adapter)
{
	s.adapters.push_back(adapter);
	s.descriptions.emplace_back(adapter.description ? adapter.description : "");
}

bool parse_level(const char *text, D3D_FEATURE_LEVEL *level)
{
	static const struct {
		const char *name;
		D3D_FEATURE_LEVEL level;
	} levels[] = {{"10_0", D3D_FEATURE_LEVEL_10_0},
		      {"10_1", D3D_FEATURE_LEVEL_10_1},
		      {"11_0", D3D_FEATURE_LEVEL_11_0},
		      {"11_1", D3D_FEATURE_LEVEL_11_1}};
	for (const auto &l : levels)
		if (strcmp(text, l.name) == 0) {
			*level = l.level;
			return true;
		}
	return false;
}

// Packs four 16-bit parts, the first in the highest bits: "31.0.15.3640" becomes 31 << 48 | 0 <<
// 32 | 15 << 16 | 3640.
bool parse_version(const char *text, uint64_t *version)
{
	unsigned parts[4];
	char end;
	if (sscanf(text, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4)
		return false;
	*version = 0;
	for (unsigned p : parts) {
		// A larger part would spill into the bits of the part before it.
		if (p > 0xFFFF)
			return false;
		*version = (*version << 16) | p;
	}
	return true;
}

// Starts from the defaults, so an entry lists only what differs from them. An unknown key or a
// value of the wrong type refuses the entry, which makes a misspelt key fail instead of being
// ignored. The text goes out through description, because the strings jansson returns die with the
// JSON tree.
bool read_adapter(json_t *obj, d3d11_standin_adapter *a, std::string *description)
{
	if (!json_is_object(obj))
		return false;
	d3d11_standin_adapter_defaults(a);
	*description = a->description;
	const char *key;
	json_t *value;
	json_object_foreach(obj, key, value)
	{
		const std::string k = key;
		if (k == "description" && json_is_string(value)) {
			*description = json_string_value(value);
		} else if (json_is_integer(value) && k == "plane_value") {
			json_int_t n = json_integer_value(value);
			if (n < 0 || n > 255)
				return false;
			a->plane_value = (uint8_t)n;
		} else if (json_is_integer(value) &&
			   (k == "vendor_id" || k == "device_id" || k == "dedicated_video_memory" ||
			    k == "shared_system_memory")) {
			json_int_t n = json_integer_value(value);
			if (n < 0)
				return false;
			if (k == "vendor_id")
				a->vendor_id = (uint32_t)n;
			else if (k == "device_id")
				a->device_id = (uint32_t)n;
			else if (k == "dedicated_video_memory")
				a->dedicated_video_memory = (uint64_t)n;
			else
				a->shared_system_memory = (uint64_t)n;
		} else if (k == "feature_level" && json_is_string(value)) {
			if (!parse_level(json_string_value(value), &a->feature_level))
				return false;
		} else if (k == "driver_version" && json_is_string(value)) {
			if (!parse_version(json_string_value(value), &a->driver_version))
				return false;
			a->driver_version_known = true;
		} else if (k == "driver_version" && json_is_null(value)) {
			// An explicit null marks the version as unknown; leaving the key out keeps the known
			// default version.
			a->driver_version_known = false;
		} else if (json_is_boolean(value)) {
			bool b = json_is_true(value);
			if (k == "dxgi_device1")
				a->dxgi_device1 = b;
			else if (k == "device1")
				a->device1 = b;
			else if (k == "extended_sharing")
				a->extended_sharing = b;
			else if (k == "nv12")
				a->nv12 = b;
			else if (k == "p010")
				a->p010 = b;
			else if (k == "description_fails")
				a->description_fails = b;
			else
				return false;
		} else {
			return false;
		}
	}
	return true;
}

// Replaces all adapters or none: entries are collected in local vectors, and the script is touched
// only once the whole text has been accepted. The caller holds the mutex.
bool script_locked(Script &s, const char *text)
{
	json_error_t error;
	// Without this flag a repeated key would silently overwrite the earlier one.
	json_t *root = json_loads(text, JSON_REJECT_DUPLICATES, &error);
	if (!root)
		return false;
	json_t *list = json_object_get(root, "adapters");
	std::vector<d3d11_standin_adapter> adapters;
	std::vector<std::string> descriptions;
	// A root that is an array also parses; the lookup above then gives null, which is not an
	// array, so it is refused here. An empty "adapters" list is accepted and leaves no adapters.
	bool ok = json_is_array(list) && json_object_size(root) == 1;
	for (size_t i = 0; ok && i < json_array_size(list); i++) {
		d3d11_standin_adapter a;
		std::string description;
		ok = read_adapter(json_array_get(list, i), &a, &description);
		adapters.push_back(a);
		descriptions.push_back(description);
	}
	// The list and its entries are borrowed from root, so this release has to wait until the loop
	// has copied them.
	json_decref(root);
	if (!ok)
		return false;
	s.adapters.clear();
	s.descriptions.clear();
	for (size_t i = 0; i < adapters.size(); i++) {
		s.adapters.push_back(adapters[i]);
		s.descriptions.push_back(descriptions[i]);
	}
	return true;
}

/* "Call=0x887A0005@3,Other=0x80004005": one rule per call name. */
void fail_rules_from_text(Script &s, const char *text)
{
	std::stringstream list(text);
	std::string item;
	while (std::getline(list, item, ',')) {
		size_t eq = item.find('=');
		// Items without a call name or without '=' are skipped; the other items still count.
		if (eq == std::string::npos || eq == 0)
			continue;
		std::string call = item.substr(0, eq);
		std::string rest = item.substr(eq + 1);
		int nth = 0;
		size_t at = rest.find('@');
		if (at != std::string::npos) {
			nth = atoi(rest.c_str() + at + 1);
			rest.resize(at);
		}
		char *end = nullptr;
		// Base 0 accepts both hexadecimal and decimal. In "Call=0x887A0005@3" the '@' part has
		// been cut off by now, so nth is 3 and only "0x887A0005" is parsed; any leftover character
		// drops the rule.
		unsigned long hr = strtoul(rest.c_str(), &end, 0);
		if (end && !*end && nth >= 0)
			s.rules[call] = FailRule{(HRESULT)(uint32_t)hr, nth, 0};
	}
}

void load_environment_locked(Script &s)
{
	if (s.loaded_environment)
		return;
	// Set before reading, so a script that does not fit is tried and warned about only once.
	s.loaded_environment = true;
	if (const char *text = getenv("TAVI_D3D11_SCRIPT")) {
		std::string json = text;
		// Text that starts with '{' is the JSON itself, anything else a file path. A file that
		// cannot be opened gives empty text, which fails to parse and ends in the warning below.
		if (!json.empty() && json[0] != '{') {
			std::ifstream file(text);
			std::stringstream contents;
			contents << file.rdbuf();
			json = contents.str();
		}
		if (!script_locked(s, json.c_str()))
			blog(LOG_WARNING,
			     "d3d11 stand-in: TAVI_D3D11_SCRIPT does not fit; no adapters");
	}
	if (const char *text = getenv("TAVI_D3D11_FAIL"))
		fail_rules_from_text(s, text);
}

} // namespace

void count_object(int delta)
{
	script().live += delta;
}

// Callers name themselves and return early on a nonzero result. Each call that has a rule advances
// its counter, even when it is let through.
HRESULT injected(const char *call)
{
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	auto it = s.rules.find(call);
	if (it == s.rules.end())
		return S_OK;
	FailRule &rule = it->second;
	rule.calls++;
	if (rule.nth != 0 && rule.calls != rule.nth)
		return S_OK;
	// Removal is remembered beyond this call: removed_reason() reports it until the reset. Other
	// codes leave no trace.
	if (rule.hr == DXGI_ERROR_DEVICE_REMOVED)
		s.removed = rule.hr;
	return rule.hr;
}

// Turns an interface id into the call name that a rule must use, spelled exactly as below.
// Interfaces not listed have no rule and pass.
HRESULT injected_query(REFIID iid)
{
	switch (iid) {
	case IID_IDXGIResource:
		return injected("QueryInterface(IDXGIResource)");
	case IID_IDXGIKeyedMutex:
		return injected("QueryInterface(IDXGIKeyedMutex)");
	case IID_IDXGISurface1:
		return injected("QueryInterface(IDXGISurface1)");
	case IID_IDXGIDevice1:
		return injected("QueryInterface(IDXGIDevice1)");
	case IID_ID3D11Device1:
		return injected("QueryInterface(ID3D11Device1)");
	default:
		return S_OK;
	}
}

HRESULT removed_reason()
{
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	return s.removed;
}

void note_refused_copy()
{
	script().refused++;
}

// The only place that reads the environment variables, so it must run before adapters() or
// injected() can see what they set. The log line appears once per process, while the load is
// guarded by its own flag.
void announce()
{
	static std::once_flag once;
	std::call_once(once, [] {
		blog(LOG_INFO, "d3d11 stand-in: scripted adapters, in-memory resources; draws are "
			       "recorded, not rasterised");
	});
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	load_environment_locked(s);
}

// Returns a copy, so the caller can walk the list without the mutex while a test changes the
// script.
std::vector<d3d11_standin_adapter> adapters()
{
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	return s.adapters;
}

std::string adapter_description(size_t index)
{
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	return index < s.descriptions.size() ? s.descriptions[index] : std::string();
}

uint64_t monotonic_ns()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

} // namespace d3d11s

using namespace d3d11s;

// Clears the whole struct first, so fields not named below, such as description_fails, do not keep
// old contents.
void d3d11_standin_adapter_defaults(struct d3d11_standin_adapter *a)
{
	*a = d3d11_standin_adapter{};
	a->description = "Stand-in Adapter";
	a->vendor_id = 0x10de;
	a->device_id = 0x1c82;
	a->dedicated_video_memory = 1ull << 30;
	a->shared_system_memory = 1ull << 31;
	// Version 31.0.15.3640 in the layout parse_version() builds.
	a->driver_version = (31ull << 48) | (0ull << 32) | (15ull << 16) | 3640ull;
	a->driver_version_known = true;
	a->feature_level = D3D_FEATURE_LEVEL_11_0;
	a->dxgi_device1 = true;
	a->device1 = true;
	a->extended_sharing = true;
	a->nv12 = true;
	a->p010 = true;
	a->plane_value = 0xFF;
}

void d3d11_standin_add_adapter(const struct d3d11_standin_adapter *adapter)
{
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	// Marks the environment as read; otherwise a later announce() could replace this adapter with
	// those of TAVI_D3D11_SCRIPT.
	s.loaded_environment = true;
	add_locked(s, *adapter);
}

bool d3d11_standin_script(const char *json)
{
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	s.loaded_environment = true;
	return json && script_locked(s, json);
}

void d3d11_standin_fail(const char *call, HRESULT hr, int nth)
{
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	s.loaded_environment = true;
	// Setting a rule again for the same call replaces it and restarts its count at 0.
	if (call && nth >= 0)
		s.rules[call] = FailRule{hr, nth, 0};
}

// Leaves the live object count alone, since objects made earlier may still exist and will lower it
// when they go.
void d3d11_standin_reset(void)
{
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	// After a reset the environment variables stay out of play, so a test starts with no adapters
	// and no rules.
	s.loaded_environment = true;
	s.adapters.clear();
	s.descriptions.clear();
	s.rules.clear();
	s.removed = S_OK;
	s.refused = 0;
	// These run with the script mutex held. It is not recursive, so none of them may call
	// injected(), adapters() or anything else that locks it.
	journal_clear();
	journal_enable(true);
	display_reset();
	desktops_reset();
	d3d9_reset();
}

long d3d11_standin_live_objects(void)
{
	return script().live;
}

long d3d11_standin_refused_copies(void)
{
	return script().refused;
}
