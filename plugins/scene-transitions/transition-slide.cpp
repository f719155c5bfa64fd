// The slide transition: the old picture leaves and the new one enters along the chosen
// direction, eased in and out.
#include "transition-common.h"

namespace
{

struct slide_info {
	zub_source_t *source;
	gs_effect_t *effect;
	gs_eparam_t *a_param;
	gs_eparam_t *b_param;
	gs_eparam_t *a_dir_param;
	gs_eparam_t *b_dir_param;
	// Full travel of the pictures as a vector, set from the "direction" setting by slide_update
	// and scaled by the progress in slide_callback.
	struct vec2 dir;
};

const char *slide_get_name(void *)
{
	return T_("SlideTransition");
}

void slide_update(void *data, zub_data_t *settings)
{
	auto *slide = static_cast<struct slide_info *>(data);
	transition_direction(zub_data_get_string(settings, "direction"), &slide->dir);
}

// Returns null when the effect cannot be loaded; this happens before the allocation, so there is
// nothing to free on that path.
void *slide_create(zub_data_t *settings, zub_source_t *source)
{
	gs_effect_t *effect = transition_load_effect("slide_transition.effect", nullptr);
	if (!effect) {
		blog(LOG_ERROR, "Could not find slide_transition.effect");
		return nullptr;
	}
	auto *slide = static_cast<struct slide_info *>(bzalloc(sizeof(struct slide_info)));
	slide->source = source;
	slide->effect = effect;
	slide->a_param = gs_effect_get_param_by_name(effect, "tex_a");
	slide->b_param = gs_effect_get_param_by_name(effect, "tex_b");
	slide->a_dir_param = gs_effect_get_param_by_name(effect, "tex_a_dir");
	slide->b_dir_param = gs_effect_get_param_by_name(effect, "tex_b_dir");
	// Fills dir from the settings at once, since the zeroed struct would otherwise give a first
	// frame with no movement.
	slide_update(slide, settings);
	return slide;
}

void slide_destroy(void *data)
{
	bfree(data);
}

// Splits the travel between the two pictures. With dir (-1, 0) and an eased progress of 0.25,
// a_dir is (-0.25, 0) and b_dir is (-0.75, 0). The two add up to dir at each step, so what one
// picture has travelled and what the other has left make one full travel.
void slide_callback(void *data, gs_texture_t *a, gs_texture_t *b, float t, uint32_t cx, uint32_t cy)
{
	auto *slide = static_cast<struct slide_info *>(data);
	const float e = transition_ease(t);
	struct vec2 a_dir, b_dir;
	vec2_mulf(&a_dir, &slide->dir, e);
	vec2_mulf(&b_dir, &slide->dir, 1.0f - e);

	// The previous sRGB state is restored after drawing, so that later drawing is not affected by
	// this transition.
	const bool previous = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(true);
	gs_effect_set_texture_srgb(slide->a_param, a);
	gs_effect_set_texture_srgb(slide->b_param, b);
	gs_effect_set_vec2(slide->a_dir_param, &a_dir);
	gs_effect_set_vec2(slide->b_dir_param, &b_dir);

	while (gs_effect_loop(slide->effect, "Slide"))
		gs_draw_sprite(nullptr, 0, cx, cy);

	gs_enable_framebuffer_srgb(previous);
}

void slide_video_render(void *data, gs_effect_t *)
{
	zub_transition_video_render(static_cast<struct slide_info *>(data)->source, slide_callback);
}

// Uses the eased mix functions because slide_callback eases the picture as well; plain ones would
// let the sound run ahead of or behind the movement.
bool slide_audio_render(void *data, uint64_t *ts_out, struct zub_source_audio_mix *audio,
			uint32_t mixers, size_t channels, size_t sample_rate)
{
	return zub_transition_audio_render(static_cast<struct slide_info *>(data)->source, ts_out,
					   audio, mixers, channels, sample_rate,
					   transition_eased_mix_a, transition_eased_mix_b);
}

enum gs_color_space slide_color_space(void *data, size_t, const enum gs_color_space *)
{
	return zub_transition_video_get_color_space(static_cast<struct slide_info *>(data)->source);
}

// The direction list comes from the shared helper and has to store its choice under "direction",
// the key slide_update reads.
zub_properties_t *slide_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	transition_add_direction_list(props);
	return props;
}

} // namespace

// Built once by the lambda during static initialisation; entries left out remain null.
struct zub_source_info slide_transition = [] {
	struct zub_source_info info = {};
	info.id = "slide_transition";
	info.type = ZUB_SOURCE_TYPE_TRANSITION;
	info.get_name = slide_get_name;
	info.create = slide_create;
	info.destroy = slide_destroy;
	info.get_properties = slide_properties;
	info.update = slide_update;
	info.video_render = slide_video_render;
	info.audio_render = slide_audio_render;
	info.video_get_color_space = slide_color_space;
	return info;
}();
