/* Media controls and interaction of a source: each call is handed to the type's slot of
 * its registration record, and the media calls emit a per-source signal ("media_play",
 * "media_pause", "media_restart", "media_stopped", "media_next", "media_previous",
 * "media_started", "media_ended") so that controls can follow the state.
 *
 * All calls run on the caller's thread without a lock; signal handlers run on it too.  A
 * null source logs the null-parameter line.  A source without type data, or whose type
 * lacks the slot, does nothing, returns 0 and emits nothing. */
#pragma once

#include "util/c99defs.h"
#include "zub-source.h"

ZUB_EXTERN_C_BEGIN

/* Pauses (true, then "media_pause") or plays (false, then "media_play"). */
EXPORT void zub_source_media_play_pause(zub_source_t *source, bool pause);
EXPORT void zub_source_media_restart(zub_source_t *source);
/* Stops; the signal is "media_stopped". */
EXPORT void zub_source_media_stop(zub_source_t *source);
EXPORT void zub_source_media_next(zub_source_t *source);
EXPORT void zub_source_media_previous(zub_source_t *source);
/* Duration, position and seeking in milliseconds; no signal. */
EXPORT int64_t zub_source_media_get_duration(zub_source_t *source);
EXPORT int64_t zub_source_media_get_time(zub_source_t *source);
EXPORT void zub_source_media_set_time(zub_source_t *source, int64_t ms);
/* The type's own state value, passed on unchanged. */
EXPORT int32_t zub_source_media_get_state(zub_source_t *source);

/* Called by media types (from any of their threads) when playback started or ended; they
 * emit "media_started" / "media_ended" on that thread, with or without type data. */
EXPORT void zub_source_media_started(zub_source_t *source);
EXPORT void zub_source_media_ended(zub_source_t *source);

/* Interaction: forwarded only to types with ZUB_SOURCE_INTERACTION and the slot.  The
 * event records are passed through unread.  No signals. */
EXPORT void zub_source_send_mouse_click(zub_source_t *source, const struct zub_mouse_event *event,
					int32_t type, bool mouse_up, uint32_t click_count);
EXPORT void zub_source_send_mouse_move(zub_source_t *source, const struct zub_mouse_event *event,
				       bool mouse_leave);
EXPORT void zub_source_send_mouse_wheel(zub_source_t *source, const struct zub_mouse_event *event,
					int x_delta, int y_delta);
EXPORT void zub_source_send_focus(zub_source_t *source, bool focus);
EXPORT void zub_source_send_key_click(zub_source_t *source, const struct zub_key_event *event,
				      bool key_up);

ZUB_EXTERN_C_END
