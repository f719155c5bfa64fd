// Video reset: checks the parameters, stops and frees the previous frame path, creates the
// graphics object and base effects once, opens the raw video output, prepares the textures
// and starts the graphics thread.
#include "zub-internal.h"
#include "zub-gpu-encode.h"
#include "zub-source-async-internal.h"
#include "util/base.h"
#include "graphics/graphics-internal.h"
#include "graphics/matrix4.h"
#include "media-io/video-matrices.h"

#include <string.h>

static const uint32_t min_video_size = 2;
static const uint32_t max_video_size = 32768;

// Both limits are inclusive and each side is checked alone: 2x32768 passes, 1920x1 does not. The
// check sees the sizes before zub_reset_video rounds them.
static bool size_valid(uint32_t width, uint32_t height)
{
	return width >= min_video_size && width <= max_video_size && height >= min_video_size &&
	       height <= max_video_size;
}

/* Frames leave the GPU as RGBA rows unless the output format is converted there; only
 * formats with 4-byte pixels can take those rows without overrunning their planes. */
static bool deliverable(const struct zub_video_info *ovi)
{
	switch (ovi->output_format) {
	case VIDEO_FORMAT_RGBA:
	case VIDEO_FORMAT_BGRA:
	case VIDEO_FORMAT_BGRX:
		return true;
	// These formats have other plane layouts than RGBA rows: an NV12 luma row of 1280 pixels takes
	// 1280 bytes, an RGBA row 5120.
	case VIDEO_FORMAT_I420:
	case VIDEO_FORMAT_NV12:
	case VIDEO_FORMAT_I444:
	case VIDEO_FORMAT_I010:
	case VIDEO_FORMAT_P010:
		return ovi->gpu_conversion;
	default:
		return false;
	}
}

// Gives null both for a missing file and for one that does not compile. Both callers hold the
// graphics context, which creating an effect needs.
static gs_effect_t *load_effect(const char *file)
{
	char *path = zub_find_data_file(file);
	if (!path)
		return nullptr;
	gs_effect_t *effect = gs_effect_create_from_file(path, nullptr);
	bfree(path);
	return effect;
}

// Checks without a lock first, then again inside the graphics context, which serves as the lock:
// threads that arrive together compile an effect once, and later calls do not wait for the
// context.
gs_effect_t *zub_lazy_effect(struct zub_core_video *video, enum zub_lazy_effect which)
{
	// Indexed by the value of zub_lazy_effect, so the rows have to stay in the order of that enum;
	// a new value needs its row at the same position.
	static const struct {
		gs_effect_t *zub_core_video::*slot;
		const char *file;
	} lazy[] = {
	    {&zub_core_video::repeat_effect, "repeat.effect"},
	    {&zub_core_video::conversion_effect, "format_conversion.effect"},
	    {&zub_core_video::bicubic_effect, "bicubic_scale.effect"},
	    {&zub_core_video::lanczos_effect, "lanczos_scale.effect"},
	    {&zub_core_video::area_effect, "area.effect"},
	    {&zub_core_video::bilinear_lowres_effect, "bilinear_lowres_scale.effect"},
	};
	gs_effect_t **slot = &(video->*lazy[which].slot);
	// One bit per effect: ZUB_LAZY_BICUBIC is 2, so its bit is 4.
	const uint32_t bit = 1u << which;
	// The acquire pairs with the release store below, so a thread that sees the pointer also sees
	// the finished effect behind it.
	gs_effect_t *effect = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
	if (effect || (__atomic_load_n(&video->lazy_effects_tried, __ATOMIC_ACQUIRE) & bit) ||
	    !video->graphics)
		return effect;

	gs_enter_context(video->graphics);
	// Read again, because another thread may have compiled the effect while this one waited for
	// the context.
	effect = *slot;
	if (!effect && !(video->lazy_effects_tried & bit)) {
		effect = load_effect(lazy[which].file);
		__atomic_store_n(slot, effect, __ATOMIC_RELEASE);
		// Set after a failed load too: a null slot with its bit set is how a failure is
		// remembered, until zub_free_graphics clears the bits.
		__atomic_fetch_or(&video->lazy_effects_tried, bit, __ATOMIC_RELEASE);
	}
	gs_leave_context();
	return effect;
}

