// Rendering of a source on the graphics thread: the decision that walks the filter chain,
// the default and colour-space renders, and skipping a filter.
#include "zub-source-internal.h"
#include "graphics/effect.h"

static bool has_flag(zub_source_t *source, uint32_t flag)
{
	// True when at least one bit of flag is set, so a mask of several flags asks for either of
	// them. zub_source_skip_video_filter depends on this.
	return (source->info.output_flags & flag) != 0;
}

/* ---------------------------------------------------------------------------------------
 * Colour-space render */

struct conversion {
	// Null means that no conversion is needed; multiplier then has no use.
	const char *tech;
	float multiplier;
};

static bool is_srgb(enum gs_color_space space)
{
	return space == GS_CS_SRGB || space == GS_CS_SRGB_16F;
}

/* The technique that maps source_space into current_space, or null when none is needed. */
static struct conversion choose_conversion(enum gs_color_space source_space,
					   enum gs_color_space current_space)
{
	const float white = zub->video.sdr_white_level;
	const float to_scrgb = white / 80.0f;
	// The two factors undo each other: a white level of 240 gives 240 / 80 = 3.0 into scRGB and 80
	// / 240 = 0.333 out of it. A level of zero would divide by zero, so 1.0 is used.
	const float from_scrgb = white > 0.0f ? 80.0f / white : 1.0f;

	if (is_srgb(source_space)) {
		if (current_space == GS_CS_709_EXTENDED)
			return {"Draw", 1.0f};
		if (current_space == GS_CS_709_SCRGB)
			return {"DrawMultiply", to_scrgb};
	} else if (source_space == GS_CS_709_EXTENDED) {
		if (is_srgb(current_space))
			return {"DrawTonemap", 1.0f};
		if (current_space == GS_CS_709_SCRGB)
			return {"DrawMultiply", to_scrgb};
	} else if (source_space == GS_CS_709_SCRGB) {
		// Going down from scRGB takes the scale and the tone mapping in one technique, while the
		// extended space above needs the tone mapping alone.
		if (is_srgb(current_space))
			return {"DrawMultiplyTonemap", from_scrgb};
		if (current_space == GS_CS_709_EXTENDED)
			return {"DrawMultiply", from_scrgb};
	}
	// Reached for equal spaces, for the two sRGB kinds between each other and for pairs without a
	// rule; the source is then drawn straight into the current target.
	return {nullptr, 1.0f};
}

/* A source that renders only through its filter parent takes the parent's space. */
static bool uses_parent_space(zub_source_t *source)
{
	if (!filter_parent_of(source))
		return false;
	bool passive =
	    source->info.type != ZUB_SOURCE_TYPE_FILTER && !has_flag(source, ZUB_SOURCE_VIDEO);
	// These tests mirror the ones with which render_decision passes a source over in favour of its
	// filter parent's chain; the two should change together.
	return passive || !source->enabled;
}

static enum gs_color_space render_space(zub_source_t *source, enum gs_color_space current)
{
	if (uses_parent_space(source) || has_flag(source, ZUB_SOURCE_ASYNC))
		return zub_source_get_color_space(source, 1, &current);
	if (source->info.video_get_color_space)
		return source->info.video_get_color_space(source->context.data, 1, &current);
	// A type that doesn't state its space counts as plain sRGB.
	return GS_CS_SRGB;
}

static void draw_converted(zub_source_t *source, const struct conversion &conv,
			   enum gs_color_space space, gs_effect_t *effect)
{
	enum gs_color_format format = space == GS_CS_SRGB ? GS_RGBA : GS_RGBA16F;
	// The target is kept on the source and reused from frame to frame. Its format is chosen at
	// creation, so a change of space that needs the other format means a new one.
	if (source->color_space_texrender &&
	    gs_texrender_get_format(source->color_space_texrender) != format) {
		gs_texrender_destroy(source->color_space_texrender);
		source->color_space_texrender = nullptr;
	}
	if (!source->color_space_texrender)
		source->color_space_texrender = gs_texrender_create(format, GS_ZS_NONE);

