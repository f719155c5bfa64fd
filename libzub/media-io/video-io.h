/* The raw video output: a cache of preallocated frames that the graphics thread fills and
 * a video thread that hands every published frame, in order, to each connected frame
 * receiver, scaled per receiver when it asks for another format or size.  It also keeps
 * the counts of delivered and skipped frames. */
#pragma once

#include "video-format.h"
#include "video-frame.h"

ZUB_EXTERN_C_BEGIN

struct video_output;
typedef struct video_output video_t;

/* Parameters of an output.  The name is borrowed: it must stay valid while the output
 * exists. */
struct video_output_info {
	const char *name;
	enum video_format format;
	uint32_t fps_num;
	uint32_t fps_den;
	uint32_t width;
	uint32_t height;
	/* Frames kept between the graphics thread and the video thread; at most 16. */
	size_t cache_size;
	enum video_colorspace colorspace;
	enum video_range_type range;
};

/* Upper limit of video_output_info.cache_size. */
#define VIDEO_OUTPUT_MAX_CACHE 16

#define VIDEO_OUTPUT_SUCCESS 0
#define VIDEO_OUTPUT_INVALIDPARAM -1
#define VIDEO_OUTPUT_FAIL -2

/* A frame receiver.  frame is lent for the call only; its planes may be reused three
 * deliveries later.  Runs on the video thread. */
typedef void (*video_output_callback_t)(void *param, struct video_data *frame);

/* Opens an output into *video and starts its video thread ("video-io: video thread").
 * Result: 0; -1 when a size or a frame-rate term is 0; -2 when a lock, the thread or the
 * cache frames cannot be made (nothing is left behind, *video untouched).
 * Ownership: close with video_output_close.  Any thread. */
EXPORT int video_output_open(video_t **video, const struct video_output_info *info);

/* Stops the thread if it runs, then frees receivers, scalers, cached frames and the
 * output.  Null ignored.  No other call may be in progress on the output. */
EXPORT void video_output_close(video_t *video);

/* Stops and joins the video thread.  Afterwards only the getters, video_output_stopped
 * and video_output_close may be used.  Null or an already stopped output: nothing. */
EXPORT void video_output_stop(video_t *video);

/* True once the output has been stopped; true for null. */
EXPORT bool video_output_stopped(video_t *video);

/* Connects a receiver identified by (callback, param).  conversion, when given, names
 * the format and size it wants (a 0 width or height means the output's); null means the
 * output's own.  A different format or size gets a scaler (fast bilinear) and three
 * frames of its own; a different range or colour space alone does not.
 * Result: true when added; false for null output or callback, an already connected pair,
 * a format that cannot be scaled ("video_input_init: Bad scale conversion type") or a
 * scaler or frames that cannot be made ("video_input_init: Failed to create scaler").
 * Any thread; the callback may run before this returns. */
EXPORT bool video_output_connect(video_t *video, const struct video_scale_info *conversion,
				 video_output_callback_t callback, void *param);

/* Removes the receiver (callback, param) and frees its scaler and frames.  Once this
 * returns the callback is not running and will not run again.  When the last receiver
 * leaves and no GPU encoder uses the output, the skipped frames are logged.  Null output
 * or callback: nothing.  Must not be called from a receiver callback of the output. */
EXPORT void video_output_disconnect(video_t *video, video_output_callback_t callback, void *param);

/* True while at least one receiver is connected; false for null. */
EXPORT bool video_output_active(video_t *video);

/* Takes the next free cache entry for a frame to be shown count (at least 1) times from
 * timestamp, and lends its planes through frame.  Result: true, then write the picture
 * and call video_output_unlock_frame; false when every entry waits for delivery: the
 * newest waiting entry is then repeated count more times and those repeats count as
 * skipped frames (do not unlock).  Null output: false.  One producer thread. */
EXPORT bool video_output_lock_frame(video_t *video, struct video_frame *frame, int count,
				    uint64_t timestamp);

/* Publishes the entry written after a successful lock.  Null ignored. */
EXPORT void video_output_unlock_frame(video_t *video);

/* The output's parameters (the name pointer is the caller's from open); null for null. */
EXPORT const struct video_output_info *video_output_get_info(const video_t *video);
/* Format, width, height of the output's frames; 0 for null. */
EXPORT enum video_format video_output_get_format(const video_t *video);
EXPORT uint32_t video_output_get_width(const video_t *video);
EXPORT uint32_t video_output_get_height(const video_t *video);
/* Frames per second (numerator / denominator); 0 for null. */
EXPORT double video_output_get_frame_rate(const video_t *video);
/* ns per frame: 1e9 x denominator / numerator, truncated; 0 for null. */
EXPORT uint64_t video_output_get_frame_time(const video_t *video);

/* Frames repeated because the cache was full, and frames delivered, since the output
 * gained its first user (plus those counted by the GPU encode path).  video not null. */
EXPORT uint32_t video_output_get_skipped_frames(const video_t *video);
EXPORT uint32_t video_output_get_total_frames(const video_t *video);

/* An encoder fed from textures starts or stops using this output's clock.  The first one
 * (with no receiver connected) resets the counters; the last one logs the skipped
 * frames.  video not null.  Any thread. */
EXPORT void video_output_gpu_encoder_attach(video_t *video);
EXPORT void video_output_gpu_encoder_detach(video_t *video);

/* Adds one delivered or one skipped frame for the GPU encode path.  video not null. */
EXPORT void video_output_count_gpu_frame(video_t *video);
EXPORT void video_output_count_gpu_skipped(video_t *video);

ZUB_EXTERN_C_END
