// The fade transition: slot A blended into slot B in linear light, or one picture fading
// in or out when the other slot is empty.
#include "transition-common.h"

namespace
{

// Keeps the effect and its parameters, looked up once in fade_create so that drawing needs no
// search by name. There are no settings: fade_callback derives its blend from t and from which
// slots have a texture.
struct fade_info {
	zub_source_t *source;
	gs_effect_t *effect;
	gs_eparam_t *a_param;
	gs_eparam_t *b_param;
	gs_eparam_t *fade_param;
};

const char *fade_get_name(void *)
{
	return T_("FadeTransition");
}

void *fade_create(zub_data_t *, zub_source_t *source)
{
	// A missing effect ends creation with null before the record exists, so nothing has to be
	// freed.
	gs_effect_t *effect = transition_load_effect("fade_transition.effect", nullptr);
	if (!effect) {
		blog(LOG_ERROR, "Could not find fade_transition.effect");
		return nullptr;
	}
	auto *fade = static_cast<struct fade_info *>(bzalloc(sizeof(struct fade_info)));
	fade->source = source;
	fade->effect = effect;
	fade->a_param = gs_effect_get_param_by_name(effect, "tex_a");
	fade->b_param = gs_effect_get_param_by_name(effect, "tex_b");
	fade->fade_param = gs_effect_get_param_by_name(effect, "fade_val");
	return fade;
}

void fade_destroy(void *data)
{
	bfree(data);
}

void fade_callback(void *data, gs_texture_t *a, gs_texture_t *b, float t, uint32_t cx, uint32_t cy)
{
	auto *fade = static_cast<struct fade_info *>(data);
	// With both slots empty there is nothing to blend, and returning before the framebuffer mode
	// is changed leaves no state to restore.
	if (!a && !b)
		return;

	const bool previous = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(true);

	const char *tech;
	float value = t;
	// One picture alone goes through the first texture parameter whichever slot it came from, and
	// the value is then its own strength. At t = 0.25 a lone A is drawn with 0.75 and a lone B
	// with 0.25.
	if (!a || !b) {
		gs_effect_set_texture_srgb(fade->a_param, a ? a : b);
		tech = "FadeSingle";
		value = a ? 1.0f - t : t;
	} else if (gs_get_color_space() != GS_CS_SRGB) {
		gs_effect_set_texture_srgb(fade->a_param, a);
		gs_effect_set_texture_srgb(fade->b_param, b);
		tech = "FadeLinear";
	} else {
		gs_effect_set_texture(fade->a_param, a);
		gs_effect_set_texture(fade->b_param, b);
		tech = "Fade";
	}
	gs_effect_set_float(fade->fade_param, value);

	while (gs_effect_loop(fade->effect, tech))
		gs_draw_sprite(nullptr, 0, cx, cy);

	gs_enable_framebuffer_srgb(previous);
}

void fade_video_render(void *data, gs_effect_t *)
{
	auto *fade = static_cast<struct fade_info *>(data);
	const bool previous = gs_set_linear_srgb(true);
	// Null is passed as the last argument, and fade_callback is written to accept a null texture
	// for either slot.
	zub_transition_video_render2(fade->source, fade_callback, nullptr);
	gs_set_linear_srgb(previous);
}

bool fade_audio_render(void *data, uint64_t *ts_out, struct zub_source_audio_mix *audio,
		       uint32_t mixers, size_t channels, size_t sample_rate)
{
	return zub_transition_audio_render(static_cast<struct fade_info *>(data)->source, ts_out,
					   audio, mixers, channels, sample_rate, transition_mix_a,
					   transition_mix_b);
}

} // namespace

/* The first preferred space equal to the transition's, else the last preferred one. */
enum gs_color_space transition_pick_preferred(zub_source_t *source, size_t count,
					      const enum gs_color_space *preferred)
{
	const enum gs_color_space space = zub_transition_video_get_color_space(source);
	// An empty list has to return here, because count - 1 on an unsigned zero would wrap and index
	// far outside the array.
	if (!count)
		return space;
	for (size_t i = 0; i < count; i++) {
		if (preferred[i] == space)
			return space;
	}
	// With preferred spaces X and Y and a transition in Z, the loop finds no match and the answer
	// is Y, so the order of the list matters.
	return preferred[count - 1];
}

namespace
{
// Stands in a second unnamed namespace because transition_pick_preferred, which the fade to colour
// also calls, needs external linkage and so sits between the two.
enum gs_color_space fade_color_space(void *data, size_t count, const enum gs_color_space *preferred)
{
	return transition_pick_preferred(static_cast<struct fade_info *>(data)->source, count,
					 preferred);
}
} // namespace

struct zub_source_info fade_transition = [] {
	struct zub_source_info info = {};
	info.id = "fade_transition";
	info.type = ZUB_SOURCE_TYPE_TRANSITION;
	info.get_name = fade_get_name;
	info.create = fade_create;
	info.destroy = fade_destroy;
	info.video_render = fade_video_render;
	info.audio_render = fade_audio_render;
	info.video_get_color_space = fade_color_space;
	return info;
}();
