// The RTC stand-in's factory and release, its failure switches (TAVI_RTC_FAIL) and the
// test interface's calls on one engine.
#include "engine-internal.h"

#include "util/base.h"

#include <chrono>
#include <cstdlib>
#include <sstream>

using namespace agora;

namespace rtc_standin
{

namespace
{

/* Never destroyed: an engine released without waiting ends on a thread of its own,
 * which may still count it while the process exits. */
std::mutex &control_mutex = *new std::mutex;
// Signalled by CountEngine on each change of the count; wait_no_engines sleeps on it.
std::condition_variable &engines_changed = *new std::condition_variable;
int engine_count = 0;
// Once set_fail has run, its words replace the environment variable for the rest of the process,
// even when they are empty.
bool fail_overridden = false;
std::string &fail_words = *new std::string;
std::vector<std::string> &released_calls = *new std::vector<std::string>;

// Splits the words at commas and sets the flag of each known one; unknown words are ignored. The
// match is exact: "join,media" sets two flags, but "join, media" sets only the first because of
// the space.
Failures Parse(const std::string &words)
{
	Failures f;
	std::stringstream in(words);
	std::string word;
	while (std::getline(in, word, ',')) {
		f.create |= word == "create";
		f.initialize |= word == "initialize";
		f.join |= word == "join";
		f.params |= word == "params";
		f.media |= word == "media";
	}
	return f;
}

} // namespace

// Reads the switches afresh on each call. An engine keeps the set it was created with, so a later
// set_fail changes only engines created after it.
Failures CurrentFailures()
{
	std::lock_guard<std::mutex> lock(control_mutex);
	if (fail_overridden)
		return Parse(fail_words);
	const char *env = getenv("TAVI_RTC_FAIL");
	return Parse(env ? env : "");
}

// Called with 1 by the engine's constructor and with -1 at the end of its destructor, so the count
// drops only after the engine has shut down.
void CountEngine(int delta)
{
	std::lock_guard<std::mutex> lock(control_mutex);
	engine_count += delta;
	engines_changed.notify_all();
}

} // namespace rtc_standin

rtc::IRtcEngine *createAgoraRtcEngine()
{
	const rtc_standin::Failures failures = rtc_standin::CurrentFailures();
	if (failures.create) {
		blog(LOG_WARNING, "rtc stand-in: engine creation refused (TAVI_RTC_FAIL=create)");
		return nullptr;
	}
	auto *engine = new rtc_standin::Engine(failures);
	blog(LOG_INFO, "rtc stand-in: engine %p created; no RTC service here, this stand-in "
		       "runs channels inside this process and relays through the studio's own "
		       "encoders to RTMP",
	     (void *)engine);
	return engine;
}

void rtc::IRtcEngine::release(rtc::IRtcEngine *engine, bool sync)
{
	if (!engine)
		return;
	rtc_standin::Engine *e = rtc_standin::FromInterface(engine);
	// From here on no event reaches the handler, even if the engine itself lives on for a while on
	// the detached thread below.
	e->stop_callbacks();
	{
		// Copied before control_mutex is taken, so the engine's lock and this one are not held
		// together.
		std::vector<std::string> calls = e->engine_calls();
		std::lock_guard<std::mutex> lock(rtc_standin::control_mutex);
		// Keeps the calls for last_released_calls, as the engine can no longer be asked; each
		// release replaces the list of the one before.
		rtc_standin::released_calls.swap(calls);
	}
	if (sync) {
		// The destructor joins the engine's threads right here, so a sync release must not come
		// from one of its own callbacks.
		delete e;
		return;
	}
	/* Joining the engine's threads may not happen on them: a thread of its own does it. */
	std::thread([e] { delete e; }).detach();
}

namespace rtc_test
{

using rtc_standin::FromInterface;

void set_fail(const std::string &words)
{
	std::lock_guard<std::mutex> lock(rtc_standin::control_mutex);
	rtc_standin::fail_overridden = true;
	rtc_standin::fail_words = words;
}

int live_engines()
{
	std::lock_guard<std::mutex> lock(rtc_standin::control_mutex);
	return rtc_standin::engine_count;
}

// Returns true at once if no engine is left, and false if some remain at the timeout. Needed after
// a release without sync, where the engine ends at some later moment.
bool wait_no_engines(int timeout_ms)
{
	std::unique_lock<std::mutex> lock(rtc_standin::control_mutex);
	return rtc_standin::engines_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
						     [] { return rtc_standin::engine_count == 0; });
}

