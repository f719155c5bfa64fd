/* The asynchronous video state of a source: the cache of reusable frames, the queue of
 * frames waiting to be shown, the selection clock, the plane textures with their GPU
 * conversion layout and the previous-frame set of deinterlacing, and the internal steps
 * that the tick and the render decision call.
 *
 * Everything below the async mutex comment is guarded by that mutex; the texture fields
 * are touched on the graphics thread inside the graphics context only. */
#pragma once

#include "util/c99defs.h"
#include "util/darray.h"
#include "graphics/graphics.h"
#include "zub-source-frame.h"
#include "zub-deinterlace.h"

#include <pthread.h>

#include <atomic>

struct zub_source;

/* Most frames that wait in the queue; one more drops the whole backlog. */
#define ZUB_ASYNC_QUEUE_MAX 30
/* Arrivals an unused cache entry survives. */
#define ZUB_ASYNC_CACHE_IDLE_MAX 5
/* Timestamp distances of the selection, in ns. */
#define ZUB_ASYNC_JUMP_NS 2000000000ULL
#define ZUB_ASYNC_LATE_NS 2000000ULL

/* How a frame layout is turned into RGB on the GPU. */
enum zub_convert_kind {
	ZUB_CONVERT_NONE,
	ZUB_CONVERT_NV12,
	ZUB_CONVERT_420,
	ZUB_CONVERT_420_A,
	ZUB_CONVERT_422,
	ZUB_CONVERT_422_A,
	ZUB_CONVERT_422_PACK,
	ZUB_CONVERT_444,
	ZUB_CONVERT_444_A,
	ZUB_CONVERT_444_A_PACK,
	ZUB_CONVERT_800,
	ZUB_CONVERT_RGB_LIMITED,
	ZUB_CONVERT_BGR3,
	ZUB_CONVERT_I010_SRGB,
	ZUB_CONVERT_I010_PQ,
	ZUB_CONVERT_I010_HLG,
	ZUB_CONVERT_P010_SRGB,
	ZUB_CONVERT_P010_PQ,
	ZUB_CONVERT_P010_HLG,
};

/* One reusable frame; the entry owns one reference to it. */
struct zub_async_cache_entry {
	struct zub_source_frame *frame;
	int32_t idle_count;
	bool used;
};

struct zub_source_async {
	pthread_mutex_t mutex;
	bool mutex_valid;

	/* --- under the async mutex --- */
	DARRAY(struct zub_async_cache_entry) cache;
	DARRAY(struct zub_source_frame *) queue; /* oldest first */
	struct zub_source_frame *cur;            /* shown this frame, not in the queue */
	struct zub_source_frame *prev;           /* first field of a deinterlace pair */
	uint32_t cache_width;
	uint32_t cache_height;
	enum video_format cache_format;
	bool cache_full_range;
	uint8_t cache_trc;
	uint64_t last_frame_ts;      /* frame time that matches "now"; 0: not synchronised */
	uint64_t last_sys_timestamp; /* video frame time of the previous tick */
	uint64_t deinterlace_offset;
	uint64_t deinterlace_frame_ts;
	uint32_t deinterlace_half_duration;

	/* Kept by the preload and direct-frame paths; owned by the source. */
	struct zub_source_frame *preload;

	/* --- graphics thread --- */
	enum video_format format;
	bool full_range;
	uint8_t trc;
	bool layout_known;
	gs_texture_t *textures[MAX_AV_PLANES];
	gs_texrender_t *texrender;
	gs_texture_t *prev_textures[MAX_AV_PLANES];
	gs_texrender_t *prev_texrender;
	bool gpu_conversion;
	/* On a software rasteriser: the frame's layout converted on the CPU straight into
	 * the single texture (gpu_conversion is then false). */
	bool cpu_conversion;
	enum gs_color_format texture_format;
	enum gs_color_format plane_formats[MAX_AV_PLANES];
	uint32_t plane_widths[MAX_AV_PLANES];
	uint32_t plane_heights[MAX_AV_PLANES];
	int planes;
	bool flip;
	bool linear_alpha;
	volatile bool update_texture;
	/* Set from the settings thread, read by the capture thread pushing audio and by the
	 * graphics and monitoring threads. */
	std::atomic<bool> unbuffered;
	std::atomic<bool> decoupled;
	gs_effect_t *deinterlace_effect;
};

