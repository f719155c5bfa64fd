// Accessors of the video state: raw outputs, the graphics context, base effects, levels,
// the raw frame receivers and the graphics thread's measurements.
#include "zub-internal.h"
#include "zub-render-failures.h"
#include "util/base.h"

#include <math.h>

// Gives the rest of the program guarded access to the video state in the global zub: without it
// the getters return null, zero, false or a fixed default. Settings are copied in and out under
// ovi_mutex, while the frame figures are read with relaxed atomics and take no lock. Connecting
// and disconnecting raw receivers moves a counter that zub_video_active reads together with the
// GPU encoder count.
video_t *zub_get_video(void)
{
	return zub ? zub->video.video : nullptr;
}

bool zub_get_video_info(struct zub_video_info *ovi)
{
	// On false, *ovi is left as the caller passed it.
	if (!zub || !zub->video.graphics || !ovi)
		return false;
	struct zub_core_video *video = &zub->video;
	if (video->ovi_mutex_valid)
		pthread_mutex_lock(&video->ovi_mutex);
	*ovi = video->ovi;
	if (video->ovi_mutex_valid)
		pthread_mutex_unlock(&video->ovi_mutex);
	return true;
}

// Takes the same lock as zub_get_video_info, so once the mutex exists a reader gets the old or the
// new settings whole, not a mix of both.
void zub_store_video_info(struct zub_core_video *video, const struct zub_video_info *ovi)
{
	if (video->ovi_mutex_valid)
		pthread_mutex_lock(&video->ovi_mutex);
	video->ovi = *ovi;
	if (video->ovi_mutex_valid)
		pthread_mutex_unlock(&video->ovi_mutex);
}

void zub_enter_graphics(void)
{
	if (zub && zub->video.graphics)
		gs_enter_context(zub->video.graphics);
}

// Tests the same condition as zub_enter_graphics, so a pair of calls stays balanced as long as the
// graphics pointer is neither set nor cleared between them.
void zub_leave_graphics(void)
{
	if (zub && zub->video.graphics)
		gs_leave_context();
}

gs_effect_t *zub_get_base_effect(enum zub_base_effect effect)
{
	if (!zub)
		return nullptr;
	struct zub_core_video *video = &zub->video;

	switch (effect) {
	case ZUB_EFFECT_DEFAULT:
		return video->default_effect;
	case ZUB_EFFECT_DEFAULT_RECT:
		return video->default_rect_effect;
	case ZUB_EFFECT_OPAQUE:
		return video->opaque_effect;
	case ZUB_EFFECT_SOLID:
		return video->solid_effect;
	case ZUB_EFFECT_REPEAT:
		return zub_lazy_effect(video, ZUB_LAZY_REPEAT);
	case ZUB_EFFECT_BICUBIC:
		return zub_lazy_effect(video, ZUB_LAZY_BICUBIC);
	case ZUB_EFFECT_LANCZOS:
		return zub_lazy_effect(video, ZUB_LAZY_LANCZOS);
	case ZUB_EFFECT_AREA:
		return zub_lazy_effect(video, ZUB_LAZY_AREA);
	case ZUB_EFFECT_BILINEAR_LOWRES:
		return zub_lazy_effect(video, ZUB_LAZY_BILINEAR_LOWRES);
	case ZUB_EFFECT_PREMULTIPLIED_ALPHA:
		return video->premultiplied_alpha_effect;
	}
	// Reached by a value outside the enum, since the switch has no default label.
	return nullptr;
}

gs_effect_t *zub_get_default_rect_effect(void)
{
	return zub ? zub->video.default_rect_effect : nullptr;
}

gs_effect_t *zub_load_cached_effect(uint32_t slot, const char *file)
{
	/* The slot indexes a fixed table; an index past it would write outside it. */
	if (!zub || slot >= ZUB_DEINTERLACE_EFFECT_SLOTS || !file)
		return nullptr;

	// The slot alone is the key: once it holds an effect, later calls get that one whatever file
	// they name, so a caller must keep each slot to one file. A failed load leaves the slot null
	// and the next call tries again.
	gs_effect_t **cached = &zub->video.deinterlace_effects[slot];
	if (!*cached) {
		char *path = zub_find_data_file(file);
		if (path)
			*cached = gs_effect_create_from_file(path, nullptr);
		bfree(path);
	}
	return *cached;
}

bool zub_nv12_tex_active(void)
{
	return zub && zub->video.using_nv12_tex;
}

bool zub_p010_tex_active(void)
{
	return zub && zub->video.using_p010_tex;
}

