/* Asynchronous video of a source: what capture and media types call to push, set or
 * preload pictures, the buffering and rotation modes, and what filters call to borrow
 * and return the frame being shown.
 *
 * Every call taking a source checks it: a null source logs "<function>: Null 'source'
 * parameter" at debug level and the call does nothing (or answers false or null).
 * Unless noted, any thread may call. */
#pragma once

#include "util/c99defs.h"
#include "zub-source.h"
#include "zub-source-frame.h"

ZUB_EXTERN_C_BEGIN

/* Queues a copy of frame (the type keeps its planes) to be shown at its timestamp.  Frames
 * of formats that are not YUV are taken as full range.  A null frame stops the video and
 * drops everything queued.  When 30 frames already wait, the new one and the backlog are
 * dropped and the next frame starts a fresh queue.  Ignored while the source is being
 * destroyed. */
EXPORT void zub_source_output_video(zub_source_t *source, const struct zub_source_frame *frame);
/* The same for the second layout; a default range means partial for YUV formats and full
 * for the others. */
EXPORT void zub_source_output_video2(zub_source_t *source, const struct zub_source_frame2 *frame);

/* Uploads a copy of frame at once, bypassing the queue; it is drawn while the source shows
 * async video.  Enters the graphics context; nothing happens without one.  Null frames and
 * calls while the source is being destroyed are ignored. */
EXPORT void zub_source_set_video_frame(zub_source_t *source, const struct zub_source_frame *frame);
EXPORT void zub_source_set_video_frame2(zub_source_t *source,
					const struct zub_source_frame2 *frame);

/* Keeps a copy of frame as the preloaded picture (no graphics work). */
EXPORT void zub_source_preload_video(zub_source_t *source, const struct zub_source_frame *frame);
EXPORT void zub_source_preload_video2(zub_source_t *source, const struct zub_source_frame2 *frame);
/* Uploads and shows the preloaded picture and restarts the source's audio from now: the
 * buffered audio is dropped and the picture's timestamp maps to the present (to 0 for a
 * source only monitored, whose audio is never buffered).  Nothing without a preloaded
 * picture or while the source is being destroyed.  Takes the graphics context, then the
 * async lock, then (alone) the audio buffer lock. */
EXPORT void zub_source_show_preloaded_video(zub_source_t *source);

/* Unbuffered: every tick shows the newest queued frame and drops the older ones. */
EXPORT void zub_source_set_async_unbuffered(zub_source_t *source, bool unbuffered);
EXPORT bool zub_source_async_unbuffered(const zub_source_t *source);
/* Decoupled: together with unbuffered, the audio keeps its own timestamps instead of
 * following the video, re-anchored to the clock on every block.  Switching it on drops
 * the buffered audio and lets the next block set the timing (under the audio buffer
 * lock). */
EXPORT void zub_source_set_async_decoupled(zub_source_t *source, bool decoupled);
EXPORT bool zub_source_async_decoupled(const zub_source_t *source);
/* Rotation of the picture in degrees (90, 180, 270 or -90 turn it; 90 and 270 swap the
 * source's width and height).  A null source is ignored silently. */
EXPORT void zub_source_set_async_rotation(zub_source_t *source, long rotation);

/* Allocates the planes of a caller-owned record for a width x height picture in format
 * and sets format, width and height; the other fields are left as they are.  Free the
 * planes with bfree(frame->data[0]).  A null frame logs the null-parameter line. */
EXPORT void zub_source_frame_init(struct zub_source_frame *frame, enum video_format format,
				  uint32_t width, uint32_t height);
/* Copies the picture and its properties (flip, flags, trc, range, timestamp, colour
 * matrix) from src into dst.  Both must have the same format, width and height; a
 * mismatch is refused with a warning and dst is left unchanged, as are planes missing on
 * either side. */
EXPORT void zub_source_frame_copy(struct zub_source_frame *dst, const struct zub_source_frame *src);

/* The frame shown this video frame with one more reference, or null; the source stops
 * holding it as current.  Return it with zub_source_release_frame. */
EXPORT struct zub_source_frame *zub_source_get_frame(zub_source_t *source);
/* Returns a frame taken with zub_source_get_frame or handed to a filter_video callback.
 * Null frames are ignored; with a null source the frame is destroyed at once. */
EXPORT void zub_source_release_frame(zub_source_t *source, struct zub_source_frame *frame);

ZUB_EXTERN_C_END
