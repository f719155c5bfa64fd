/* The video part of the core context: the graphics object and base effects, the textures
 * and staging surfaces of the frame path, the raw video output, the graphics thread with
 * its counters, and the graphics task queue. */
#pragma once

#include "util/c99defs.h"
#include "util/circlebuf.h"
#include "util/darray.h"
#include "util/threading.h"
#include "zub-video.h"
#include "graphics/effect.h"

#include <pthread.h>

/* One queued (task, parameter) pair of the graphics or audio thread. */
struct zub_queued_task {
	void (*task)(void *param);
	void *param;
};

/* One frame waiting for delivery: its time and how many intervals it stands for. */
struct zub_frame_info {
	uint64_t timestamp;
	int count;
};

#define ZUB_NUM_TEXTURES 2 /* staging ring slots */
#define ZUB_NUM_CHANNELS 3 /* planes of the converted picture */
#define ZUB_DEINTERLACE_EFFECT_SLOTS 8

struct zub_core_video {
	struct graphics_subsystem *graphics;
	gs_stagesurf_t *active_copy_surfaces[ZUB_NUM_TEXTURES][ZUB_NUM_CHANNELS];
	gs_stagesurf_t *copy_surfaces[ZUB_NUM_TEXTURES][ZUB_NUM_CHANNELS];
	gs_texture_t *convert_textures[ZUB_NUM_CHANNELS];
	gs_stagesurf_t *copy_surfaces_encode[ZUB_NUM_TEXTURES];
	gs_texture_t *convert_textures_encode[ZUB_NUM_CHANNELS];
	gs_texture_t *render_texture; /* the main texture, base size */
	gs_texture_t *output_texture; /* output size */
	enum gs_color_space render_space;
	bool texture_rendered;
	bool textures_copied[ZUB_NUM_TEXTURES];
	bool texture_converted;
	bool using_nv12_tex;
	bool using_p010_tex;
	struct circular_buffer vframe_info_buffer;     /* zub_frame_info */
	struct circular_buffer vframe_info_buffer_gpu; /* zub_frame_info */

	struct gs_effect *default_effect;
	gs_effect_t *default_rect_effect;
	gs_effect_t *opaque_effect;
	gs_effect_t *solid_effect;
	gs_effect_t *repeat_effect;
	gs_effect_t *conversion_effect;
	gs_effect_t *bicubic_effect;
	gs_effect_t *lanczos_effect;
	gs_effect_t *area_effect;
	gs_effect_t *bilinear_lowres_effect;
	gs_effect_t *premultiplied_alpha_effect;
	uint32_t lazy_effects_tried; /* bits of zub_lazy_effect: compile tried */
	gs_samplerstate_t *point_sampler;

	gs_stagesurf_t *mapped_surfaces[ZUB_NUM_CHANNELS];
	int cur_texture; /* ring index */

	volatile int32_t raw_active;
	volatile int32_t gpu_encoder_active;

	/* GPU encoder state lock; ready from start-up so encoders can be set up early. */
	pthread_mutex_t gpu_encoder_mutex;
	bool gpu_encoder_mutex_valid;
	/* Held by whoever sets up, stops, joins or frees the encode path, so one party at a
	 * time owns it; never taken by the encode thread.  Taken before the graphics context
	 * and gpu_encoder_mutex. */
	pthread_mutex_t gpu_encode_owner_mutex;
	bool gpu_encode_owner_mutex_valid;

	/* GPU encoding (all under gpu_encoder_mutex but the stop flag): the encode and free
	 * queues of struct zub_tex_frame, the attached encoders (not referenced), the
	 * semaphore posted once per frame, the event set while the thread is idle. */
	struct circular_buffer gpu_encoder_queue;
	struct circular_buffer gpu_encoder_avail_queue;
	DARRAY(struct zub_encoder *) gpu_encoders;
	os_sem_t *gpu_encode_semaphore;
	os_event_t *gpu_encode_inactive;
	pthread_t gpu_encode_thread;
	/* A thread was started and not yet joined; it may have ended itself (its last encoder
	 * failed on it), and is then joined by the next add or the video's free. */
	bool gpu_encode_thread_initialized;
	volatile bool gpu_encode_stop;

