// Drawing one scene item on the graphics thread: directly, or through the item's own
// texture when it is cropped, filtered, specially blended or shows a nested scene.
#include "zub-scene-internal.h"
#include "zub-video-internal.h"
#include "zub-video.h"
#include "graphics/effect.h"

#include <math.h>
#include <string.h>

// A group draws its members directly unless one of the other conditions holds, whereas a nested
// scene is put into a texture even with default options. sceneitem_render creates or destroys the
// texture by this answer, so an option that render_texture handles has to be tested here.
static bool needs_texture(const zub_sceneitem_t *item)
{
	const struct zub_sceneitem_crop &c = item->crop;
	return c.left || c.top || c.right || c.bottom || item->scale_filter != ZUB_SCALE_DISABLE ||
	       item->blend_method == ZUB_BLEND_METHOD_SRGB_OFF ||
	       item->blend_type != ZUB_BLEND_NORMAL ||
	       (item->source->info.type == ZUB_SOURCE_TYPE_SCENE && !item->is_group);
}

static bool is_float_space(enum gs_color_space space)
{
	return space == GS_CS_SRGB_16F || space == GS_CS_709_EXTENDED || space == GS_CS_709_SCRGB;
}

/* Renders the source with its texture-coordinates-centred hint set as asked. */
static void render_content(zub_sceneitem_t *item, bool centered)
{
	/* A running show or hide transition is drawn in the source's place, at its size. */
	bool visible = __atomic_load_n(&item->user_visible, __ATOMIC_ACQUIRE);
	zub_source_t *transition = sceneitem_running_transition(item, visible);
	if (transition) {
		// Set before each draw, so a source that changes size during the transition is followed.
		zub_transition_set_size(transition, zub_source_get_width(item->source),
					zub_source_get_height(item->source));
		zub_source_video_render(transition);
		return;
	}

	// The hint belongs to the source, which other items can share, so it is set just for this one
	// draw and cleared afterwards.
	item->source->texcoords_centered = centered;
	zub_source_video_render(item->source);
	item->source->texcoords_centered = false;
}

/* A pure translation by whole pixels: the draw transform equals, byte for byte, the
 * identity moved by the floor of its own translation. */
static bool whole_pixel_translation(const struct matrix4 *m)
{
	// A translation of 12.0 equals its floor and matches; 12.5 becomes 12.0 and does not. Any
	// scale, rotation or depth offset also breaks the byte comparison. A miss, even one from a
	// negative zero, merely leaves the hint unset.
	struct matrix4 check;
	matrix4_identity(&check);
	check.t.x = floorf(m->t.x);
	check.t.y = floorf(m->t.y);
	return memcmp(&check, m, sizeof(check)) == 0;
}

static void render_into_texture(zub_sceneitem_t *item, enum gs_color_space space, uint32_t w,
				uint32_t h)
{
	uint32_t cx = sceneitem_cropped_width(item, w);
	uint32_t cy = sceneitem_cropped_height(item, h);
	// A crop that leaves no width or height draws nothing, and neither does a texture that cannot
	// be begun.
	if (!cx || !cy || !gs_texrender_begin_with_color_space(item->item_render, cx, cy, space))
		return;

	struct vec4 clear;
	vec4_zero(&clear);
	gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
	// The projection spans the full source while the texture has only the cropped size, and the
	// scale makes up for it. With w 1920, crop.left 100 and cx 1800, source x 100 moves to 0, and
	// x 1900 moves to 1800 and is scaled by 1920/1800 to 1920, the right edge. One source pixel
	// thus covers one texture pixel.
	gs_ortho(0.0f, (float)w, 0.0f, (float)h, -100.0f, 100.0f);
	gs_matrix_scale3f((float)w / (float)cx, (float)h / (float)cy, 1.0f);
	gs_matrix_translate3f(-(float)item->crop.left, -(float)item->crop.top, 0.0f);
	render_content(item, true);
	gs_texrender_end(item->item_render);
}

