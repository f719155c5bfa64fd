/* What the engine's own files share: the packet pool, the pacing and delivery steps and
 * the process-wide base time.  Engine thread only. */
#pragma once

#include "media-playback.h"

#include "util/platform.h"

/* System ns taken when the first engine of the process was opened; every delivered
 * timestamp is relative to it. */
extern int64_t mp_base_sys_ts;

/* Marks the start of a blocking call on the input, for the network time-out. */
static inline void mp_media_begin_io(struct mp_media *m)
{
	m->io_start_ts = os_gettime_ns();
}

/* Runs an owner's callback, unless the owner has let the engine go: what the callback
 * reaches may be gone then. */
template <typename F> void mp_media_callback(struct mp_media *m, F call)
{
	pthread_mutex_lock(&m->cb_mutex);
	if (!m->abandoned)
		call();
	pthread_mutex_unlock(&m->cb_mutex);
}

/* A reusable packet from the pool, or a new one; null when allocation fails. */
AVPacket *mp_media_get_packet(struct mp_media *m);
/* Clears pkt and returns it to the pool. */
void mp_media_return_packet(struct mp_media *m, AVPacket *pkt);

/* Demuxes and decodes until every present stream has a ready frame or has ended, then
 * makes the scaler the ready picture needs.  False on a read or scaler failure. */
bool mp_media_prepare_frames(struct mp_media *m);

/* Delivers the ready picture when it is due (always when preloading) to the video,
 * preload or seek callback. */
void mp_media_next_video(struct mp_media *m, bool preload);
/* Delivers the ready audio block when it is due. */
void mp_media_next_audio(struct mp_media *m);

/* The smallest frame_pts among the ready frames; INT64_MAX when none is ready. */
int64_t mp_media_min_ready_pts(const struct mp_media *m);

/* Frees the scaler and its picture buffer. */
void mp_media_free_scaler(struct mp_media *m);
