// Deinterlacing of async video: switching modes with their effects and previous-frame
// textures, keeping the frame before the current one in those textures once per frame,
// and drawing the pair through the mode's effect.
#include "zub-source-internal.h"
#include "graphics/vec2.h"

// Keeps two successive frames of a source in two texture sets and draws them together. The update
// here has to run before the ordinary async update: it either uploads a waiting previous frame or
// swaps the sets, so that the old picture survives while the ordinary update overwrites the other
// set. The draw then binds both pictures to the effect of the mode. The mode setter creates and
// drops the second set, using the layout recorded in source->async_video.
static const char *const effect_files[] = {
    "deinterlace_discard.effect",  "deinterlace_discard_2x.effect", "deinterlace_blend.effect",
    "deinterlace_blend_2x.effect", "deinterlace_linear.effect",     "deinterlace_linear_2x.effect",
    "deinterlace_yadif.effect",    "deinterlace_yadif_2x.effect",
};

/* The cached effect of mode; inside the graphics context. */
static gs_effect_t *mode_effect(enum zub_deinterlace_mode mode)
{
	// The table must follow the order of the enum, since mode - 1 is both its index and the cache
	// slot. The range check keeps the disabled mode and unknown values from reading outside it.
	if (mode < ZUB_DEINTERLACE_MODE_DISCARD || mode > ZUB_DEINTERLACE_MODE_YADIF_2X)
		return nullptr;
	return zub_load_cached_effect((uint32_t)mode - 1, effect_files[mode - 1]);
}

void deinterlace_create_prev_textures(zub_source_t *source)
{
	struct zub_source_async *a = &source->async_video;
	// Must mirror the choice made for the current set, because the two sets are swapped slot by
	// slot.
	if (a->gpu_conversion) {
		a->prev_texrender = gs_texrender_create(a->texture_format, GS_ZS_NONE);
		for (int i = 0; i < a->planes; i++)
			a->prev_textures[i] =
			    gs_texture_create(a->plane_widths[i], a->plane_heights[i],
					      a->plane_formats[i], 1, nullptr, GS_DYNAMIC);
	} else {
		a->prev_textures[0] = gs_texture_create(source->async_width, source->async_height,
							a->texture_format, 1, nullptr, GS_DYNAMIC);
	}
}

void deinterlace_destroy_prev_textures(zub_source_t *source)
{
	struct zub_source_async *a = &source->async_video;
	for (int i = 0; i < MAX_AV_PLANES; i++) {
		gs_texture_destroy(a->prev_textures[i]);
		a->prev_textures[i] = nullptr;
	}
	gs_texrender_destroy(a->prev_texrender);
	a->prev_texrender = nullptr;
}

void zub_source_change_deinterlace_mode(zub_source_t *source, enum zub_deinterlace_mode mode)
{
	struct zub_source_async *a = &source->async_video;
	const enum zub_deinterlace_mode old = source->deinterlace_mode;
	if (mode == old)
		return;

	/* Without graphics there is nothing to draw yet; the textures come with the first
	 * frame and the effect with the first draw. */
	const bool graphics = zub && zub->video.graphics;
	if (graphics)
		gs_enter_context(zub->video.graphics);

	if (old == ZUB_DEINTERLACE_MODE_DISABLE) {
		// Without a known layout there are no sizes to use; create_textures then makes this set,
		// as the mode is already on when the first frame comes.
		if (graphics && a->layout_known && source->async_width && source->async_height)
			deinterlace_create_prev_textures(source);
		source->deinterlace_mode = mode;
		a->deinterlace_effect = graphics ? mode_effect(mode) : nullptr;
		pthread_mutex_lock(&a->mutex);
		// A frame left here from before belongs to an older picture and would be shown as the
		// predecessor of the next one. The mutex is needed because the frame slots are shared.
		if (a->prev) {
			zub_async_return_frame(source, a->prev);
			a->prev = nullptr;
		}
		pthread_mutex_unlock(&a->mutex);
	} else if (mode == ZUB_DEINTERLACE_MODE_DISABLE) {
		if (graphics)
			deinterlace_destroy_prev_textures(source);
		source->deinterlace_mode = mode;
	} else {
		// Between two active modes only the effect differs, so the textures and the picture in
		// them stay.
		source->deinterlace_mode = mode;
		a->deinterlace_effect = graphics ? mode_effect(mode) : nullptr;
	}

	if (graphics)
		gs_leave_context();
}

/* ---------------------------------------------------------------------------------------
 * Previous frame */

