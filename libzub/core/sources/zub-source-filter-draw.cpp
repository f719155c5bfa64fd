// What filter types call from their render: preparing the filter's input (a texture pass
// or the direct bypass) and drawing it with their effect; the colour space of a source and
// the drawing helpers for types.
#include "zub-source-internal.h"
#include "graphics/effect.h"
#include "graphics/matrix4.h"
#include "graphics/vec3.h"

// Gives a filter its input and draws the result with the filter's effect. The begin call either
// renders the target into the filter's own texture or, when nothing would be gained by that,
// raises filter_bypass_active; the end call reads that flag to choose between drawing the texture
// and rendering the target directly under the effect. A caller should go on to the end call only
// when begin returned true. The rest answers which colour space a source delivers and lets types
// draw a texture or set colour matrix parameters on the effect that is already active.
static bool plainly_drawn(zub_source_t *source)
{
	return !(source->info.output_flags & (ZUB_SOURCE_CUSTOM_DRAW | ZUB_SOURCE_ASYNC));
}

static bool srgb_bit(zub_source_t *source)
{
	return (source->info.output_flags & ZUB_SOURCE_SRGB) != 0;
}

bool zub_source_process_filter_begin(zub_source_t *filter, enum gs_color_format format,
				     enum zub_allow_direct_render allow_direct)
{
	return zub_source_process_filter_begin_with_color_space(filter, format, GS_CS_SRGB,
								allow_direct);
}

static void render_input(zub_source_t *filter)
{
	zub_source_t *target = filter_target_of(filter);
	// The default render is reserved for the last filter before the parent, and only if the parent
	// neither draws itself nor has async frames. Any other target, such as another filter, takes
	// the full video render.
	if (target == filter_parent_of(filter) && plainly_drawn(target))
		zub_source_default_render(target);
	else
		zub_source_video_render(target);
}

bool zub_source_process_filter_begin_with_color_space(zub_source_t *filter,
						      enum gs_color_format format,
						      enum gs_color_space space,
						      enum zub_allow_direct_render allow_direct)
{
	if (!zub_source_valid(filter, __func__, "filter"))
		return false;

	// Reset before the early returns, so that a failed begin cannot leave the choice of an earlier
	// pass behind.
	filter->filter_bypass_active = false;

	zub_source_t *target = filter_target_of(filter);
	zub_source_t *parent = filter_parent_of(filter);
	if (!target) {
		blog(LOG_INFO, "filter '%s' being processed with no target!", filter->context.name);
		return false;
	}
	if (!parent) {
		blog(LOG_INFO, "filter '%s' being processed with no parent!", filter->context.name);
		return false;
	}

	const uint32_t cx = zub_source_base_width(target);
	const uint32_t cy = zub_source_base_height(target);
	filter->allow_direct = allow_direct;

	// Without a texture the parent is drawn straight into the current render target. That works
	// only if no other filter lies between, both sides agree on sRGB handling and the wanted space
	// is already the current one. If only the filter has the sRGB flag, for example, the texture
	// pass is used.
	if (target == parent && allow_direct == ZUB_DIRECT_RENDER_ALLOWED &&
	    plainly_drawn(parent) && srgb_bit(filter) == srgb_bit(parent) &&
	    space == gs_get_color_space()) {
		filter->filter_bypass_active = true;
		return true;
	}

	if (!cx || !cy) {
		zub_source_skip_video_filter(filter);
		return false;
	}

	// A texrender keeps the format it was created with, so a different one means replacing it.
	if (filter->filter_texrender &&
	    gs_texrender_get_format(filter->filter_texrender) != format) {
		gs_texrender_destroy(filter->filter_texrender);
		filter->filter_texrender = nullptr;
	}
	if (!filter->filter_texrender)
		filter->filter_texrender = gs_texrender_create(format, GS_ZS_NONE);

	/* Refused once the texture was drawn since the last tick: the first pass is reused. */
	if (!gs_texrender_begin_with_color_space(filter->filter_texrender, cx, cy, space))
		return true;

	// Colour is multiplied by alpha while alpha itself is kept. Over the cleared target, colour
	// 1.0 with alpha 0.5 is stored as colour 0.5 and alpha 0.5. The push and pop keep this
	// blending away from the caller's state.
	gs_blend_state_push();
	gs_blend_function_separate(GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA, GS_BLEND_ONE,
				   GS_BLEND_INVSRCALPHA);
	struct vec4 clear_color = {};
	gs_clear(GS_CLEAR_COLOR, &clear_color, 0.0f, 0);
	gs_ortho(0.0f, (float)cx, 0.0f, (float)cy, -100.0f, 100.0f);
	render_input(filter);
	gs_blend_state_pop();
	gs_texrender_end(filter->filter_texrender);
	return true;
}

void zub_source_process_filter_end(zub_source_t *filter, gs_effect_t *effect, uint32_t width,
				   uint32_t height)
{
	zub_source_process_filter_tech_end(filter, effect, width, height, "Draw");
}