	gs_texrender_t *texrender = source->color_space_texrender;
	gs_texrender_reset(texrender);
	const uint32_t cx = zub_source_base_width(source);
	const uint32_t cy = zub_source_base_height(source);
	if (!gs_texrender_begin_with_color_space(texrender, cx, cy, space))
		return;

	// Blending is off so that the source's pixels, alpha included, land unchanged on the
	// transparent background. The blend with the scene happens once, when the converted texture is
	// drawn below.
	gs_enable_blending(false);
	struct vec4 clear_color = {};
	gs_clear(GS_CLEAR_COLOR, &clear_color, 0.0f, 0);
	gs_ortho(0.0f, (float)cx, 0.0f, (float)cy, -100.0f, 100.0f);
	source->info.video_render(source->context.data, effect);
	gs_enable_blending(true);
	gs_texrender_end(texrender);

	gs_effect_t *default_effect = zub->video.default_effect;
	if (!default_effect)
		return;

	// Remembered and put back at the end, so the caller's framebuffer setting survives the
	// conversion.
	const bool previous = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(true);
	gs_effect_set_texture_srgb(gs_effect_get_param_by_name(default_effect, "image"),
				   gs_texrender_get_texture(texrender));
	gs_effect_set_float(gs_effect_get_param_by_name(default_effect, "multiplier"),
			    conv.multiplier);
	gs_blend_state_push();
	// The texture's colour is added whole and the target is weighted by the inverse alpha: at
	// alpha 0.25 three quarters of the target remain. Weighting the colour by alpha as well would
	// darken translucent edges of premultiplied pictures.
	gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	while (gs_effect_loop(default_effect, conv.tech))
		gs_draw_sprite(gs_texrender_get_texture(texrender), 0, 0, 0);
	gs_blend_state_pop();
	gs_enable_framebuffer_srgb(previous);
}

static void color_space_render(zub_source_t *source, gs_effect_t *effect)
{
	// Read before draw_converted begins its own target, since the conversion has to aim at the
	// space the caller is drawing into.
	const enum gs_color_space current = gs_get_color_space();
	const enum gs_color_space space = render_space(source, current);
	const struct conversion conv = choose_conversion(space, current);

	if (!conv.tech)
		source->info.video_render(source->context.data, effect);
	else
		draw_converted(source, conv, space, effect);
}

/* ---------------------------------------------------------------------------------------
 * Default and main render */

void zub_source_default_render(zub_source_t *source)
{
	CHECK_SOURCE();
	if (!source->context.data)
		return;

	gs_effect_t *effect = zub->video.default_effect;
	gs_technique_t *tech = effect ? gs_effect_get_technique(effect, "Draw") : nullptr;
	if (!tech)
		return;

	size_t passes = gs_technique_begin(tech);
	for (size_t i = 0; i < passes; i++) {
		gs_technique_begin_pass(tech, i);
		// The technique and pass are already open here, so the type's video_render is handed an
		// effect it can draw with directly.
		color_space_render(source, effect);
		gs_technique_end_pass(tech);
	}
	gs_technique_end(tech);
}

static bool has_filters(zub_source_t *source)
{
	pthread_mutex_lock(&source->filter_mutex);
	const bool any = source->filters.num != 0;
	pthread_mutex_unlock(&source->filter_mutex);
	return any;
}

// Both callers first check that info.video_render is set, because color_space_render calls it
// without looking.
static void main_render(zub_source_t *source)
{
	const bool custom_draw = has_flag(source, ZUB_SOURCE_CUSTOM_DRAW);
	// Only a plain source gets the default effect opened for it. One with a filter parent or
	// filters draws with the effect now active, and a custom-draw type gets null, as it brings its
	// own.
	const bool plain = !filter_parent_of(source) && !custom_draw && !has_filters(source);
	const bool previous_srgb = gs_set_linear_srgb(has_flag(source, ZUB_SOURCE_SRGB));

	if (plain)
		zub_source_default_render(source);
	else if (source->context.data)
		color_space_render(source, custom_draw ? nullptr : gs_get_effect());

	// Renders nest through the chain, so each level puts back the setting it found.
	gs_set_linear_srgb(previous_srgb);
}