// The checks are written as a negated "greater than", so NaN is refused as well. Both levels must
// pass before either is stored; a refused call keeps the old pair.
void zub_set_video_levels(float sdr_white_level, float hdr_nominal_peak_level)
{
	if (!zub)
		return;
	/* A level of 0 or below would zero or invert the SDR and HDR conversions. */
	if (!(sdr_white_level > 0.0f) || !(hdr_nominal_peak_level > 0.0f)) {
		blog(LOG_WARNING, "zub_set_video_levels: levels must be above 0 (%g, %g)",
		     (double)sdr_white_level, (double)hdr_nominal_peak_level);
		return;
	}
	zub->video.sdr_white_level = sdr_white_level;
	zub->video.hdr_nominal_peak_level = hdr_nominal_peak_level;
}

float zub_get_video_sdr_white_level(void)
{
	// Until graphics exists the answer is 300, even if zub_set_video_levels has already stored
	// another level.
	return zub && zub->video.graphics ? zub->video.sdr_white_level : 300.0f;
}

float zub_get_video_hdr_nominal_peak_level(void)
{
	return zub && zub->video.graphics ? zub->video.hdr_nominal_peak_level : 1000.0f;
}

/* ---------------------------------------------------------------------------------------
 * Raw frame receivers */

bool zub_connect_raw_video(video_t *video, const struct video_scale_info *conversion,
			   video_output_callback_t callback, void *param)
{
	// Counted before connecting, so zub_video_active already reports true by the time the callback
	// can first run.
	if (zub)
		__atomic_add_fetch(&zub->video.raw_active, 1, __ATOMIC_SEQ_CST);
	return video_output_connect(video, conversion, callback, param);
}

// Lowers the count by one on every call, whether or not the callback was connected, so each call
// must match one earlier zub_connect_raw_video.
void zub_disconnect_raw_video(video_t *video, video_output_callback_t callback, void *param)
{
	if (zub)
		__atomic_sub_fetch(&zub->video.raw_active, 1, __ATOMIC_SEQ_CST);
	video_output_disconnect(video, callback, param);
}

bool zub_add_raw_video_callback(const struct video_scale_info *conversion,
				video_output_callback_t callback, void *param)
{
	if (!zub)
		return false;
	return zub_connect_raw_video(zub->video.video, conversion, callback, param);
}

void zub_remove_raw_video_callback(video_output_callback_t callback, void *param)
{
	if (zub)
		zub_disconnect_raw_video(zub->video.video, callback, param);
}

bool zub_add_raw_audio_callback(size_t mix_idx, const struct audio_convert_info *conversion,
				audio_output_callback_t callback, void *param)
{
	if (!zub)
		return false;
	// Audio receivers leave raw_active alone, so they do not make zub_video_active true.
	return audio_output_connect(zub->audio.audio, mix_idx, conversion, callback, param);
}

void zub_remove_raw_audio_callback(size_t mix_idx, audio_output_callback_t callback, void *param)
{
	if (zub)
		audio_output_disconnect(zub->audio.audio, mix_idx, callback, param);
}

bool zub_video_active(void)
{
	if (!zub)
		return false;
	// The two counters are loaded one after the other, not as one snapshot; either above 0 is
	// enough.
	return __atomic_load_n(&zub->video.raw_active, __ATOMIC_SEQ_CST) > 0 ||
	       __atomic_load_n(&zub->video.gpu_encoder_active, __ATOMIC_SEQ_CST) > 0;
}

/* ---------------------------------------------------------------------------------------
 * Measurements */

uint64_t zub_get_video_frame_time(void)
{
	// Relaxed order gives an untorn value but says nothing about other fields written around the
	// same time.
	return zub ? __atomic_load_n(&zub->video.video_time, __ATOMIC_RELAXED) : 0;
}

uint64_t zub_get_frame_interval_ns(void)
{
	return zub ? zub->video.video_frame_interval_ns : 0;
}

/* Both figures are written once a second by the graphics thread and read by any thread. */
uint64_t zub_get_average_frame_time_ns(void)
{
	return zub ? __atomic_load_n(&zub->video.video_avg_frame_time_ns, __ATOMIC_RELAXED) : 0;
}

double zub_get_active_fps(void)
{
	double fps = 0.0;
	// The generic __atomic_load is needed because __atomic_load_n takes only integers and
	// pointers, not a double. Without zub, fps keeps its 0.0.
	if (zub)
		__atomic_load(&zub->video.video_fps, &fps, __ATOMIC_RELAXED);
	return fps;
}

uint32_t zub_get_total_frames(void)
{
	return zub ? __atomic_load_n(&zub->video.total_frames, __ATOMIC_RELAXED) : 0;
}

uint32_t zub_get_lagged_frames(void)
{
	return zub ? __atomic_load_n(&zub->video.lagged_frames, __ATOMIC_RELAXED) : 0;
}

// Counts frame intervals, not failed read-backs: zub_note_frame_readback adds its count, so one
// failure that stands for 3 intervals raises this by 3.
uint32_t zub_get_failed_render_frames(void)
{
	return zub ? __atomic_load_n(&zub->video.failed_frames, __ATOMIC_RELAXED) : 0;
}
