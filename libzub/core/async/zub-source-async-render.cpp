// Drawing the uploaded async picture: the technique for its colour space against the
// target's, premultiplied drawing of non-linear alpha, rotation and flip.
#include "zub-source-internal.h"

/* The colour space of the async textures. */
enum gs_color_space zub_async_frame_space(zub_source_t *source)
{
	struct zub_source_async *a = &source->async_video;
	// Only I010 and P010 map to the half-float format; everything else is plain sRGB.
	if (zub_async_texture_format(a->format) != GS_RGBA16F)
		return GS_CS_SRGB;
	// Any transfer other than sRGB counts as extended range, matching the PQ fallback of
	// zub_async_convert_kind.
	return a->trc == ZUB_TRC_SRGB ? GS_CS_SRGB_16F : GS_CS_709_EXTENDED;
}

struct draw_choice {
	const char *tech;
	float multiplier;
};

static struct draw_choice choose_draw(enum gs_color_space frame_space, enum gs_color_space current,
				      bool nonlinear_alpha)
{
	// In scRGB 1.0 stands for 80 nits, so an SDR white of 300 nits gives a factor of 3.75.
	const float to_scrgb = zub_get_video_sdr_white_level() / 80.0f;

	switch (frame_space) {
	case GS_CS_SRGB:
		if (current == GS_CS_709_SCRGB)
			return {nonlinear_alpha ? "DrawNonlinearAlphaMultiply" : "DrawMultiply",
				to_scrgb};
		return {nonlinear_alpha ? "DrawNonlinearAlpha" : "Draw", 1.0f};
	case GS_CS_SRGB_16F:
		if (current == GS_CS_709_SCRGB)
			return {"DrawMultiply", to_scrgb};
		return {"Draw", 1.0f};
	case GS_CS_709_EXTENDED:
		if (current == GS_CS_709_SCRGB)
			return {"DrawMultiply", to_scrgb};
		if (current == GS_CS_709_EXTENDED)
			return {"Draw", 1.0f};
		// The target cannot hold values above SDR white, so they are tone mapped instead of
		// clipped.
		return {"DrawTonemap", 1.0f};
	case GS_CS_709_SCRGB:
		break;
	}
	return {"Draw", 1.0f};
}

void zub_source_async_render(zub_source_t *source)
{
	struct zub_source_async *a = &source->async_video;
	gs_effect_t *effect = zub ? zub->video.default_effect : nullptr;
	if (!a->textures[0] || !source->async_active || !effect)
		return;

	const bool linear = gs_get_linear_srgb();
	const enum gs_color_space frame_space = zub_async_frame_space(source);
	// Applies only when 8-bit sRGB is blended in linear light and the source has not declared its
	// alpha linear.
	const bool nonlinear_alpha = frame_space == GS_CS_SRGB && linear && !a->linear_alpha;
	const struct draw_choice choice =
	    choose_draw(frame_space, gs_get_color_space(), nonlinear_alpha);

	gs_technique_t *tech = gs_effect_get_technique(effect, choice.tech);
	if (!tech)
		return;
	gs_effect_set_float(gs_effect_get_param_by_name(effect, "multiplier"), choice.multiplier);
	gs_technique_begin(tech);
	gs_technique_begin_pass(tech, 0);

	const int32_t rotation = source->async_rotation;
	// Rotation turns about the origin, so the picture is shifted back into positive coordinates
	// first. At 90 degrees a 1920x1080 picture moves down by 1920 and then covers 1080x1920.
	// Angles not listed turn without a shift.
	if (rotation) {
		float x = 0.0f, y = 0.0f;
		if (rotation == 90)
			y = (float)source->async_width;
		else if (rotation == 180)
			x = (float)source->async_width, y = (float)source->async_height;
		else if (rotation == 270 || rotation == -90)
			x = (float)source->async_height;
		gs_matrix_push();
		gs_matrix_translate3f(x, y, 0.0f);
		gs_matrix_rotaa4f(0.0f, 0.0f, -1.0f, (float)rotation * 0.017453292f);
	}

	if (nonlinear_alpha) {
		gs_blend_state_push();
		// The technique has already multiplied colour by alpha, so the source factor is one;
		// multiplying again would darken translucent areas.
		gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	}

	// After a GPU conversion textures[0] holds only the first plane; the finished RGB picture is
	// in the texrender.
	gs_texture_t *texture = a->gpu_conversion && a->texrender
				    ? gs_texrender_get_texture(a->texrender)
				    : a->textures[0];
	if (texture) {
		// Saved and restored, so later draws keep the caller's framebuffer setting.
		const bool previous = gs_framebuffer_srgb_enabled();
		gs_enable_framebuffer_srgb(linear);
		gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
		if (linear)
			gs_effect_set_texture_srgb(image, texture);
		else
			gs_effect_set_texture(image, texture);
		// Zero width and height draw the sprite at the texture's own size.
		gs_draw_sprite(texture, a->flip ? GS_FLIP_V : 0, 0, 0);
		gs_enable_framebuffer_srgb(previous);
	}

	if (nonlinear_alpha)
		gs_blend_state_pop();
	if (rotation)
		gs_matrix_pop();
	gs_technique_end_pass(tech);
	gs_technique_end(tech);
}