void emit_error(rtc::IRtcEngine *engine, int code, const std::string &message)
{
	FromInterface(engine)->post_event([code, message](rtc::IRtcEngineEventHandler &h) {
		/* The text lives only during the call, as the SDK's does. */
		std::string text(message);
		h.onError(code, text.c_str());
		// Blanks the text once the handler has returned, so a handler that needs it later must
		// have copied it.
		text.assign(text.size(), '\0');
	});
}

void emit_warning(rtc::IRtcEngine *engine, int code, const std::string &message)
{
	// The message is captured by value because the event runs later on the loop thread, when the
	// caller's string may be gone.
	FromInterface(engine)->post_event([code, message](rtc::IRtcEngineEventHandler &h) {
		h.onWarning(code, message.c_str());
	});
}

void emit_connection_lost(rtc::IRtcEngine *engine)
{
	FromInterface(engine)->post_event(
	    [](rtc::IRtcEngineEventHandler &h) { h.onConnectionLost(); });
}

void emit_connection_interrupted(rtc::IRtcEngine *engine)
{
	FromInterface(engine)->post_event(
	    [](rtc::IRtcEngineEventHandler &h) { h.onConnectionInterrupted(); });
}

void emit_request_token(rtc::IRtcEngine *engine)
{
	FromInterface(engine)->post_event(
	    [](rtc::IRtcEngineEventHandler &h) { h.onRequestToken(); });
}

void emit_token_will_expire(rtc::IRtcEngine *engine, const std::string &token)
{
	FromInterface(engine)->post_event([token](rtc::IRtcEngineEventHandler &h) {
		h.onTokenPrivilegeWillExpire(token.c_str());
	});
}

void emit_stats(rtc::IRtcEngine *engine)
{
	// Reports at once instead of at the next due tick, and starts a new bitrate interval; an
	// engine that is not joined reports nothing.
	FromInterface(engine)->emit_stats();
}

// The emit functions only queue their events, so a test drains the loop before it checks what the
// handler received.
bool drain_events(rtc::IRtcEngine *engine, int timeout_ms)
{
	return FromInterface(engine)->drain(timeout_ms);
}

std::vector<std::string> parameter_calls(rtc::IRtcEngine *engine)
{
	return FromInterface(engine)->parameter_calls();
}

std::vector<std::string> audio_device_calls(rtc::IRtcEngine *engine)
{
	return FromInterface(engine)->audio_device_calls();
}

std::vector<std::string> engine_calls(rtc::IRtcEngine *engine)
{
	return FromInterface(engine)->engine_calls();
}

CaptureRecord last_capture(rtc::IRtcEngine *engine)
{
	return FromInterface(engine)->last_capture();
}

std::vector<std::string> last_released_calls()
{
	std::lock_guard<std::mutex> lock(rtc_standin::control_mutex);
	return rtc_standin::released_calls;
}

TranscodingRecord live_transcoding(rtc::IRtcEngine *engine)
{
	const rtc_standin::Transcoding t = FromInterface(engine)->transcoding();
	TranscodingRecord record;
	// The pointers inside values are cleared when a transcoding is stored, so the users and the
	// text travel in fields of their own.
	record.values = t.values;
	record.users = t.users;
	record.extra_info = t.extra_info;
	return record;
}

PushedRecord pushed_frames(rtc::IRtcEngine *engine)
{
	return FromInterface(engine)->pushed_frames();
}

std::vector<std::string> received_metadata(rtc::IRtcEngine *engine)
{
	return FromInterface(engine)->received_metadata();
}

std::vector<RelayRecord> relays(rtc::IRtcEngine *engine)
{
	// Lists only relays still running: removing a URL or leaving the channel takes its record away
	// too.
	return FromInterface(engine)->relays();
}

} // namespace rtc_test