/* ---------------------------------------------------------------------------------------
 * The render decision */

/* The picture of an async source: through the deinterlace effect while a mode is set. */
static void async_draw(zub_source_t *source)
{
	if (source->deinterlace_mode != ZUB_DEINTERLACE_MODE_DISABLE)
		deinterlace_render(source);
	else
		zub_source_async_render(source);
}

void zub_source_skip_video_filter(zub_source_t *filter)
{
	if (!zub_source_valid(filter, __func__, "filter"))
		return;

	zub_source_t *target = filter_target_of(filter);
	zub_source_t *parent = filter_parent_of(filter);
	if (!target)
		return;
	// A target other than the parent is a further filter. With filters A and B on source S, A
	// targets B and B targets S: skipping A renders B, while skipping B goes on to draw S itself.
	if (target != parent) {
		zub_source_video_render(target);
		return;
	}

	// A parent with neither flag goes through the default effect; otherwise its own video_render
	// is used, and without one its async picture.
	if (!has_flag(parent, ZUB_SOURCE_ASYNC | ZUB_SOURCE_CUSTOM_DRAW))
		zub_source_default_render(parent);
	else if (parent->info.video_render)
		main_render(parent);
	else
		async_draw(parent);
}

/* Renders the chain from its outermost filter; false when there is none to render. */
static bool render_chain(zub_source_t *source)
{
	pthread_mutex_lock(&source->filter_mutex);
	// The reference keeps the filter alive after the unlock, so rendering runs without the lock.
	// Position 0 is enough, as each filter reaches the next through its target.
	zub_source_t *first =
	    source->filters.num ? zub_source_get_ref(source->filters.array[0]) : nullptr;
	pthread_mutex_unlock(&source->filter_mutex);
	if (!first)
		return false;

	// The chain ends by rendering this same source again. The flag makes that inner call draw the
	// source itself; without it the chain would start over without end.
	source->rendering_filter = true;
	zub_source_video_render(first);
	source->rendering_filter = false;
	zub_source_release_internal(first);
	return true;
}

static void render_decision(zub_source_t *source)
{
	const bool is_filter = source->info.type == ZUB_SOURCE_TYPE_FILTER;

	if (!is_filter && !has_flag(source, ZUB_SOURCE_VIDEO)) {
		if (filter_parent_of(source))
			zub_source_skip_video_filter(source);
		return;
	}

	// Done before the chain starts and not repeated by the inner call, so one pass through the
	// filters works with one choice of frame. It also comes before the enabled test, so a disabled
	// async source still has its frames updated.
	if (!is_filter && has_flag(source, ZUB_SOURCE_ASYNC) && !source->rendering_filter) {
		if (source->deinterlace_mode != ZUB_DEINTERLACE_MODE_DISABLE)
			deinterlace_update_async_video(source);
		zub_source_async_render_update(source);
	}

	// A disabled filter hands over to its target, so the rest of the chain still shows; a disabled
	// source without a filter parent draws nothing.
	if (!source->context.data || !source->enabled) {
		if (filter_parent_of(source))
			zub_source_skip_video_filter(source);
		return;
	}

	if (!source->rendering_filter && render_chain(source))
		return;

	zub_source_t *target = filter_target_of(source);
	// What is left draws itself: by its own callback, else by passing a filter's target through,
	// else as an async picture.
	if (source->info.video_render)
		main_render(source);
	else if (target)
		zub_source_video_render(target);
	else
		async_draw(source);
}

void zub_source_video_render(zub_source_t *source)
{
	CHECK_SOURCE();

	// Held for the whole render, as callbacks may drop other references to the source. When no
	// reference can be had, nothing is drawn.
	zub_source_t *held = zub_source_get_ref(source);
	if (!held)
		return;
	render_decision(source);
	zub_source_release_internal(held);
}
