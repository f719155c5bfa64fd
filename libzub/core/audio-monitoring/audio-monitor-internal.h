/* The audio monitor record and its steps inside the core: creation, destruction and the
 * device reset (called by the source's monitoring type setter, the source's destruction
 * and the monitoring device setter), and the synchronisation of blocks with the video of
 * the source, exported for tests. */
#pragma once

#include "zub-audio-monitoring.h"
#include "util/circlebuf.h"
#include "util/darray.h"
#include "util/threading.h"
#include "media-io/audio-resampler.h"

#include "wasapi-standin.h"

struct zub_source;

/* Holds blocks back or drops them until the audio is within 75 ms of the source's
 * picture.  Starts zeroed; free with audio_monitor_sync_free. */
struct audio_monitor_sync {
	uint64_t last_recv_time;  /* when the last block arrived (ns) */
	uint64_t prev_video_ts;   /* the video timestamp as first seen; 0 until seen */
	uint64_t time_since_prev; /* audio time while the video timestamp stayed the same */
	/* Per block: u64 timestamp, u32 frame count, frames x channels floats. */
	struct circular_buffer delay_buffer;
	/* The block taken out of the delay buffer. */
	DARRAY(float) buf;
};

struct audio_monitor {
	struct zub_source *source; /* not referenced */
	/* The device the stream was opened for; a reopen after a device error uses it. */
	char *device_id;
	IAudioClient *client;
	IAudioRenderClient *render;
	audio_resampler_t *resampler;
	uint32_t sample_rate; /* the device's mix format */
	uint32_t channels;
	bool source_has_video;
	bool ignore; /* a source that must not hear itself: the monitor does nothing */
	struct audio_monitor_sync sync;
	/* Guards the stream against a reset; the audio handler only tries it. */
	pthread_rwlock_t playback_mutex;
};

ZUB_EXTERN_C_BEGIN

/* A monitor for source on the core's monitoring device, listed in the core's monitors
 * and tapping the source's audio; null (after a warning) when no device is set or the
 * stream cannot be opened.  A source whose type must not monitor itself and that
 * captures the monitoring device gets an inert monitor (listed, never playing). */
struct audio_monitor *audio_monitor_create_for_source(struct zub_source *source);
/* Stops the tap and the stream, unlists and frees the monitor; null ignored. */
void audio_monitor_destroy_and_unlist(struct audio_monitor *monitor);
/* Rebuilds the monitor for the current monitoring device; on failure the old stream
 * stays in use.  The caller holds the core's monitoring lock. */
void audio_monitor_reset_device(struct audio_monitor *monitor);

/* Whether two device ids name the same playback device; "default" stands for the id
 * of the default playback device (console role).  False when either is null. */
bool audio_monitor_devices_match(const char *id1, const char *id2);

/* One block through the synchronisation: appends (ts + sync_offset, frames, samples of
 * channels floats per frame) to the delay buffer and takes out the block to play now,
 * if any, into sync->buf; its frame count goes to *out_frames.  now: the arrival time;
 * padding: frames still queued on the device; video_ts: the source's last video frame
 * timestamp; rate: the device's.  Returns false when nothing is to be played now.
 * Exported for tests. */
EXPORT bool audio_monitor_sync_block(struct audio_monitor_sync *sync, uint64_t now, uint64_t ts,
				     int64_t sync_offset, const float *samples, uint32_t frames,
				     uint32_t channels, uint32_t padding, uint64_t video_ts,
				     uint32_t rate, uint32_t *out_frames);
/* Empties the delay buffer and frees both buffers. */
EXPORT void audio_monitor_sync_free(struct audio_monitor_sync *sync);

ZUB_EXTERN_C_END