	/* Written by the graphics thread; any thread may read it (atomic accesses). */
	volatile uint64_t video_time;
	uint64_t video_frame_interval_ns;
	uint64_t video_avg_frame_time_ns; /* atomic: the graphics thread writes, any thread reads */
	double video_fps;                 /* atomic, as above */
	video_t *video;
	/* Held while the raw output is stopped and from locking a frame of it until the frame
	 * is published. */
	pthread_mutex_t video_output_stop_mutex;
	bool video_output_stop_mutex_valid;
	pthread_t video_thread;
	volatile uint32_t total_frames;
	volatile uint32_t lagged_frames;
	/* Frame intervals whose read-back failed: each went out as the last good picture
	 * again (or black before the first one).  Only grows while the core runs. */
	volatile uint32_t failed_frames;
	/* Failed frame intervals of the run of failures going on (0: none); a run is logged
	 * once at its start and once at its end, not per frame. */
	uint32_t failing_run;
	/* The frame of the raw output's cache that was written last with a good picture; its
	 * planes stay as they are until the cache comes round to it again, which is after
	 * the next lock.  Null planes: none yet since the output was opened. */
	struct video_frame last_good_frame;
	bool thread_initialized;

	bool gpu_conversion;
	/* A software rasteriser: NV12 and I420 are converted by zub_cpu_convert after read-back
	 * instead of by the shaders (GPU encoders keep the shaders). */
	bool software_rasterizer;
	bool cpu_conversion;
	bool rgba_staged[ZUB_NUM_TEXTURES]; /* the slot holds RGBA rows for zub_cpu_convert */
	const char *conversion_techs[ZUB_NUM_CHANNELS];        /* into convert_textures */
	const char *conversion_techs_encode[ZUB_NUM_CHANNELS]; /* into the encode textures */
	bool conversion_needed;
	float conversion_width_i;
	float conversion_height_i;

	uint32_t output_width;
	uint32_t output_height;
	uint32_t base_width;
	uint32_t base_height;
	float color_matrix[16];
	enum zub_scale_type scale_type;

	gs_texture_t *transparent_texture;
	gs_effect_t *deinterlace_effects[ZUB_DEINTERLACE_EFFECT_SLOTS];

	/* The settings of the last reset.  A reset writes them before it starts its graphics
	 * thread, under ovi_mutex: readers on other threads take the lock. */
	struct zub_video_info ovi;
	pthread_mutex_t ovi_mutex;
	bool ovi_mutex_valid;
	float sdr_white_level;
	float hdr_nominal_peak_level;

	/* Tasks for the graphics thread (zub_queued_task entries), run after each frame while
	 * the thread holds task_mutex.  The queue outlives resets, so tasks queued before a
	 * reset run on the next graphics thread. */
	pthread_mutex_t task_mutex;
	struct circular_buffer tasks;
	bool task_mutex_valid;
};

/* Makes the task, GPU encoder, output stop and settings locks; false when one cannot be
 * made. */
bool zub_video_init_locks(struct zub_core_video *video);
/* Stores a reset's settings under the settings lock (read by zub_get_video_info). */
void zub_store_video_info(struct zub_core_video *video, const struct zub_video_info *ovi);
/* Stops the raw video output (under the output stop lock) and joins the graphics thread. */
void zub_video_stop(struct zub_core_video *video);
/* Frees the frame path, the graphics object, the task queue and the locks (shutdown). */
void zub_video_free(struct zub_core_video *video);
/* Runs every queued graphics task, oldest first, and empties the queue; for the graphics
 * thread after each frame. */
void zub_video_run_tasks(struct zub_core_video *video);

/* Frees what one reset made: the raw video output, textures, surfaces and queues. */
void zub_free_video(struct zub_core_video *video);
/* Destroys the base effects, sampler, transparent texture and the graphics object. */
void zub_free_graphics(struct zub_core_video *video);

/* The effects that are compiled the first time they are used rather than at device
 * creation: most scenes never scale on the GPU, and compiling them all made the start of
 * the first show slower.  The conversion effect is compiled by the graphics thread as it
 * starts (or by the reset when the output is converted on the GPU). */