/* gs_create: -2 library not loadable, -3 device not supported. */
static int map_create_result(int result)
{
	switch (result) {
	case -2:
		return ZUB_VIDEO_MODULE_NOT_FOUND;
	case -3:
		return ZUB_VIDEO_NOT_SUPPORTED;
	// Covers the remaining non-zero results; the caller handles 0 itself.
	default:
		return ZUB_VIDEO_FAIL;
	}
}

// On an incomplete result the pieces already made stay in video, and zub_reset_video calls
// zub_free_graphics to release them.
static int zub_init_graphics(struct zub_core_video *video, const struct zub_video_info *ovi)
{
	int result = gs_create(&video->graphics, ovi->graphics_module, ovi->adapter);
	if (result != 0) {
		// A null graphics pointer makes zub_free_graphics return at once and lets the next reset
		// try to create the device again.
		video->graphics = nullptr;
		return map_create_result(result);
	}

	/* Levels that make the SDR and HDR conversions meaningful before a host sets them. */
	video->sdr_white_level = 300.0f;
	video->hdr_nominal_peak_level = 1000.0f;

	gs_enter_context(video->graphics);

	bool opengl = gs_get_device_type() == GS_DEVICE_OPENGL;
	video->software_rasterizer = gs_software_rasterizer();
	if (video->software_rasterizer)
		blog(LOG_INFO, "The graphics device is a software rasteriser");
	video->default_effect = load_effect("default.effect");
	if (opengl)
		video->default_rect_effect = load_effect("default_rect.effect");
	video->opaque_effect = load_effect("opaque.effect");
	video->solid_effect = load_effect("solid.effect");
	video->premultiplied_alpha_effect = load_effect("premultiplied_alpha.effect");
	/* The conversion effect is required but compiled when first used; its file must be
	 * there now. */
	char *conversion_file = zub_find_data_file("format_conversion.effect");
	const bool conversion_found = conversion_file != nullptr;
	bfree(conversion_file);

	struct gs_sampler_desc point = {};
	point.filter = GS_FILTER_POINT;
	point.address_u = GS_ADDRESS_CLAMP;
	point.address_v = GS_ADDRESS_CLAMP;
	point.address_w = GS_ADDRESS_CLAMP;
	point.max_anisotropy = 1;
	video->point_sampler = gs_samplerstate_create(&point);

	// 2 x 2 pixels of 4 bytes, 16 zero bytes in all: transparent black.
	uint8_t transparent[2 * 2 * 4] = {0};
	const uint8_t *levels[] = {transparent};
	video->transparent_texture = gs_texture_create(2, 2, GS_RGBA, 1, levels, 0);

	gs_leave_context();

	// The rectangle effect counts only on OpenGL, the one case where it is loaded. The lazy scale
	// effects are not required here, because zub_pick_scale_effect can fall back to the default
	// effect.
	bool complete = video->default_effect && (!opengl || video->default_rect_effect) &&
			video->opaque_effect && video->solid_effect && conversion_found &&
			video->premultiplied_alpha_effect && video->point_sampler &&
			video->transparent_texture;
	return complete ? ZUB_VIDEO_SUCCESS : ZUB_VIDEO_FAIL;
}

