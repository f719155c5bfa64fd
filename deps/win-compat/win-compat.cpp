// Stand-in answers for Windows-only queries (see README.md).
#include "win-compat.h"
#include "util/base.h"
#include "util/bmem.h"

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>

namespace
{

// Answers registry, version, timer and folder queries from one process-wide table, and keeps the
// execution state per thread outside it. Registry and version calls take the table's mutex through
// lock_state, which fills in the default keys on first use, then look up normalized keys, so a
// setter and a later query meet on the same entry whatever the case of the names. A registry entry
// holds either a number or a text, told apart by is_text, and a query for the other kind fails
// instead of converting.
struct value {
	bool is_text;
	uint32_t number;
	std::string text;
};

// The mutex guards every other field, so hold it for each read or write.
struct state {
	std::mutex mutex;
	std::map<std::string, std::map<std::string, value>> keys; /* "root\subkey" lowered */
	bool rtl_set = false;
	win_compat_version rtl = {};
	std::map<std::string, win_compat_version> files;
	uint32_t timer_period = 0;
	std::map<int, std::string> known_folders;
	bool announced = false;
};

state &get_state()
{
	static state s;
	return s;
}

std::atomic<uint64_t> execution_state_changes{0};
// Each thread starts with only the continuous flag; the counter above is shared by all threads.
thread_local uint32_t execution_state = WIN_COMPAT_ES_CONTINUOUS;

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters stay intact; null
// becomes an empty text.
std::string lower(const char *text)
{
	std::string out(text ? text : "");
	for (char &c : out)
		if (c >= 'A' && c <= 'Z')
			c = (char)(c - 'A' + 'a');
	return out;
}

// Joins the root in decimal and the lowered subkey: 0x80000002 with "Software\Foo\" gives
// "2147483650\software\foo". Trailing backslashes go, so both spellings of a path name one key,
// and an empty subkey leaves just the root.
std::string key_of(uintptr_t root, const char *subkey)
{
	std::string key = std::to_string((unsigned long long)root) + "\\" + lower(subkey);
	while (!key.empty() && key.back() == '\\')
		key.pop_back();
	return key;
}

// Takes the first "model name" line and returns what follows the colon and its spaces; empty when
// there is no such line.
std::string processor_name()
{
	std::ifstream in("/proc/cpuinfo");
	std::string line;
	while (std::getline(in, line)) {
		if (line.compare(0, 10, "model name") == 0) {
			size_t colon = line.find(':');
			if (colon != std::string::npos) {
				size_t start = line.find_first_not_of(' ', colon + 1);
				return start == std::string::npos ? "" : line.substr(start);
			}
		}
	}
	return "";
}

// Needs the mutex held. Clears registry keys only; versions, folders and the timer period survive.
// The value name is written in lower case here because this path skips lower().
void fill_defaults(state &s)
{
	s.keys.clear();
	std::string cpu = processor_name();
	if (!cpu.empty())
		s.keys[key_of(0x80000002u, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0")]
		      ["processornamestring"] = value{true, 0, cpu};
}

/* Locks the table, filling it on first use and saying once that answers are stand-ins. */
std::unique_lock<std::mutex> lock_state(state &s)
{
	std::unique_lock<std::mutex> lock(s.mutex);
	// Filling must come before the first registry write: a setter that took the bare mutex would
	// lose its value when a later call filled the defaults.
	if (!s.announced) {
		s.announced = true;
		fill_defaults(s);
		blog(LOG_INFO, "win-compat: stand-in answers for registry and Windows version "
			       "queries (not Windows; see deps/win-compat)");
	}
	return lock;
}

// The returned pointer leads into the map, so use it only while the lock is held. A missing key
// and a missing value give the same status.
const value *find_value(state &s, uintptr_t root, const char *subkey, const char *name,
			int32_t *status)
{
	auto key = s.keys.find(key_of(root, subkey));
	if (key == s.keys.end()) {
		*status = WIN_COMPAT_ERROR_FILE_NOT_FOUND;
		return nullptr;
	}
	auto val = key->second.find(lower(name));
	if (val == key->second.end()) {
		*status = WIN_COMPAT_ERROR_FILE_NOT_FOUND;
		return nullptr;
	}
	*status = WIN_COMPAT_ERROR_SUCCESS;
	return &val->second;
}

std::string file_key(const char *file)
{
	std::string name = lower(file);
	size_t sep = name.find_last_of("/\\");
	return sep == std::string::npos ? name : name.substr(sep + 1);
}

} // namespace

int32_t win_compat_reg_open(uintptr_t root, const char *subkey)
{
	state &s = get_state();
	auto lock = lock_state(s);
	// Keys are flat strings, so a parent path is found only if it was itself set.
	return s.keys.count(key_of(root, subkey)) ? WIN_COMPAT_ERROR_SUCCESS
						  : WIN_COMPAT_ERROR_FILE_NOT_FOUND;
}

int32_t win_compat_reg_query_dword(uintptr_t root, const char *subkey, const char *name,
				   uint32_t *out)
{
	state &s = get_state();
	auto lock = lock_state(s);
	int32_t status;
	const value *val = find_value(s, root, subkey, name, &status);
	if (!val)
		return status;
	if (val->is_text)
		return WIN_COMPAT_ERROR_WRONG_TYPE;
	// A null out still checks existence and type; on failure out is left untouched.
	if (out)
		*out = val->number;
	return WIN_COMPAT_ERROR_SUCCESS;
}

int32_t win_compat_reg_query_string(uintptr_t root, const char *subkey, const char *name, char *buf,
				    size_t size)
{
	state &s = get_state();
	auto lock = lock_state(s);
	// Emptied before the lookup, so each failure leaves a terminated text in a usable buffer.
	if (buf && size)
		buf[0] = 0;
	int32_t status;
	const value *val = find_value(s, root, subkey, name, &status);
	if (!val)
		return status;
	if (!val->is_text)
		return WIN_COMPAT_ERROR_WRONG_TYPE;
	// The terminator counts: "abc" needs a size of 4. A null buf ends here too, whatever the size.
	if (!buf || val->text.size() + 1 > size)
		return WIN_COMPAT_ERROR_MORE_DATA;
	val->text.copy(buf, val->text.size());
	buf[val->text.size()] = 0;
	return WIN_COMPAT_ERROR_SUCCESS;
}

void win_compat_reg_set_dword(uintptr_t root, const char *subkey, const char *name, uint32_t number)
{
	state &s = get_state();
	auto lock = lock_state(s);
	// Creates the key if needed and replaces an earlier value, even one of the other kind.
	s.keys[key_of(root, subkey)][lower(name)] = value{false, number, {}};
}

void win_compat_reg_set_string(uintptr_t root, const char *subkey, const char *name,
			       const char *text)
{
	state &s = get_state();
	auto lock = lock_state(s);
	s.keys[key_of(root, subkey)][lower(name)] = value{true, 0, text ? text : ""};
}

void win_compat_reg_reset(void)
{
	state &s = get_state();
	auto lock = lock_state(s);
	fill_defaults(s);
}

void win_compat_set_rtl_version(const struct win_compat_version *ver)
{
	state &s = get_state();
	auto lock = lock_state(s);
	s.rtl_set = ver != nullptr;
	s.rtl = ver ? *ver : win_compat_version{};
}

bool win_compat_rtl_get_version(struct win_compat_version *ver)
{
	state &s = get_state();
	auto lock = lock_state(s);
	// Without a set version, ver stays unwritten and only the result tells.
	if (s.rtl_set && ver)
		*ver = s.rtl;
	return s.rtl_set;
}

void win_compat_set_file_version(const char *file, const struct win_compat_version *ver)
{
	state &s = get_state();
	auto lock = lock_state(s);
	if (ver)
		s.files[file_key(file)] = *ver;
	else
		s.files.erase(file_key(file));
}

bool win_compat_get_file_version(const char *file, struct win_compat_version *ver)
{
	state &s = get_state();
	auto lock = lock_state(s);
	auto it = s.files.find(file_key(file));
	if (it == s.files.end())
		return false;
	if (ver)
		*ver = it->second;
	return true;
}

uint32_t win_compat_set_thread_execution_state(uint32_t flags)
{
	// Needs no lock, since the state belongs to the calling thread and the counter is atomic.
	uint32_t previous = execution_state;
	execution_state = flags;
	execution_state_changes++;
	return previous;
}

uint32_t win_compat_get_thread_execution_state(void)
{
	return execution_state;
}

uint64_t win_compat_execution_state_changes(void)
{
	return execution_state_changes.load();
}

uint32_t win_compat_time_begin_period(uint32_t ms)
{
	state &s = get_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	// There is one slot, not a count per caller: after begin(1) and begin(5), end(1) changes
	// nothing and end(5) clears it.
	s.timer_period = ms;
	return 0;
}

uint32_t win_compat_time_end_period(uint32_t ms)
{
	state &s = get_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	if (s.timer_period == ms)
		s.timer_period = 0;
	return 0;
}

uint32_t win_compat_timer_period(void)
{
	state &s = get_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	return s.timer_period;
}

void win_compat_set_known_folder(enum win_compat_known_folder id, const char *path)
{
	state &s = get_state();
	// The bare mutex is enough here, because the first-use fill touches only registry keys.
	std::lock_guard<std::mutex> lock(s.mutex);
	if (path)
		s.known_folders[id] = path;
	else
		s.known_folders.erase(id);
}

char *win_compat_get_known_folder(enum win_compat_known_folder id)
{
	state &s = get_state();
	std::unique_lock<std::mutex> lock = lock_state(s);
	auto it = s.known_folders.find(id);
	// Copied while the lock is held, so a later change of the folder cannot affect the caller's
	// text.
	return it == s.known_folders.end() ? nullptr : bstrdup(it->second.c_str());
}