void deinterlace_update_async_video(zub_source_t *source)
{
	if (source->deinterlace_rendered)
		return;
	struct zub_source_async *a = &source->async_video;

	pthread_mutex_lock(&a->mutex);
	struct zub_source_frame *prev = a->prev;
	const bool has_current = a->cur != nullptr;
	// The extra reference keeps the frame alive for the filters and the upload, which run after
	// the mutex is released. Clearing the slot makes sure each waiting frame is used once.
	if (prev)
		__atomic_add_fetch(&prev->refs, 1, __ATOMIC_ACQ_REL);
	a->prev = nullptr;
	pthread_mutex_unlock(&a->mutex);
	source->deinterlace_rendered = true;

	if (prev) {
		struct zub_source_frame *frame = zub_async_filter_frame(source, prev);
		if (frame) {
			// The check may remake both sets, so the previous textures are read from the record
			// only after it.
			if (zub_async_texture_check(source, frame))
				zub_async_upload(source, frame, a->prev_textures,
						 a->prev_texrender);
			zub_source_release_frame(source, frame);
			// The previous set already holds the right picture; a swap would move it into the
			// current one.
			return;
		}
	}

	/* The textures of the last frame become the previous ones; the ordinary update
	 * writes the new frame into the others. */
	if (has_current) {
		// Only pointers move. With A current and B previous, A becomes the previous picture and B
		// is overwritten by the next upload.
		for (int i = 0; i < MAX_AV_PLANES; i++) {
			gs_texture_t *t = a->textures[i];
			a->textures[i] = a->prev_textures[i];
			a->prev_textures[i] = t;
		}
		// The conversion targets have to move with their planes, since drawing reads the targets.
		if (a->texrender) {
			gs_texrender_t *r = a->texrender;
			a->texrender = a->prev_texrender;
			a->prev_texrender = r;
		}
	}
}

/* ---------------------------------------------------------------------------------------
 * Drawing */

static bool linear_mode(enum zub_deinterlace_mode mode)
{
	// Relies on the enum order: only the discard modes, which mix no pixels, come before the blend
	// mode.
	return mode >= ZUB_DEINTERLACE_MODE_BLEND;
}

void deinterlace_render(zub_source_t *source)
{
	struct zub_source_async *a = &source->async_video;
	gs_effect_t *effect = a->deinterlace_effect;
	// Catches up on an effect that was not loaded when the mode was set, for instance without
	// graphics.
	if (!effect && zub && zub->video.graphics) {
		a->deinterlace_effect = mode_effect(source->deinterlace_mode);
		effect = a->deinterlace_effect;
	}
	if (!effect)
		return;

	// A converted format has its finished picture in the target, any other in slot 0.
	gs_texture_t *cur = a->texrender ? gs_texrender_get_texture(a->texrender) : a->textures[0];
	gs_texture_t *prev =
	    a->prev_texrender ? gs_texrender_get_texture(a->prev_texrender) : a->prev_textures[0];
	if (!cur || !prev || !source->async_width || !source->async_height)
		return;

	const enum gs_color_space space = zub_async_frame_space(source);
	const bool linear =
	    space != GS_CS_SRGB || gs_get_linear_srgb() || linear_mode(source->deinterlace_mode);

	const enum gs_color_space current = gs_get_color_space();
	const char *tech = "Draw";
	float multiplier = 1.0f;
	// In scRGB 1.0 stands for 80 nits, so SDR white at 300 nits needs a multiplier of 3.75. This
	// case is tested first, so such a target is not tone mapped.
	if (current == GS_CS_709_SCRGB) {
		tech = "DrawMultiply";
		multiplier = zub_get_video_sdr_white_level() / 80.0f;
	} else if (space == GS_CS_709_EXTENDED && current != GS_CS_709_EXTENDED) {
		tech = "DrawTonemap";
	}

	const bool previous_srgb = gs_framebuffer_srgb_enabled();
	// Has to agree with the texture binding below: colours decoded on reading must be encoded
	// again on writing, or the picture changes brightness.
	gs_enable_framebuffer_srgb(linear);

	gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
	gs_eparam_t *prev_image = gs_effect_get_param_by_name(effect, "previous_image");
	if (linear) {
		gs_effect_set_texture_srgb(image, cur);
		gs_effect_set_texture_srgb(prev_image, prev);
	} else {
		gs_effect_set_texture(image, cur);
		gs_effect_set_texture(prev_image, prev);
	}
	gs_effect_set_float(gs_effect_get_param_by_name(effect, "multiplier"), multiplier);
	gs_effect_set_int(gs_effect_get_param_by_name(effect, "field_order"),
			  source->deinterlace_top_first ? 1 : 0);
	struct vec2 size;
	vec2_set(&size, (float)source->async_width, (float)source->async_height);
	gs_effect_set_vec2(gs_effect_get_param_by_name(effect, "dimensions"), &size);

	// The second field is due half a frame after the first, less 1 ms so that a slightly early
	// video tick still gets it. A start at 100 ms with a half duration of 20 ms switches at 119
	// ms.
	const uint64_t frame2_at = a->deinterlace_frame_ts + a->deinterlace_offset +
				   a->deinterlace_half_duration - 1000000;
	gs_effect_set_bool(gs_effect_get_param_by_name(effect, "frame2"),
			   zub_get_video_frame_time() >= frame2_at);

	// The textures are bound as parameters, so the sprite has none and needs its size given.
	while (gs_effect_loop(effect, tech))
		gs_draw_sprite(nullptr, a->flip ? GS_FLIP_V : 0, source->async_width,
			       source->async_height);

	gs_enable_framebuffer_srgb(previous_srgb);
}
