/* The GPU encode path: encoders that read shared NV12 or P010 textures are fed by their
 * own thread from a pool of three texture pairs that the graphics thread fills.  Only
 * backends that share textures through keyed mutexes feed it; elsewhere it stays idle.
 * Internal to the core. */
#pragma once

#include "zub-internal.h"

/* One pooled frame. */
struct zub_tex_frame {
	gs_texture_t *tex;
	gs_texture_t *tex_uv;
	uint32_t handle;
	uint64_t timestamp;
	uint64_t lock_key;
	int count;
	bool released;
};

/* Attaches an encoder; the first one sets up the pool and the encode thread.  False, with
 * nothing attached and nothing left behind, when that set-up fails.  Encoder start
 * threads. */
EXPORT bool zub_gpu_encode_add(struct zub_encoder *encoder);
/* Detaches an encoder whose attach succeeded; waits for the frame being encoded, and the
 * last one stops and joins the thread and frees the pool.  Called on the encode thread
 * itself (an encoder that failed there), it does not wait: the last one lets the thread
 * end after its frame, and the thread and pool stay to be joined and freed by the next
 * add or by zub_gpu_encode_free_idle. */
EXPORT void zub_gpu_encode_release(struct zub_encoder *encoder);
/* With no encoder attached, joins a thread left behind and frees its pool.  The video's
 * free calls it before the frame path and the graphics object go; any thread but the
 * encode thread. */
EXPORT void zub_gpu_encode_free_idle(struct zub_core_video *video);
/* Queues a frame (timestamp, repeated count times) for the encode thread; the graphics
 * thread calls it inside the graphics context with gpu_encoder_mutex held, after the
 * conversion rendered into the encode textures.  raw_active: raw receivers still read the
 * encode textures, so they are copied rather than exchanged. */
EXPORT void gpu_encode_queue_frame(bool raw_active, uint64_t timestamp, int count);