/* Frames the core makes: one zeroed record and one block for the planes. */
struct zub_source_frame *zub_async_frame_create(enum video_format format, uint32_t width,
						uint32_t height);
void zub_async_frame_destroy(struct zub_source_frame *frame);
/* The conversion of a layout. */
enum zub_convert_kind zub_async_convert_kind(enum video_format format, bool full_range,
					     uint8_t trc);

/* Lock and state set-up at creation; the frames and textures go at destruction (the
 * textures inside the graphics context). */
bool zub_source_async_init(struct zub_source *source);
void zub_source_async_free(struct zub_source *source);

/* Hands a frame back to the cache (prev_frame cleared, its entry unused); under the async
 * mutex. */
void zub_async_return_frame(struct zub_source *source, struct zub_source_frame *frame);
/* Removes the first queued frame and hands it back; under the async mutex. */
void zub_async_drop_first(struct zub_source *source);

/* The async tick of the source tick: picks the frame to show at sys_time (the video frame
 * time) and marks the texture update.  Graphics thread; exported so that tests can drive
 * the selection with their own clock while no graphics thread runs. */
EXPORT void zub_source_async_tick(struct zub_source *source, uint64_t sys_time);
/* The once-per-frame update of the render decision: filters, timing, upload. */
void zub_source_async_render_update(struct zub_source *source);
/* Draws the uploaded picture with rotation and flip. */
void zub_source_async_render(struct zub_source *source);

/* Whether textures for the frame's layout exist, (re)creating them when the layout
 * changed.  Graphics thread; enters the graphics context itself. */
bool zub_async_texture_check(struct zub_source *source, const struct zub_source_frame *frame);
/* Writes the frame into the given texture set (the current or the previous one). */
void zub_async_upload(struct zub_source *source, const struct zub_source_frame *frame,
		      gs_texture_t *textures[MAX_AV_PLANES], gs_texrender_t *texrender);
/* The CPU conversion of a layout on a software rasteriser (zub-source-async-cpu.cpp):
 * wanted says whether frames of the frame's layout are converted on the CPU into a texture
 * of texture_format; convert writes the frame into that texture.  Inside the graphics
 * context. */
bool zub_async_cpu_conversion_wanted(const struct zub_source_frame *frame,
				     enum gs_color_format texture_format);
void zub_async_cpu_convert(const struct zub_source_frame *frame, gs_texture_t *texture);
/* The conversion itself: an NV12, I420, I422 or I444 frame into width x height pixels of
 * four bytes (rows linesize bytes apart) at out, red in byte 0 and blue in byte 2, or the
 * reverse when bgr; alpha 255.  Any thread; nothing outside out is written. */
EXPORT void zub_yuv_frame_to_rgb(const struct zub_source_frame *frame, uint8_t *out,
				 uint32_t linesize, bool bgr);
/* The filter pass over async video filters; the frame to continue with or null. */
struct zub_source_frame *zub_async_filter_frame(struct zub_source *source,
						struct zub_source_frame *frame);
/* The texture format that frames of format are drawn from. */
enum gs_color_format zub_async_texture_format(enum video_format format);

/* Deinterlacing: the pair selection of the tick (under the async mutex), the readiness
 * test, the previous-frame textures, their per-frame update and the draw. */
void deinterlace_process_last_frame(struct zub_source *source, uint64_t sys_time);
bool deinterlace_frames_ready(struct zub_source *source, uint64_t sys_time);
void deinterlace_create_prev_textures(struct zub_source *source);
void deinterlace_destroy_prev_textures(struct zub_source *source);
void deinterlace_update_async_video(struct zub_source *source);
void deinterlace_render(struct zub_source *source);
/* Switches the mode of a source: effect, previous-frame textures and the held previous
 * frame.  Any thread; enters the graphics context when there is one. */
void zub_source_change_deinterlace_mode(struct zub_source *source, enum zub_deinterlace_mode mode);
/* The colour space of the uploaded async picture. */
enum gs_color_space zub_async_frame_space(struct zub_source *source);
/* The selection step that picks the pair to deinterlace (under the async mutex). */
void zub_async_deinterlace_select(struct zub_source *source, uint64_t sys_time);