enum zub_lazy_effect {
	ZUB_LAZY_REPEAT,
	ZUB_LAZY_CONVERSION,
	ZUB_LAZY_BICUBIC,
	ZUB_LAZY_LANCZOS,
	ZUB_LAZY_AREA,
	ZUB_LAZY_BILINEAR_LOWRES,
};
/* The effect, compiled on the first call (inside the graphics context, which the caller
 * may hold; any thread).  Null without graphics or when its file is missing or does not
 * compile; a failed compile is not tried again until the graphics are made anew. */
gs_effect_t *zub_lazy_effect(struct zub_core_video *video, enum zub_lazy_effect which);
/* The effect that scales the main texture to width x height (the default effect when the
 * sizes are within 16 pixels). */
gs_effect_t *zub_pick_scale_effect(struct zub_core_video *video, uint32_t width, uint32_t height);
/* Picks the conversion techniques of the output format and makes the plane and encode
 * textures; inside the graphics context.  False with nothing left on failure. */
bool zub_set_conversion_techniques(struct zub_core_video *video, const struct zub_video_info *ovi);
/* Makes the staging surfaces and the main and output textures; inside the graphics
 * context.  False with nothing left on failure. */
bool zub_init_textures(struct zub_core_video *video, const struct zub_video_info *ovi);

/* The graphics thread's body (argument unused). */
void *zub_graphics_thread(void *param);
/* One frame of the frame path: render, convert, stage, download and deliver. */
void zub_output_frame(struct zub_core_video *video, bool raw_active, bool gpu_active);
/* Download and delivery of a staged slot. */
bool zub_download_frame(struct zub_core_video *video, int slot, struct video_data *frame);
/* Delivers one raw frame: input_frame's planes (converted on the CPU when convert), or,
 * for a null input_frame (its read-back failed), the last good picture again or black. */
void zub_output_video_data(struct zub_core_video *video, struct video_data *input_frame,
			   uint64_t timestamp, int count, bool convert);
/* Counts a raw frame of count intervals whose read-back failed (failed) or succeeded, and
 * logs the start and the end of a run of failures.  Graphics thread. */
void zub_note_frame_readback(struct zub_core_video *video, bool failed, int count);

/* The CPU conversion (zub-video-cpu-convert.cpp): whether the reset's format is converted
 * on the CPU, and converting one RGBA frame into the planes of a locked output frame by the
 * video's RGB-to-YUV matrix. */
bool zub_cpu_conversion_wanted(const struct zub_core_video *video,
			       const struct zub_video_info *ovi);
void zub_cpu_convert(struct zub_core_video *video, const struct video_data *input,
		     struct video_frame *output);
/* Converts a width x height RGBA picture (rows rgba_linesize bytes apart) into 4:2:0 planes
 * as the conversion shaders do: NV12 (planes[0] luma, planes[1] interleaved U and V) when
 * nv12, else I420 (planes 0 to 2).  matrix holds the three RGB-to-YUV rows of four (red,
 * green, blue on 0..1, then the offset).  width and height are even; chroma planes are
 * half as wide and high.  Any thread; nothing is allocated. */
EXPORT void zub_rgba_to_420(const uint8_t *rgba, uint32_t rgba_linesize, uint32_t width,
			    uint32_t height, const float matrix[12], bool nv12,
			    uint8_t *const planes[3], const uint32_t linesizes[3]);

/* Copies rows of bytes_per_row between buffers of their own line sizes (one block copy when
 * both equal the row length); returns the input position after the rows. */
const uint8_t *zub_copy_plane(uint32_t bytes_per_row, uint32_t rows, uint32_t in_linesize,
			      uint32_t out_linesize, const uint8_t *in, uint8_t *out);
/* Copies the converted planes of input into output by the format of info. */
void zub_copy_converted_planes(const struct video_output_info *info, const struct video_data *input,
			       struct video_frame *output);

/* The optional platform capture module of the graphics thread. */
struct zub_winrt;
struct zub_winrt *zub_winrt_bind(void);
void zub_winrt_unbind(struct zub_winrt *winrt);
