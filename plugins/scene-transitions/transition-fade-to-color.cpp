// The fade-to-colour transition: an opaque colour rises over slot A up to the switch
// point, then uncovers slot B.
#include "transition-common.h"
#include "graphics/vec4.h"

#include <math.h>

namespace
{

// Carries the settings from ftc_update to the picture and sound callbacks. The colour is kept both
// as sRGB values and in linear form because ftc_callback chooses between them per draw.
// switch_point is a fraction of the transition, and rise and reveal turn it into the cover that
// both the picture and the audio weights use.
struct fade_to_color_info {
	zub_source_t *source;
	gs_effect_t *effect;
	gs_eparam_t *tex_param;
	gs_eparam_t *swp_param;
	gs_eparam_t *color_param;
	struct vec4 color;
	struct vec4 color_linear;
	float switch_point;
};

const char *ftc_get_name(void *)
{
	return T_("FadeToColorTransition");
}

float srgb_to_linear(float c)
{
	// The sRGB curve: linear near black, a power above it. For example 0.5 becomes about 0.214.
	return c <= 0.04045f ? c / 12.92f : powf((c + 0.055f) / 1.055f, 2.4f);
}

/* smoothstep(x) = x^2 (3 - 2x) of x clamped to 0..1. */
float smoothstep01(float x)
{
	x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
	return x * x * (3.0f - 2.0f * x);
}

/* How much of the colour covers slot A at t (the colour is full at the switch point). */
float rise(float t, float s)
{
	// With s = 0.5 and t = 0.25 the ratio is 0.5 and the result 0.5. A switch point of 0 has no
	// rising part, so the colour counts as full and the division by zero is avoided.
	return s > 0.0f ? smoothstep01(t / s) : 1.0f;
}

/* How much of slot B is uncovered at t (nothing at the switch point, all at the end). */
float reveal(float t, float s)
{
	// With s = 0.5 and t = 0.75 half of slot B is uncovered. At s = 1 there is no time left to
	// uncover it, so it stays hidden until t reaches 1.
	return s < 1.0f ? smoothstep01((t - s) / (1.0f - s)) : (t >= 1.0f ? 1.0f : 0.0f);
}

void ftc_update(void *data, zub_data_t *settings)
{
	auto *ftc = static_cast<struct fade_to_color_info *>(data);
	const uint32_t color = (uint32_t)zub_data_get_int(settings, "color");
	// The lowest byte is the first component, so 0xFF0000FF gives (1, 0, 0, 1). The stored top
	// byte is ignored and alpha is set to 1, which keeps the colour opaque.
	vec4_set(&ftc->color, (float)(color & 0xFF) / 255.0f, (float)((color >> 8) & 0xFF) / 255.0f,
		 (float)((color >> 16) & 0xFF) / 255.0f, 1.0f);
	vec4_set(&ftc->color_linear, srgb_to_linear(ftc->color.x), srgb_to_linear(ftc->color.y),
		 srgb_to_linear(ftc->color.z), 1.0f);
	// The setting is a percentage: 50 becomes 0.5.
	ftc->switch_point = (float)zub_data_get_int(settings, "switch_point") / 100.0f;
}

void *ftc_create(zub_data_t *settings, zub_source_t *source)
{
	// Loaded before the record is allocated, so the failure path has nothing to free.
	gs_effect_t *effect = transition_load_effect("fade_to_color_transition.effect", nullptr);
	if (!effect) {
		blog(LOG_ERROR, "Could not find fade_to_color_transition.effect");
		return nullptr;
	}
	auto *ftc =
	    static_cast<struct fade_to_color_info *>(bzalloc(sizeof(struct fade_to_color_info)));
	ftc->source = source;
	ftc->effect = effect;
	ftc->tex_param = gs_effect_get_param_by_name(effect, "tex");
	ftc->swp_param = gs_effect_get_param_by_name(effect, "swp");
	ftc->color_param = gs_effect_get_param_by_name(effect, "color");
	/* The record is not yet the source's data, so the settings are applied here. */
	ftc_update(ftc, settings);
	return ftc;
}

void ftc_destroy(void *data)
{
	bfree(data);
}

void ftc_callback(void *data, gs_texture_t *a, gs_texture_t *b, float t, uint32_t cx, uint32_t cy)
{
	auto *ftc = static_cast<struct fade_to_color_info *>(data);
	const float s = ftc->switch_point;
	gs_texture_t *tex;
	float swp;
	// Just one slot is drawn at a time. The change from A to B happens where the colour covers the
	// picture fully: swp nears 1 from below and is 1 - 0 = 1 at t = s, so the swap itself is not
	// seen.
	if (t < s) {
		tex = a;
		swp = rise(t, s);
	} else {
		tex = b;
		swp = 1.0f - reveal(t, s);
	}

	const bool previous = gs_framebuffer_srgb_enabled();
	// Texture, colour and framebuffer mode have to agree. Outside plain sRGB output the texture is
	// read as linear and paired with the linear colour; otherwise both stay in their encoded form
	// and the framebuffer conversion is off.
	if (gs_get_color_space() != GS_CS_SRGB) {
		gs_enable_framebuffer_srgb(true);
		gs_effect_set_texture_srgb(ftc->tex_param, tex);
		gs_effect_set_vec4(ftc->color_param, &ftc->color_linear);
	} else {
		gs_enable_framebuffer_srgb(false);
		gs_effect_set_texture(ftc->tex_param, tex);
		gs_effect_set_vec4(ftc->color_param, &ftc->color);
	}
	gs_effect_set_float(ftc->swp_param, swp);

	while (gs_effect_loop(ftc->effect, "FadeToColor"))
		gs_draw_sprite(nullptr, 0, cx, cy);

	// The mode belongs to the caller's drawing state, so it is put back, as ftc_video_render does
	// with its own flag.
	gs_enable_framebuffer_srgb(previous);
}

void ftc_video_render(void *data, gs_effect_t *)
{
	auto *ftc = static_cast<struct fade_to_color_info *>(data);
	const bool previous = gs_set_linear_srgb(true);
	zub_transition_video_render(ftc->source, ftc_callback);
	gs_set_linear_srgb(previous);
}

float ftc_mix_a(void *data, float t)
{
	auto *ftc = static_cast<struct fade_to_color_info *>(data);
	// Two falling factors: at t = 0.25 with a switch point of 0.5 the weight is (1 - 0.5) * 0.75 =
	// 0.375. It reaches 0 at the switch point and stays there.
	return (1.0f - rise(t, ftc->switch_point)) * (1.0f - t);
}

float ftc_mix_b(void *data, float t)
{
	auto *ftc = static_cast<struct fade_to_color_info *>(data);
	// The mirror of ftc_mix_a: 0 up to the switch point, 0.375 at t = 0.75 with a point of 0.5,
	// and 1 at the end. Both weights are 0 at the switch point, so the sound dips to silence along
	// with the full colour.
	return reveal(t, ftc->switch_point) * t;
}

bool ftc_audio_render(void *data, uint64_t *ts_out, struct zub_source_audio_mix *audio,
		      uint32_t mixers, size_t channels, size_t sample_rate)
{
	return zub_transition_audio_render(static_cast<struct fade_to_color_info *>(data)->source,
					   ts_out, audio, mixers, channels, sample_rate, ftc_mix_a,
					   ftc_mix_b);
}

enum gs_color_space ftc_color_space(void *data, size_t count, const enum gs_color_space *preferred)
{
	return transition_pick_preferred(static_cast<struct fade_to_color_info *>(data)->source,
					 count, preferred);
}

void ftc_defaults(zub_data_t *settings)
{
	// Opaque black, in the byte order ftc_update unpacks.
	zub_data_set_default_int(settings, "color", 0xFF000000);
	zub_data_set_default_int(settings, "switch_point", 50);
}

zub_properties_t *ftc_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_color(props, "color", T_("Color"));
	zub_property_t *p =
	    zub_properties_add_int_slider(props, "switch_point", T_("SwitchPoint"), 0, 100, 1);
	zub_property_int_set_suffix(p, "%");
	return props;
}

} // namespace

struct zub_source_info fade_to_color_transition = [] {
	struct zub_source_info info = {};
	info.id = "fade_to_color_transition";
	info.type = ZUB_SOURCE_TYPE_TRANSITION;
	info.get_name = ftc_get_name;
	info.create = ftc_create;
	info.destroy = ftc_destroy;
	info.get_defaults = ftc_defaults;
	info.get_properties = ftc_properties;
	info.update = ftc_update;
	info.video_render = ftc_video_render;
	info.audio_render = ftc_audio_render;
	info.video_get_color_space = ftc_color_space;
	return info;
}();