void zub_source_process_filter_tech_end(zub_source_t *filter, gs_effect_t *effect, uint32_t width,
					uint32_t height, const char *tech_name)
{
	if (!filter)
		return;

	// Taken and cleared at once, so the flag serves a single end call even if the function returns
	// early below.
	const bool bypass = filter->filter_bypass_active;
	filter->filter_bypass_active = false;
	zub_source_t *target = filter_target_of(filter);
	if (!target || !filter_parent_of(filter))
		return;

	const bool linear = srgb_bit(filter);
	const bool previous_linear = gs_set_linear_srgb(linear);
	const char *tech = tech_name ? tech_name : "Draw";

	// The target is rendered once in each pass of the technique. Width and height have no effect
	// on this path.
	if (bypass) {
		gs_technique_t *technique = gs_effect_get_technique(effect, tech);
		size_t passes = gs_technique_begin(technique);
		for (size_t i = 0; i < passes; i++) {
			gs_technique_begin_pass(technique, i);
			zub_source_video_render(target);
			gs_technique_end_pass(technique);
		}
		gs_technique_end(technique);
	} else {
		gs_texture_t *texture = filter->filter_texrender
					    ? gs_texrender_get_texture(filter->filter_texrender)
					    : nullptr;
		if (texture) {
			const bool previous_fb = gs_framebuffer_srgb_enabled();
			gs_enable_framebuffer_srgb(linear);
			gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
			// Reading the texture as sRGB and writing to an sRGB framebuffer are switched by the
			// same flag; changing just one would shift the brightness of the picture.
			if (linear)
				gs_effect_set_texture_srgb(image, texture);
			else
				gs_effect_set_texture(image, texture);
			while (gs_effect_loop(effect, tech))
				gs_draw_sprite(texture, 0, width, height);
			gs_enable_framebuffer_srgb(previous_fb);
		}
	}

	gs_set_linear_srgb(previous_linear);
}

/* ---------------------------------------------------------------------------------------
 * Colour space */

/* The first preferred space equal to the frame's, else the last preferred one. */
static enum gs_color_space async_space(zub_source_t *source, size_t count,
				       const enum gs_color_space *preferred)
{
	const enum gs_color_space frame_space = zub_async_frame_space(source);
	// Must come first, because count - 1 would wrap around for an empty list.
	if (!count)
		return frame_space;
	for (size_t i = 0; i < count; i++)
		if (preferred[i] == frame_space)
			return preferred[i];
	return preferred[count - 1];
}

enum gs_color_space zub_source_get_color_space(zub_source_t *source, size_t count,
					       const enum gs_color_space *preferred_spaces)
{
	CHECK_SOURCE(GS_CS_SRGB);

	if (!source->context.data)
		return GS_CS_SRGB;

	const bool is_filter = source->info.type == ZUB_SOURCE_TYPE_FILTER;
	zub_source_t *parent = filter_parent_of(source);
	// A source that is switched off passes the question up to its parent, and so does a non-filter
	// without video. With no parent it answers for itself.
	if (parent &&
	    ((!is_filter && !(source->info.output_flags & ZUB_SOURCE_VIDEO)) || !source->enabled))
		return zub_source_get_color_space(parent, count, preferred_spaces);

	// The frame decides for async sources, so their video_get_color_space callback is not
	// consulted.
	if (source->info.output_flags & ZUB_SOURCE_ASYNC)
		return async_space(source, count, preferred_spaces);

	if (source->info.video_get_color_space)
		return source->info.video_get_color_space(source->context.data, count,
							  preferred_spaces);
	return GS_CS_SRGB;
}

/* ---------------------------------------------------------------------------------------
 * Drawing helpers */

void zub_source_draw(gs_texture_t *image, int x, int y, uint32_t cx, uint32_t cy, bool flip)
{
	if (!zub_source_valid(image, __func__, "texture"))
		return;

	gs_effect_t *effect = gs_get_effect();
	if (!effect) {
		blog(LOG_WARNING, "zub_source_draw: no active effect!");
		return;
	}

	// Follows the linear mode set by whoever is rendering, not a flag of the source, and puts the
	// framebuffer state back afterwards.
	const bool linear = gs_get_linear_srgb();
	const bool previous_fb = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(linear);

	gs_eparam_t *param = gs_effect_get_param_by_name(effect, "image");
	if (linear)
		gs_effect_set_texture_srgb(param, image);
	else
		gs_effect_set_texture(param, image);

	const bool moved = x != 0 || y != 0;
	if (moved) {
		gs_matrix_push();
		gs_matrix_translate3f((float)x, (float)y, 0.0f);
	}
	gs_draw_sprite(image, flip ? GS_FLIP_V : 0, cx, cy);
	if (moved)
		gs_matrix_pop();

	gs_enable_framebuffer_srgb(previous_fb);
}

void zub_source_draw_set_color_matrix(const struct matrix4 *color_matrix,
				      const struct vec3 *color_range_min,
				      const struct vec3 *color_range_max)
{
	gs_effect_t *effect = gs_get_effect();
	if (!effect) {
		blog(LOG_WARNING, "zub_source_draw_set_color_matrix: no active effect!");
		return;
	}
	if (!zub_source_valid(color_matrix, __func__, "color_matrix"))
		return;

	// Either range pointer may be null and then falls back to 0 to 1 on each component; the matrix
	// has no such fallback.
	struct vec3 range_min = {};
	struct vec3 range_max = {};
	vec3_set(&range_min, 0.0f, 0.0f, 0.0f);
	vec3_set(&range_max, 1.0f, 1.0f, 1.0f);

	gs_effect_set_matrix4(gs_effect_get_param_by_name(effect, "color_matrix"), color_matrix);
	gs_effect_set_vec3(gs_effect_get_param_by_name(effect, "color_range_min"),
			   color_range_min ? color_range_min : &range_min);
	gs_effect_set_vec3(gs_effect_get_param_by_name(effect, "color_range_max"),
			   color_range_max ? color_range_max : &range_max);
}
