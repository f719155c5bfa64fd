/* Video and audio reset of the core, the state they leave behind, the raw frame receivers
 * and the measurements of the graphics thread.
 *
 * Resets belong to the host's interface thread.  The accessors may be called from any
 * thread unless noted. */
#pragma once

#include "util/c99defs.h"
#include "media-io/audio-io.h"
#include "media-io/video-io.h"
#include "graphics/graphics.h"

ZUB_EXTERN_C_BEGIN

/* Downscale filter of the output picture. */
enum zub_scale_type {
	ZUB_SCALE_DISABLE = 0,
	ZUB_SCALE_POINT = 1,
	ZUB_SCALE_BICUBIC = 2,
	ZUB_SCALE_BILINEAR = 3,
	ZUB_SCALE_LANCZOS = 4,
	ZUB_SCALE_AREA = 5,
};

/* The video reset parameters. */
struct zub_video_info {
	/* Backend library by its design name ("gfx-opengl.dll"); borrowed, only read by the
	 * reset that creates the graphics. */
	const char *graphics_module;

	uint32_t fps_num;
	uint32_t fps_den;

	uint32_t base_width; /* size of the composed canvas */
	uint32_t base_height;

	uint32_t output_width; /* size of delivered frames; aligned by the reset */
	uint32_t output_height;
	enum video_format output_format;

	uint32_t adapter; /* graphics adapter index, used with graphics_module */

	bool gpu_conversion; /* convert to the output format on the GPU */

	enum video_colorspace colorspace;
	enum video_range_type range;

	enum zub_scale_type scale_type;
};

/* The audio reset parameters. */
struct zub_audio_info {
	uint32_t samples_per_sec;
	enum speaker_layout speakers;
};

/* Results of zub_reset_video. */
#define ZUB_VIDEO_SUCCESS 0
#define ZUB_VIDEO_FAIL -1             /* no core, or a set-up step failed */
#define ZUB_VIDEO_NOT_SUPPORTED -2    /* the backend refuses the device */
#define ZUB_VIDEO_INVALID_PARAM -3    /* a size out of range or refused parameters */
#define ZUB_VIDEO_CURRENTLY_ACTIVE -4 /* raw receivers or GPU encoders are running */
#define ZUB_VIDEO_MODULE_NOT_FOUND -5 /* the backend library cannot be loaded */

/* Codes of the base effects (zub_get_base_effect). */
enum zub_base_effect {
	ZUB_EFFECT_DEFAULT = 0,
	ZUB_EFFECT_DEFAULT_RECT = 1,
	ZUB_EFFECT_OPAQUE = 2,
	ZUB_EFFECT_SOLID = 3,
	ZUB_EFFECT_BICUBIC = 4,
	ZUB_EFFECT_LANCZOS = 5,
	ZUB_EFFECT_BILINEAR_LOWRES = 6,
	ZUB_EFFECT_PREMULTIPLIED_ALPHA = 7,
	ZUB_EFFECT_REPEAT = 8,
	ZUB_EFFECT_AREA = 9,
};

/* ---------------------------------------------------------------------------------------
 * Video reset */

/* Stops the graphics thread and the raw video output, rebuilds them for ovi and starts
 * them again.  The first successful reset creates the graphics object from
 * ovi->graphics_module and ovi->adapter and loads the base effects; later resets keep it.
 * Each width and height must lie in 2..32768, and the output size after its alignment
 * (width down to a multiple of 4, height to a multiple of 2) must not be 0; the aligned
 * output size is written back into *ovi.
 * Result: a ZUB_VIDEO_* code.  -3 and -4 change nothing; after a later failure video stays
 * stopped until the next successful reset. */
EXPORT int zub_reset_video(struct zub_video_info *ovi);

/* The raw video and audio outputs, or null. */
EXPORT video_t *zub_get_video(void);
EXPORT audio_t *zub_get_audio(void);

/* Enters or leaves the core's graphics context on the calling thread; nothing while no
 * graphics object exists. */
EXPORT void zub_enter_graphics(void);
EXPORT void zub_leave_graphics(void);

/* A base effect by code (enum zub_base_effect), or null for other codes and before the
 * graphics exist.  Owned by the core. */
EXPORT gs_effect_t *zub_get_base_effect(enum zub_base_effect effect);
EXPORT gs_effect_t *zub_get_default_rect_effect(void);

