/* Test controls of the audio endpoint stand-in: the scripted back end, where endpoints,
 * default endpoints, captured packets and device losses are set by the test instead of
 * PulseAudio.  Switching back ends forgets the script; streams opened before keep the
 * back end they were opened with.  All functions are thread-safe. */
#pragma once

#include "wasapi-standin.h"

#include <stddef.h>

ZUB_EXTERN_C_BEGIN

/* True: the scripted back end with an empty script; false: PulseAudio (the default, or
 * TAVI_WASAPI_BACKEND=scripted in the environment at the first call). */
EXPORT void wasapi_script_enable(bool scripted);
EXPORT bool wasapi_script_enabled(void);

/* Adds (or re-activates) an endpoint.  channel_mask 0 gives a format that is not
 * extensible.  A render endpoint also offers loopback capture. */
EXPORT void wasapi_script_add_device(enum EDataFlow flow, const char *id, const char *name,
				     uint32_t rate, uint32_t channels, uint32_t channel_mask);
/* Unplugs an endpoint: it leaves the lists, lookups by id fail and every stream open on
 * it answers AUDCLNT_E_DEVICE_INVALIDATED from now on. */
EXPORT void wasapi_script_remove_device(const char *id);
/* Sets the default endpoint of a flow and role (null: none) and notifies the registered
 * notification clients on the calling thread when it changed. */
EXPORT void wasapi_script_set_default(enum EDataFlow flow, enum ERole role, const char *id);
/* Calls OnDefaultDeviceChanged of every registered client as given, changing nothing. */
EXPORT void wasapi_script_notify_default(enum EDataFlow flow, enum ERole role, const char *id);

/* Hands one packet of interleaved float samples (frames x the device's channels) to
 * every started capture stream on the endpoint (loopback streams of a render endpoint
 * included) and sets their events.  Returns the number of streams reached. */
EXPORT size_t wasapi_script_push(const char *id, const float *samples, uint32_t frames,
				 uint64_t qpc_position, uint32_t flags);
/* Started capture streams on the endpoint. */
EXPORT size_t wasapi_script_capture_streams(const char *id);
/* Number of audio clients ever initialised on the endpoint. */
EXPORT size_t wasapi_script_initialized_clients(const char *id);

/* What started render streams released on the endpoint: total frames, frames released
 * silent, and the samples (silent frames as zeros) copied into out (up to max floats).
 * Returns the number of floats copied. */
EXPORT uint64_t wasapi_script_rendered_frames(const char *id);
EXPORT uint64_t wasapi_script_rendered_silent_frames(const char *id);
EXPORT size_t wasapi_script_rendered_samples(const char *id, float *out, size_t max);
/* The queued frame count that render streams on the endpoint report. */
EXPORT void wasapi_script_set_padding(const char *id, uint32_t frames);

/* Makes the next count calls of a step fail with hr.  Steps: "enumerator", "activate",
 * "mix_format", "initialize", "buffer_size", "service", "start", "padding",
 * "render_buffer", "render_release", "register". */
EXPORT void wasapi_script_fail(const char *step, HRESULT hr, int count);

ZUB_EXTERN_C_END
