// Drawing the finished main texture into the current render target (display callbacks),
// tone-mapped or scaled for the target's colour space.
#include "zub-internal.h"
#include "util/base.h"

// Hands out the finished main texture, or draws it as a sprite into whatever target is current.
// Nothing is returned or drawn until texture_rendered is set. Both public draw functions pass only
// blend factors to one internal routine, which picks the shader technique from the target's colour
// space and afterwards puts back the sRGB setting and blend state it changed.
gs_texture_t *zub_get_main_texture(void)
{
	if (!zub || !zub->video.texture_rendered)
		return nullptr;
	return zub->video.render_texture;
}

static void zub_render_main_texture_internal(enum gs_blend_type src_c, enum gs_blend_type dest_c,
					     enum gs_blend_type src_a, enum gs_blend_type dest_a)
{
	if (!zub)
		return;
	struct zub_core_video *video = &zub->video;
	if (!video->texture_rendered)
		return;

	const char *technique = "Draw";
	float multiplier = 1.0f;
	switch (gs_get_color_space()) {
	case GS_CS_SRGB:
	case GS_CS_SRGB_16F:
		if (video->render_space == GS_CS_709_EXTENDED)
			technique = "DrawTonemap";
		break;
	case GS_CS_709_SCRGB:
		technique = "DrawMultiply";
		// A white level of 300 gives 300 / 80 = 3.75.
		multiplier = zub_get_video_sdr_white_level() / 80.0f;
		break;
	default:
		break;
	}

	bool previous_srgb = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(true);

	gs_texture_t *tex = video->render_texture;
	gs_effect_t *effect = video->default_effect;
	gs_effect_set_texture_srgb(gs_effect_get_param_by_name(effect, "image"), tex);
	gs_effect_set_float(gs_effect_get_param_by_name(effect, "multiplier"), multiplier);

	gs_blend_state_push();
	gs_blend_function_separate(src_c, dest_c, src_a, dest_a);
	while (gs_effect_loop(effect, technique))
		gs_draw_sprite(tex, 0, 0, 0);
	gs_blend_state_pop();

	gs_enable_framebuffer_srgb(previous_srgb);
}

void zub_render_main_texture(void)
{
	zub_render_main_texture_internal(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA, GS_BLEND_ONE,
					 GS_BLEND_INVSRCALPHA);
}

// A zero destination factor for colour overwrites what the target held, while alpha still
// accumulates as in zub_render_main_texture.
void zub_render_main_texture_src_color_only(void)
{
	zub_render_main_texture_internal(GS_BLEND_ONE, GS_BLEND_ZERO, GS_BLEND_ONE,
					 GS_BLEND_INVSRCALPHA);
}