// Run zub_free_video first: it skips its textures and surfaces once graphics is null, and they
// belong to the device destroyed here.
void zub_free_graphics(struct zub_core_video *video)
{
	if (!video->graphics)
		return;

	gs_enter_context(video->graphics);
	gs_texture_destroy(video->transparent_texture);
	gs_samplerstate_destroy(video->point_sampler);
	gs_effect_t **effects[] = {
	    &video->default_effect,         &video->default_rect_effect, &video->opaque_effect,
	    &video->solid_effect,           &video->conversion_effect,   &video->bicubic_effect,
	    &video->repeat_effect,          &video->lanczos_effect,      &video->area_effect,
	    &video->bilinear_lowres_effect,
	};
	for (gs_effect_t **effect : effects) {
		gs_effect_destroy(*effect);
		*effect = nullptr;
	}
	// Lets effects that failed on this device be tried again on the next one.
	video->lazy_effects_tried = 0;
	gs_leave_context();

	/* The graphics object frees the effects it still holds (premultiplied alpha and the
	 * cached deinterlacing effects). */
	gs_destroy(video->graphics);
	video->graphics = nullptr;
	video->transparent_texture = nullptr;
	video->point_sampler = nullptr;
	video->premultiplied_alpha_effect = nullptr;
	// gs_destroy has freed these effects, so pointers left here would dangle and look like usable
	// cached effects.
	memset(video->deinterlace_effects, 0, sizeof(video->deinterlace_effects));
}

static void set_color_matrix(struct zub_core_video *video, const struct zub_video_info *ovi)
{
	struct matrix4 identity;
	matrix4_identity(&identity);
	// The identity stays in place for RGB outputs, and for YUV ones whose parameters cannot be
	// found or inverted.
	memcpy(video->color_matrix, &identity, sizeof(video->color_matrix));

	if (!video_format_is_yuv(ovi->output_format))
		return;

	struct matrix4 to_rgb, to_yuv;
	// The lookup gives the YUV-to-RGB matrix, while the conversion goes the other way and needs
	// its inverse.
	if (video_format_get_parameters_for_format(ovi->colorspace, ovi->range, ovi->output_format,
						   &to_rgb.x.x, nullptr, nullptr) &&
	    matrix4_inv(&to_yuv, &to_rgb))
		memcpy(video->color_matrix, &to_yuv, sizeof(video->color_matrix));
}

// Works in a fixed order: settings, raw output, textures, then the thread that uses them all. On a
// failure after the output was opened, what exists is left in video, and the zub_free_video of the
// next reset or of the shutdown releases it.
static int zub_init_video_output(struct zub_core_video *video, struct zub_video_info *ovi)
{
	struct video_output_info vi = {};
	vi.name = "video";
	vi.format = ovi->output_format;
	vi.fps_num = ovi->fps_num;
	vi.fps_den = ovi->fps_den;
	vi.width = ovi->output_width;
	vi.height = ovi->output_height;
	vi.cache_size = 6;
	vi.colorspace = ovi->colorspace;
	vi.range = ovi->range;

	// Set before the conversion techniques and textures are prepared, since those steps are given
	// video and work from these fields.
	video->base_width = ovi->base_width;
	video->base_height = ovi->base_height;
	video->output_width = ovi->output_width;
	video->output_height = ovi->output_height;
	video->gpu_conversion = ovi->gpu_conversion;
	video->cpu_conversion = zub_cpu_conversion_wanted(video, ovi);
	video->scale_type = ovi->scale_type;

	set_color_matrix(video, ovi);

	int result = video_output_open(&video->video, &vi);
	if (result != VIDEO_OUTPUT_SUCCESS) {
		// Keeps zub_free_video from closing an output that was not opened.
		video->video = nullptr;
		if (result == VIDEO_OUTPUT_INVALIDPARAM) {
			blog(LOG_ERROR, "Invalid video parameters specified");
			return ZUB_VIDEO_INVALID_PARAM;
		}
		blog(LOG_ERROR, "Could not open video output");
		return ZUB_VIDEO_FAIL;
	}

	if (video->cpu_conversion)
		blog(LOG_INFO, "Software rasteriser: %s converted on the CPU",
		     get_video_format_name(ovi->output_format));

	gs_enter_context(video->graphics);
	// The conversion step is skipped for outputs that keep RGBA rows; the textures are needed in
	// both cases.
	bool prepared = (!video->gpu_conversion || zub_set_conversion_techniques(video, ovi)) &&
			zub_init_textures(video, ovi);
	/* The effects every frame of this reset uses are compiled now, not by a late first
	 * frame of the outputs. */
	if (prepared && video->gpu_conversion && !video->cpu_conversion)
		zub_lazy_effect(video, ZUB_LAZY_CONVERSION);
	// The returned effect is not used: the call is made for its side effect of compiling the
	// effect this output size will pick.
	if (prepared)
		zub_pick_scale_effect(video, ovi->output_width, ovi->output_height);
	gs_leave_context();
	if (!prepared)
		return ZUB_VIDEO_FAIL;

	/* Stored before the graphics thread starts: its first frame already reads them (a
	 * scene's colour space, for one). */
	zub_store_video_info(video, ovi);
	if (pthread_create(&video->video_thread, nullptr, zub_graphics_thread, nullptr) != 0)
		return ZUB_VIDEO_FAIL;
	// Set only once the thread exists, so that a later stop does not join a thread that was not
	// created.
	video->thread_initialized = true;
	return ZUB_VIDEO_SUCCESS;
}