static void set_blend(enum zub_blending_type type)
{
	// The starting values are normal blending for colours already multiplied by alpha; the cases
	// change only what differs, and any other type keeps them.
	enum gs_blend_type src_c = GS_BLEND_ONE, src_a = GS_BLEND_ONE;
	enum gs_blend_type dst_c = GS_BLEND_INVSRCALPHA, dst_a = GS_BLEND_INVSRCALPHA;
	enum gs_blend_op_type op = GS_BLEND_OP_ADD;

	switch (type) {
	case ZUB_BLEND_ADDITIVE:
		dst_c = dst_a = GS_BLEND_ONE;
		break;
	case ZUB_BLEND_SUBTRACT:
		dst_c = dst_a = GS_BLEND_ONE;
		// Reversed, the operation takes the source away from what is already drawn.
		op = GS_BLEND_OP_REVERSE_SUBTRACT;
		break;
	case ZUB_BLEND_SCREEN:
		dst_c = GS_BLEND_INVSRCCOLOR;
		break;
	case ZUB_BLEND_MULTIPLY:
		// Gives source times destination plus destination times (1 - source alpha). With opaque
		// 0.5 over 0.8 the result is 0.4, and where the source is fully transparent the
		// destination stays as it is.
		src_c = GS_BLEND_DSTCOLOR;
		src_a = GS_BLEND_DSTALPHA;
		break;
	case ZUB_BLEND_LIGHTEN:
		dst_c = dst_a = GS_BLEND_ONE;
		op = GS_BLEND_OP_MAX;
		break;
	case ZUB_BLEND_DARKEN:
		dst_c = dst_a = GS_BLEND_ONE;
		op = GS_BLEND_OP_MIN;
		break;
	default:
		break;
	}
	gs_blend_function_separate(src_c, dst_c, src_a, dst_a);
	gs_blend_op(op);
}

static bool near_one(float v)
{
	// The tolerance absorbs rounding in computed scales, so an unscaled item does not go through a
	// scale effect.
	return fabsf(v - 1.0f) < 0.0001f;
}

const char *sceneitem_technique(bool upscale, enum gs_color_space source_space,
				enum gs_color_space current, float sdr_white_level,
				float *multiplier)
{
	static const char *const names[2][4] = {
	    {"Draw", "DrawMultiply", "DrawTonemap", "DrawMultiplyTonemap"},
	    {"DrawUpscale", "DrawUpscaleMultiply", "DrawUpscaleTonemap",
	     "DrawUpscaleMultiplyTonemap"},
	};
	bool sdr_source = source_space == GS_CS_SRGB || source_space == GS_CS_SRGB_16F ||
			  source_space == GS_CS_709_EXTENDED;
	bool sdr_current =
	    current == GS_CS_SRGB || current == GS_CS_SRGB_16F || current == GS_CS_709_EXTENDED;

	*multiplier = 1.0f;
	// Only a change between GS_CS_709_SCRGB and the other spaces needs a factor. At a white level
	// of 300, an sRGB source on an scRGB target is multiplied by 300 / 80 = 3.75, and the opposite
	// direction by 80 / 300.
	if (current == GS_CS_709_SCRGB && sdr_source)
		*multiplier = sdr_white_level / 80.0f;
	else if (source_space == GS_CS_709_SCRGB && sdr_current)
		*multiplier = 80.0f / sdr_white_level;

	int variant = 0; /* 1 multiply, 2 tonemap, 3 both */
	bool current_sdr8 = current == GS_CS_SRGB || current == GS_CS_SRGB_16F;
	// Tone mapping applies when a source with extended range meets an sRGB target. An scRGB source
	// needs the multiplier as well there, hence variant 3; on a GS_CS_709_EXTENDED target it needs
	// the multiplier alone.
	if (source_space == GS_CS_709_EXTENDED)
		variant = current_sdr8 ? 2 : (current == GS_CS_709_SCRGB ? 1 : 0);
	else if (source_space == GS_CS_709_SCRGB)
		variant = current_sdr8 ? 3 : (current == GS_CS_709_EXTENDED ? 1 : 0);
	else if (sdr_source && current == GS_CS_709_SCRGB)
		variant = 1;
	return names[upscale ? 1 : 0][variant];
}

int sceneitem_scale_effect(enum zub_scale_type filter, const struct vec2 *output_scale,
			   bool *upscale)
{
	*upscale = false;
	// Relies on the order of the enum, with lanczos between bicubic and area. The result -1 tells
	// render_texture to stay with the default effect.
	if (filter < ZUB_SCALE_BICUBIC || filter > ZUB_SCALE_AREA ||
	    (near_one(output_scale->x) && near_one(output_scale->y)))
		return -1;
	// One axis below half is enough: 0.4 by 0.9 uses this effect whichever of the three filters
	// was chosen.
	if (output_scale->x < 0.5f || output_scale->y < 0.5f)
		return ZUB_EFFECT_BILINEAR_LOWRES;
	switch (filter) {
	case ZUB_SCALE_BICUBIC:
		return ZUB_EFFECT_BICUBIC;
	case ZUB_SCALE_LANCZOS:
		return ZUB_EFFECT_LANCZOS;
	case ZUB_SCALE_AREA:
		*upscale = output_scale->x >= 1.0f && output_scale->y >= 1.0f;
		// Upscaling needs both axes at 1 or more, so 1.5 by 0.8 uses the plain area technique.
		return ZUB_EFFECT_AREA;
	default:
		return ZUB_EFFECT_DEFAULT;
	}
}

