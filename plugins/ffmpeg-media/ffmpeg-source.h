/* The media source "ffmpeg_source": plays a local media file or a network stream through
 * the playback engine as an asynchronous video and audio source, with media controls,
 * hotkeys, procedures ("restart", "get_duration", "get_nb_frames"), missing files and a
 * delayed reconnect of lost network inputs.  The module entry registers the record. */
#pragma once

#include "zub-source.h"

#include "util/c99defs.h"

#include <stdint.h>

/* The state the source reports through media_get_state. */
enum ffmpeg_source_media_state {
	FFMPEG_SOURCE_MEDIA_NONE = 0,
	FFMPEG_SOURCE_MEDIA_PLAYING = 1,
	FFMPEG_SOURCE_MEDIA_PAUSED = 4,
	FFMPEG_SOURCE_MEDIA_STOPPED = 5,
	FFMPEG_SOURCE_MEDIA_ENDED = 6,
};

/* The registration record (id "ffmpeg_source"); its slots run on the core's threads as
 * zub-source.h describes, the engine's callbacks on the engine thread. */
extern const struct zub_source_info ffmpeg_source_info;

ZUB_EXTERN_C_BEGIN

/* How the reconnect thread waits before reopening a lost input: waits on event (signalled
 * when the source is updated or destroyed) for at most ms and returns as
 * os_event_timedwait does.  Null restores the default.  Exported for tests, which replace
 * the wait so that the delay is seen without being spent; set it while no source
 * reconnects. */
struct os_event_data;
typedef int (*ffmpeg_source_wait_func)(struct os_event_data *event, uint32_t ms);
EXPORT void ffmpeg_source_set_reconnect_wait(ffmpeg_source_wait_func wait);

ZUB_EXTERN_C_END