// The graphics thread must have been joined before, as it uses everything released here. The
// graphics object and its effects stay, so the next reset can use them again.
void zub_free_video(struct zub_core_video *video)
{
	/* An encode thread that ended itself still reads the raw output and the pool. */
	zub_gpu_encode_free_idle(video);

	if (video->video) {
		video_output_close(video->video);
		video->video = nullptr;
	}
	// Its planes point into the cache of the raw output just closed, so they must not be repeated
	// as the last good picture.
	video->last_good_frame = {};

	// Before the first successful reset there is no device and nothing on it to destroy.
	if (video->graphics) {
		gs_enter_context(video->graphics);

		// Surfaces are unmapped while they still exist, before the loop below destroys them.
		for (int c = 0; c < ZUB_NUM_CHANNELS; c++) {
			if (video->mapped_surfaces[c]) {
				gs_stagesurface_unmap(video->mapped_surfaces[c]);
				video->mapped_surfaces[c] = nullptr;
			}
		}
		for (int i = 0; i < ZUB_NUM_TEXTURES; i++) {
			for (int c = 0; c < ZUB_NUM_CHANNELS; c++) {
				gs_stagesurface_destroy(video->copy_surfaces[i][c]);
				video->copy_surfaces[i][c] = nullptr;
				// These entries only borrow the surfaces of the copy arrays, so they are cleared
				// and not destroyed.
				video->active_copy_surfaces[i][c] = nullptr;
			}
			gs_stagesurface_destroy(video->copy_surfaces_encode[i]);
			video->copy_surfaces_encode[i] = nullptr;
		}
		gs_texture_destroy(video->render_texture);
		video->render_texture = nullptr;
		for (int c = 0; c < ZUB_NUM_CHANNELS; c++) {
			gs_texture_destroy(video->convert_textures[c]);
			video->convert_textures[c] = nullptr;
			gs_texture_destroy(video->convert_textures_encode[c]);
			video->convert_textures_encode[c] = nullptr;
		}
		gs_texture_destroy(video->output_texture);
		video->output_texture = nullptr;

		gs_leave_context();
	}

	video->cpu_conversion = false;
	memset(video->rgba_staged, 0, sizeof(video->rgba_staged));
	// Drops timestamps still waiting, which would otherwise be paired with the first pictures of
	// the next frame path.
	circular_buffer_free(&video->vframe_info_buffer);
	circular_buffer_free(&video->vframe_info_buffer_gpu);
	video->texture_rendered = false;
	// Marks both slots as not staged, so the first frame after a reset is not counted as a failed
	// read-back.
	memset(video->textures_copied, 0, sizeof(video->textures_copied));
	video->texture_converted = false;
	video->using_nv12_tex = false;
	video->using_p010_tex = false;
	__atomic_store_n(&video->gpu_encoder_active, 0, __ATOMIC_SEQ_CST);
	video->cur_texture = 0;
}

