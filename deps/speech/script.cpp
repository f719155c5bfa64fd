// The speech stand-in's script: languages with a recogniser, phrases for utterances,
// injected failures and counts; task memory, events and wide texts.
#include "speech-internal.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/text-convert.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace speech
{
namespace
{

// The state behind the speech_script_ calls and the recogniser side, guarded by its mutex.
// Languages and phrases are read from the environment on first use, through load_environment, and
// then stay until a setter or a reset replaces them. The recogniser side reads them through
// languages and next_phrase and passes named steps through injected, which waits on held steps and
// uses up failures.
struct Script {
	std::mutex mutex;
	bool loaded = false;
	std::vector<uint16_t> languages;
	std::vector<std::string> phrases;
	// Index of the next phrase to hand out; once it equals the size of phrases the script is used
	// up.
	size_t next = 0;
	// Maps a step name to the result to return and how many more calls get it.
	std::map<std::string, std::pair<HRESULT, int>> failures;
	std::condition_variable released;
	std::vector<std::string> held;
};

// These are atomics outside the script's mutex, so counting never waits for it. live and readers
// go up and down, while the other two only grow until a reset.
std::atomic<size_t> live{0}, recognitions{0}, bytes_read{0}, readers{0};

Script &script()
{
	static Script s;
	return s;
}

// Reads hexadecimal ids with any other characters between them. For "409;411" strtoul stops at the
// semicolon and 0x409 is kept; the next try finds no digits there, so one character is skipped and
// 0x411 follows. Zero and values above 0xFFFF are dropped.
std::vector<uint16_t> parse_languages(const char *text)
{
	std::vector<uint16_t> ids;
	for (const char *p = text ? text : ""; *p;) {
		char *end;
		unsigned long id = strtoul(p, &end, 16);
		if (end == p) {
			p++;
			continue;
		}
		if (id > 0 && id <= 0xFFFF)
			ids.push_back((uint16_t)id);
		p = end;
	}
	return ids;
}

// Splits at each bar and keeps empty pieces, so "a||b" gives "a", "" and "b". Null or empty text
// gives no phrases at all rather than one empty phrase.
std::vector<std::string> parse_phrases(const char *text)
{
	std::vector<std::string> phrases;
	std::string all = text ? text : "";
	for (size_t start = 0; !all.empty();) {
		size_t bar = all.find('|', start);
		phrases.push_back(all.substr(start, bar - start));
		if (bar == std::string::npos)
			break;
		start = bar + 1;
	}
	return phrases;
}

/* With the script's mutex held. */
void load_environment(Script &s)
{
	if (s.loaded)
		return;
	s.languages = parse_languages(getenv("TAVI_SPEECH_LANGUAGES"));
	s.phrases = parse_phrases(getenv("TAVI_SPEECH_SCRIPT"));
	s.next = 0;
	s.loaded = true;
}

} // namespace

void object_born()
{
	live++;
}

void object_died()
{
	live--;
}

// The wait gives up the mutex, so another thread can still call speech_script_hold or reset to let
// this one go. A failure set with a count of 2 is returned twice; after that the entry stays at
// zero and the step succeeds.
HRESULT injected(const char *step)
{
	Script &s = script();
	std::unique_lock<std::mutex> lock(s.mutex);
	s.released.wait(
	    lock, [&] { return std::find(s.held.begin(), s.held.end(), step) == s.held.end(); });
	auto it = s.failures.find(step);
	if (it == s.failures.end() || it->second.second <= 0)
		return S_OK;
	it->second.second--;
	return it->second.first;
}

std::vector<uint16_t> languages()
{
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	load_environment(s);
	return s.languages;
}

// Taking the phrase and moving on happen under one lock, so two threads never get the same entry.
// When it returns false, phrase is left as it was.
bool next_phrase(std::string *phrase)
{
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	load_environment(s);
	if (s.next >= s.phrases.size())
		return false;
	*phrase = s.phrases[s.next++];
	return true;
}

void count_recognition()
{
	recognitions++;
}

void count_bytes_read(size_t bytes)
{
	bytes_read += bytes;
}

void reader_started()
{
	readers++;
}

void reader_ended()
{
	readers--;
}

void note_first_use()
{
	static std::once_flag once;
	std::call_once(once, [] {
		blog(LOG_INFO, "speech stand-in: no speech platform here; this stand-in recognises "
			       "no words and reports scripted phrases for utterances");
	});
}

std::wstring widen(const std::string &s)
{
	wchar_t *w = nullptr;
	os_utf8_to_wcs_ptr(s.c_str(), s.size(), &w);
	// w stays null when the conversion yields no buffer, and the result is then an empty string.
	std::wstring out = w ? w : L"";
	bfree(w);
	return out;
}

// Copies size + 1 characters to include the terminator, so "ab" takes three. The caller owns the
// result and frees it with CoTaskMemFree; null means out of memory.
wchar_t *task_copy(const std::wstring &s)
{
	auto *copy = static_cast<wchar_t *>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
	if (copy)
		wmemcpy(copy, s.c_str(), s.size() + 1);
	return copy;
}

} // namespace speech

