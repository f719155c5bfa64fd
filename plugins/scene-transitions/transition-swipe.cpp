// The swipe transition: one picture moves across the other along the chosen direction,
// eased in and out; "swipe_in" makes the new picture move in instead of the old one out.
#include "transition-common.h"

namespace
{

struct swipe_info {
	zub_source_t *source;
	gs_effect_t *effect;
	gs_eparam_t *a_param;
	gs_eparam_t *b_param;
	gs_eparam_t *swipe_param;
	struct vec2 dir;
	// Selects which picture moves. swipe_callback reads it three times per frame: for the
	// direction, the amount and the texture order.
	bool swipe_in;
};

const char *swipe_get_name(void *)
{
	return T_("SwipeTransition");
}

void swipe_update(void *data, zub_data_t *settings)
{
	auto *swipe = static_cast<struct swipe_info *>(data);
	transition_direction(zub_data_get_string(settings, "direction"), &swipe->dir);
	swipe->swipe_in = zub_data_get_bool(settings, "swipe_in");
}

// Fails with null before allocating anything if the effect cannot be loaded. Otherwise the
// settings are applied before returning, so the first frame already has a direction.
void *swipe_create(zub_data_t *settings, zub_source_t *source)
{
	gs_effect_t *effect = transition_load_effect("swipe_transition.effect", nullptr);
	if (!effect) {
		blog(LOG_ERROR, "Could not find swipe_transition.effect");
		return nullptr;
	}
	auto *swipe = static_cast<struct swipe_info *>(bzalloc(sizeof(struct swipe_info)));
	swipe->source = source;
	swipe->effect = effect;
	swipe->a_param = gs_effect_get_param_by_name(effect, "tex_a");
	swipe->b_param = gs_effect_get_param_by_name(effect, "tex_b");
	swipe->swipe_param = gs_effect_get_param_by_name(effect, "swipe_val");
	swipe_update(swipe, settings);
	return swipe;
}

void swipe_destroy(void *data)
{
	bfree(data);
}

// The shader moves tex_a over a resting tex_b, so a moving new picture is drawn as an old one
// leaving in reverse. With dir (-1, 0) and an eased progress of 0.25, the normal case gives
// (-0.25, 0), while swipe_in gives (1, 0) * 0.75 = (0.75, 0).
void swipe_callback(void *data, gs_texture_t *a, gs_texture_t *b, float t, uint32_t cx, uint32_t cy)
{
	auto *swipe = static_cast<struct swipe_info *>(data);
	const float e = transition_ease(t);
	struct vec2 dir = swipe->dir;
	float amount = e;
	if (swipe->swipe_in) {
		vec2_neg(&dir, &dir);
		// Counts down, so the new picture starts a full travel away and reaches offset 0 when e is
		// 1.
		amount = 1.0f - e;
	}
	struct vec2 value;
	vec2_mulf(&value, &dir, amount);

	const bool previous = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(true);
	// The swap belongs with the negated direction and the reversed amount above; changing one
	// without the others would move the wrong picture or move it the wrong way.
	gs_effect_set_texture_srgb(swipe->a_param, swipe->swipe_in ? b : a);
	gs_effect_set_texture_srgb(swipe->b_param, swipe->swipe_in ? a : b);
	gs_effect_set_vec2(swipe->swipe_param, &value);

	while (gs_effect_loop(swipe->effect, "Swipe"))
		gs_draw_sprite(nullptr, 0, cx, cy);

	// Puts back the state found before drawing, which other drawing depends on.
	gs_enable_framebuffer_srgb(previous);
}

void swipe_video_render(void *data, gs_effect_t *)
{
	zub_transition_video_render(static_cast<struct swipe_info *>(data)->source, swipe_callback);
}

// The eased mix functions follow the same easing as the picture in swipe_callback.
bool swipe_audio_render(void *data, uint64_t *ts_out, struct zub_source_audio_mix *audio,
			uint32_t mixers, size_t channels, size_t sample_rate)
{
	return zub_transition_audio_render(static_cast<struct swipe_info *>(data)->source, ts_out,
					   audio, mixers, channels, sample_rate,
					   transition_eased_mix_a, transition_eased_mix_b);
}

enum gs_color_space swipe_color_space(void *data, size_t, const enum gs_color_space *)
{
	return zub_transition_video_get_color_space(static_cast<struct swipe_info *>(data)->source);
}

zub_properties_t *swipe_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	transition_add_direction_list(props);
	// The key must match the one read in swipe_update.
	zub_properties_add_bool(props, "swipe_in", T_("SwipeIn"));
	return props;
}

} // namespace

// Filled once by the lambda during static initialisation. Callbacks not named here stay null.
struct zub_source_info swipe_transition = [] {
	struct zub_source_info info = {};
	info.id = "swipe_transition";
	info.type = ZUB_SOURCE_TYPE_TRANSITION;
	info.get_name = swipe_get_name;
	info.create = swipe_create;
	info.destroy = swipe_destroy;
	info.get_properties = swipe_properties;
	info.update = swipe_update;
	info.video_render = swipe_video_render;
	info.audio_render = swipe_audio_render;
	info.video_get_color_space = swipe_color_space;
	return info;
}();