/* The effect of core data file `file`, created the first time and kept in slot `slot`
 * (0..7) until the graphics are destroyed.  Inside the graphics context.  Null for a slot
 * out of range or a file that cannot be loaded (tried again on the next call). */
EXPORT gs_effect_t *zub_load_cached_effect(uint32_t slot, const char *file);

/* Whether the two-plane encode textures are in use. */
EXPORT bool zub_nv12_tex_active(void);
EXPORT bool zub_p010_tex_active(void);

/* Stores the SDR white level and the HDR nominal peak level in nits.  Values of 0 or below
 * (and not-a-number) are refused with a warning and leave both levels as they were; the
 * levels start at 300 and 1000 when the graphics are created. */
EXPORT void zub_set_video_levels(float sdr_white_level, float hdr_nominal_peak_level);
EXPORT float zub_get_video_sdr_white_level(void);
EXPORT float zub_get_video_hdr_nominal_peak_level(void);

/* ---------------------------------------------------------------------------------------
 * Audio reset */

/* Closes the raw audio output and opens a new one for oai whose mix is the core's audio
 * mixer.  Null oai only closes it.  False, with nothing changed, while inputs are
 * connected; false when the new output cannot be opened (no output is left). */
EXPORT bool zub_reset_audio(const struct zub_audio_info *oai);
/* The rate and speaker layout of the raw audio output; false for null or without one. */
EXPORT bool zub_get_audio_info(struct zub_audio_info *oai);

/* Emits "master_volume" (handlers may change the value) and stores the result.  The
 * volume is reported only; no mix applies it. */
EXPORT void zub_set_master_volume(float volume);
EXPORT float zub_get_master_volume(void);

/* The monitoring device name and id (borrowed until the next change or audio reset); each
 * out pointer may be null. */
EXPORT void zub_get_audio_monitoring_device(const char **name, const char **id);
/* Stores copies of name and id and restarts every monitor on the device.  False for a null
 * or empty text; true without a change when id is the current one. */
EXPORT bool zub_set_audio_monitoring_device(const char *name, const char *id);
EXPORT bool zub_audio_monitoring_available(void);

/* ---------------------------------------------------------------------------------------
 * Raw frame receivers */

/* Connects (callback, param) to the core's raw video output with the conversion (null: the
 * output's format) and counts one raw user, also when connecting fails: pair every add
 * with one zub_remove_raw_video_callback.  The graphics thread downloads frames only while
 * raw users exist. */
EXPORT bool zub_add_raw_video_callback(const struct video_scale_info *conversion,
				       video_output_callback_t callback, void *param);
EXPORT void zub_remove_raw_video_callback(video_output_callback_t callback, void *param);
/* The same on a given raw video output. */
EXPORT bool zub_connect_raw_video(video_t *video, const struct video_scale_info *conversion,
				  video_output_callback_t callback, void *param);
EXPORT void zub_disconnect_raw_video(video_t *video, video_output_callback_t callback, void *param);

/* Connects (callback, param) to mix mix_idx of the raw audio output; no count involved. */
EXPORT bool zub_add_raw_audio_callback(size_t mix_idx, const struct audio_convert_info *conversion,
				       audio_output_callback_t callback, void *param);
EXPORT void zub_remove_raw_audio_callback(size_t mix_idx, audio_output_callback_t callback,
					  void *param);

/* True while raw users or GPU encoders exist; video reset is refused meanwhile. */
EXPORT bool zub_video_active(void);

/* ---------------------------------------------------------------------------------------
 * Measurements of the graphics thread (0 before the first reset) */

/* Video time of the current cycle in ns: the timestamp of the frame being made. */
EXPORT uint64_t zub_get_video_frame_time(void);
EXPORT uint64_t zub_get_frame_interval_ns(void);
/* Average time a cycle took and cycles per second, over about one second of video time. */
EXPORT uint64_t zub_get_average_frame_time_ns(void);
EXPORT double zub_get_active_fps(void);
/* Frame intervals passed and intervals skipped because a cycle was late; they only grow
 * while the core runs. */
EXPORT uint32_t zub_get_total_frames(void);
EXPORT uint32_t zub_get_lagged_frames(void);

ZUB_EXTERN_C_END