static void render_texture(zub_sceneitem_t *item, enum gs_color_space current,
			   enum gs_color_space source_space)
{
	gs_texture_t *tex = gs_texrender_get_texture(item->item_render);
	if (!tex)
		return;

	struct zub_core_video *video = &zub->video;
	gs_effect_t *effect = video->default_effect;
	bool upscale = false;
	enum zub_scale_type filter = item->scale_filter;

	if (filter == ZUB_SCALE_POINT) {
		gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
		// Point filtering stays with the default effect and swaps the sampler for the next draw.
		gs_effect_set_next_sampler(image, video->point_sampler);
	} else {
		int code = sceneitem_scale_effect(filter, &item->output_scale, &upscale);
		if (code >= 0) {
			effect = zub_get_base_effect((enum zub_base_effect)code);
			/* A scale effect that failed to load leaves the default one in use. */
			if (!effect) {
				effect = video->default_effect;
				// Keeps the technique name in the plain row of the table, to go with the default
				// effect.
				upscale = false;
			}
		}
	}
	if (effect && effect != video->default_effect) {
		gs_eparam_t *dim = gs_effect_get_param_by_name(effect, "base_dimension");
		gs_eparam_t *dim_i = gs_effect_get_param_by_name(effect, "base_dimension_i");
		// The dimensions are those of the cropped texture, not of the source, because that is what
		// the effect samples. An effect may have either parameter, both or neither.
		if (dim || dim_i) {
			float w = (float)gs_texture_get_width(tex);
			float h = (float)gs_texture_get_height(tex);
			struct vec2 size, size_i;
			vec2_set(&size, w, h);
			vec2_set(&size_i, 1.0f / w, 1.0f / h);
			if (dim)
				gs_effect_set_vec2(dim, &size);
			if (dim_i)
				gs_effect_set_vec2(dim_i, &size_i);
		}
	}
	if (!effect)
		return;

	float multiplier;
	const char *tech = sceneitem_technique(upscale, source_space, current,
					       zub_get_video_sdr_white_level(), &multiplier);
	gs_eparam_t *mul = gs_effect_get_param_by_name(effect, "multiplier");
	if (mul)
		gs_effect_set_float(mul, multiplier);

	gs_blend_state_push();
	set_blend(item->blend_type);
	while (gs_effect_loop(effect, tech))
		zub_source_draw(tex, 0, 0, 0, 0, false);
	gs_blend_state_pop();
}

void sceneitem_render(zub_sceneitem_t *item)
{
	enum gs_color_space current = gs_get_color_space();
	// The target's space is offered as the only preference; the answer may still differ, and
	// render_texture then converts.
	enum gs_color_space space = zub_source_get_color_space(item->source, 1, &current);
	enum gs_color_format format = is_float_space(space) ? GS_RGBA16F : GS_RGBA;
	bool needs = needs_texture(item);

	// A texture is dropped when the options no longer call for it or when its format is wrong, as
	// when a source moves from sRGB to a float space; the next step then makes a new one.
	if (item->item_render && (!needs || gs_texrender_get_format(item->item_render) != format)) {
		gs_texrender_destroy(item->item_render);
		item->item_render = nullptr;
	}
	if (needs && !item->item_render)
		item->item_render = gs_texrender_create(format, GS_ZS_NONE);

	if (item->item_render) {
		uint32_t w = zub_source_get_width(item->source);
		uint32_t h = zub_source_get_height(item->source);
		// Leaves before any graphics state is changed, so there is nothing to restore.
		if (!w || !h)
			return;
		render_into_texture(item, space, w, h);
	}

	// Linear blending is switched off only for a textured item with the srgb_off method. The old
	// setting is put back at the end, so the next item is not affected.
	bool previous = gs_set_linear_srgb(
	    !(item->item_render && item->blend_method == ZUB_BLEND_METHOD_SRGB_OFF));
	gs_matrix_push();
	gs_matrix_mul(&item->draw_transform);
	if (item->item_render)
		render_texture(item, current, space);
	else
		render_content(item, whole_pixel_translation(&item->draw_transform));
	gs_matrix_pop();
	gs_set_linear_srgb(previous);
}
