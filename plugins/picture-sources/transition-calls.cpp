/* Binds the transition and source-audio calls by name from the running process. */
#include "transition-calls.h"

#include "util/base.h"

#include <dlfcn.h>
#include <mutex>

// Looks up ten host functions in the running process and hands them out as one table or not at
// all. The first transition_calls_get runs bind_all, where each lookup fills its own slot; a
// single miss makes that call and later ones return null.
template <typename Fn> static bool bind(Fn &slot, const char *name)
{
	slot = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
	if (!slot)
		blog(LOG_DEBUG, "picture-sources: '%s' is not available", name);
	return slot != nullptr;
}

static struct transition_calls calls;
static bool calls_ok = false;

static void bind_all()
{
	bool ok = true;
	// &= does not short-circuit, so the remaining names are still looked up, and logged if absent,
	// after a miss.
	ok &= bind(calls.start, "zub_transition_start");
	ok &= bind(calls.set, "zub_transition_set");
	ok &= bind(calls.get_time, "zub_transition_get_time");
	ok &= bind(calls.get_active_source, "zub_transition_get_active_source");
	ok &= bind(calls.set_size, "zub_transition_set_size");
	ok &= bind(calls.set_alignment, "zub_transition_set_alignment");
	ok &= bind(calls.set_scale_type, "zub_transition_set_scale_type");
	ok &= bind(calls.audio_pending, "zub_source_audio_pending");
	ok &= bind(calls.get_audio_timestamp, "zub_source_get_audio_timestamp");
	ok &= bind(calls.get_audio_mix, "zub_source_get_audio_mix");
	calls_ok = ok;
}

const struct transition_calls *transition_calls_get(void)
{
	static std::once_flag once;
	// Concurrent first callers wait here until the table and calls_ok are fully written.
	std::call_once(once, bind_all);
	return calls_ok ? &calls : nullptr;
}