static const char *scale_type_name(enum zub_scale_type type)
{
	switch (type) {
	case ZUB_SCALE_DISABLE:
		return "Disabled";
	case ZUB_SCALE_POINT:
		return "Point";
	case ZUB_SCALE_BICUBIC:
		return "Bicubic";
	case ZUB_SCALE_BILINEAR:
		return "Bilinear";
	case ZUB_SCALE_LANCZOS:
		return "Lanczos";
	case ZUB_SCALE_AREA:
		return "Area";
	}
	// Reached for a value outside the enum; the log then shows an empty filter name instead of
	// passing null to %s.
	return "";
}

static const char *color_space_name(enum video_colorspace cs)
{
	switch (cs) {
	case VIDEO_CS_601:
		return "Rec. 601";
	// The default colour space is logged as Rec. 709, the same as an explicit 709.
	case VIDEO_CS_DEFAULT:
	case VIDEO_CS_709:
		return "Rec. 709";
	case VIDEO_CS_SRGB:
		return "sRGB";
	case VIDEO_CS_2100_PQ:
		return "Rec. 2100 (PQ)";
	case VIDEO_CS_2100_HLG:
		return "Rec. 2100 (HLG)";
	}
	return "Unknown";
}

static void log_video_settings(const struct zub_video_info *ovi)
{
	bool yuv = video_format_is_yuv(ovi->output_format);
	const char *yuv_format = yuv ? color_space_name(ovi->colorspace) : "None";
	// A range other than full is logged as partial, the default one included. A YUV output gives
	// for example "Rec. 709/Partial"; an RGB one gives just "None", with no slash or range.
	const char *yuv_range = yuv ? (ovi->range == VIDEO_RANGE_FULL ? "Full" : "Partial") : "";

	blog(LOG_INFO, "---------------------------------");
	blog(LOG_INFO,
	     "video settings reset:\n"
	     "\tbase resolution:   %dx%d\n"
	     "\toutput resolution: %dx%d\n"
	     "\tdownscale filter:  %s\n"
	     "\tfps:               %d/%d\n"
	     "\tformat:            %s\n"
	     "\tYUV mode:          %s%s%s",
	     (int)ovi->base_width, (int)ovi->base_height, (int)ovi->output_width,
	     (int)ovi->output_height, scale_type_name(ovi->scale_type), (int)ovi->fps_num,
	     (int)ovi->fps_den, get_video_format_name(ovi->output_format), yuv_format,
	     yuv ? "/" : "", yuv_range);
}

// Checks everything it can before it stops anything, so refused parameters leave the existing
// video as it was. Past that point the old frame path is gone, and a failure leaves no running
// video.
int zub_reset_video(struct zub_video_info *ovi)
{
	if (!zub)
		return ZUB_VIDEO_FAIL;
	struct zub_core_video *video = &zub->video;

	if (video->video && zub_video_active())
		return ZUB_VIDEO_CURRENTLY_ACTIVE;

	/* A width of 2 or 3 would be aligned down to 0, which no output can take. */
	if (!size_valid(ovi->output_width, ovi->output_height) || (ovi->output_width & ~3u) == 0 ||
	    !size_valid(ovi->base_width, ovi->base_height))
		return ZUB_VIDEO_INVALID_PARAM;
	if (!deliverable(ovi)) {
		blog(LOG_ERROR, "Output format %s cannot be delivered without GPU conversion",
		     get_video_format_name(ovi->output_format));
		return ZUB_VIDEO_INVALID_PARAM;
	}

	// The thread is stopped first, because it renders into the textures that zub_free_video
	// destroys.
	zub_video_stop(video);
	zub_free_video(video);

	// Rounds the width down to a multiple of 4 and the height to a multiple of 2, so 1366x769
	// becomes 1364x768. The caller's structure is changed, which tells it the real output size.
	ovi->output_width &= ~3u;
	ovi->output_height &= ~1u;

	// The device is created once and kept over resets, so graphics_module and adapter have an
	// effect only when no device exists yet.
	if (!video->graphics) {
		int result = zub_init_graphics(video, ovi);
		if (result != ZUB_VIDEO_SUCCESS) {
			zub_free_graphics(video);
			return result;
		}
	}

	// Logged after the rounding, so the log shows the sizes really used.
	log_video_settings(ovi);
	return zub_init_video_output(video, ovi);
}