using namespace speech;

void speech_script_reset(void)
{
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	// Clearing loaded makes load_environment below read the environment again and rewind the
	// phrases. live and readers are not zeroed, since they are counted down later by whatever is
	// still alive.
	s.loaded = false;
	s.failures.clear();
	s.held.clear();
	s.released.notify_all();
	load_environment(s);
	recognitions = 0;
	bytes_read = 0;
}

void speech_script_set_languages(const uint16_t *ids, size_t count)
{
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	// Loading first marks the script as loaded; otherwise the next reader would load the
	// environment over the ids set here.
	load_environment(s);
	s.languages.assign(ids, ids + count);
}

void speech_script_set_phrases(const char *const *phrases, size_t count)
{
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	load_environment(s);
	s.phrases.assign(phrases, phrases + count);
	s.next = 0;
}

void speech_script_fail(const char *step, HRESULT hr, int count)
{
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	s.failures[step] = {hr, count};
}

void speech_script_hold(const char *step, bool hold)
{
	Script &s = script();
	std::lock_guard<std::mutex> lock(s.mutex);
	// Removing the step before adding it keeps at most one entry per name, so a single call with
	// hold false frees it however often it was held.
	s.held.erase(std::remove(s.held.begin(), s.held.end(), step), s.held.end());
	if (hold)
		s.held.push_back(step);
	s.released.notify_all();
}

size_t speech_script_live_objects(void)
{
	return live;
}

size_t speech_script_recognitions(void)
{
	return recognitions;
}

size_t speech_script_bytes_read(void)
{
	return bytes_read;
}

size_t speech_script_readers(void)
{
	return readers;
}

void *CoTaskMemAlloc(size_t size)
{
	// malloc may return null for size zero, which a caller would take for lack of memory, so at
	// least one byte is asked for.
	return malloc(size ? size : 1);
}

void CoTaskMemFree(void *ptr)
{
	free(ptr);
}

// Frees what lParam owns according to its type: a reference for tokens and objects, task memory
// for pointers and strings. The event is zeroed afterwards, so clearing it twice does not free
// anything twice.
void SpClearEvent(SPEVENT *event)
{
	switch (event->elParamType) {
	case SPET_LPARAM_IS_TOKEN:
	case SPET_LPARAM_IS_OBJECT:
		if (event->lParam)
			reinterpret_cast<IUnknown *>(event->lParam)->Release();
		break;
	case SPET_LPARAM_IS_POINTER:
	case SPET_LPARAM_IS_STRING:
		CoTaskMemFree(reinterpret_cast<void *>(event->lParam));
		break;
	default:
		break;
	}
	memset(event, 0, sizeof(*event));
}
