// The luma wipe transition: a grey picture decides, pixel by pixel, when slot B replaces
// slot A; the picture is one of the module's listed wipes.
#include "luma-wipe.h"

namespace
{

const char *luma_get_name(void *)
{
	return T_("LumaWipeTransition");
}

// Applies the settings, both from luma_create and through info.update. The setting "linear-h.png"
// becomes "luma_wipes/linear-h.png" and is looked up among the module's files; an empty name
// leaves path null.
void luma_update(void *data, zub_data_t *settings)
{
	auto *lwipe = static_cast<struct luma_wipe_info *>(data);
	lwipe->invert = zub_data_get_bool(settings, "luma_invert");
	lwipe->softness = (float)zub_data_get_double(settings, "luma_softness");

	const char *name = zub_data_get_string(settings, "luma_image");
	char *path = nullptr;
	if (name && *name) {
		/* Only a picture the module lists may be opened: a name reaching elsewhere
		 * through a separator or ".." is refused. */
		if (!luma_wipe_listed(lwipe->wipes, name)) {
			blog(LOG_WARNING, "Luma wipe image '%s' is not one of the listed wipes",
			     name);
			// Leaving here keeps the picture loaded earlier, although the new invert and softness
			// values are already in force.
			return;
		}
		struct dstr file = {};
		dstr_printf(&file, "luma_wipes/%s", name);
		path = zub_find_module_file(zub_current_module(), file.array);
		dstr_free(&file);
	}

	// Textures are released and created inside the graphics context, while the picture file is
	// read between the two sections, so the context is not held during disk work.
	zub_enter_graphics();
	gs_image_file_free(&lwipe->luma_image);
	zub_leave_graphics();

	gs_image_file_init(&lwipe->luma_image, path);
	zub_enter_graphics();
	gs_image_file_init_texture(&lwipe->luma_image);
	zub_leave_graphics();
	bfree(path);
}

// Returns null when the list file is not found. The caller owns the result; luma_create stores it
// and luma_destroy releases it.
zub_data_t *load_wipe_list()
{
	char *path = zub_find_module_file(zub_current_module(), "luma_wipes/wipes.json");
	zub_data_t *wipes = path ? zub_data_create_from_json_file(path) : nullptr;
	bfree(path);
	return wipes;
}

void *luma_create(zub_data_t *settings, zub_source_t *source)
{
	gs_effect_t *effect = transition_load_effect("luma_wipe_transition.effect", nullptr);
	if (!effect) {
		blog(LOG_ERROR, "Could not open luma_wipe_transition.effect");
		return nullptr;
	}
	// The zeroed memory matters: luma_update frees luma_image before loading a new one, so on the
	// first call it must find an empty image and not random pointers.
	auto *lwipe = static_cast<struct luma_wipe_info *>(bzalloc(sizeof(struct luma_wipe_info)));
	lwipe->source = source;
	lwipe->effect = effect;
	lwipe->a_param = gs_effect_get_param_by_name(effect, "a_tex");
	lwipe->b_param = gs_effect_get_param_by_name(effect, "b_tex");
	lwipe->l_param = gs_effect_get_param_by_name(effect, "l_tex");
	lwipe->progress_param = gs_effect_get_param_by_name(effect, "progress");
	lwipe->invert_param = gs_effect_get_param_by_name(effect, "invert");
	lwipe->softness_param = gs_effect_get_param_by_name(effect, "softness");
	// The list has to be in place before luma_update runs, because the configured name is checked
	// against it.
	lwipe->wipes = load_wipe_list();
	luma_update(lwipe, settings);
	return lwipe;
}

void luma_destroy(void *data)
{
	auto *lwipe = static_cast<struct luma_wipe_info *>(data);
	zub_enter_graphics();
	gs_image_file_free(&lwipe->luma_image);
	zub_leave_graphics();
	zub_data_release(lwipe->wipes);
	bfree(lwipe);
}

// Draws one frame for progress t. t reaches the shader without easing, and luma_audio_render uses
// the plain mix functions too, so sound and picture advance at the same rate.
void luma_callback(void *data, gs_texture_t *a, gs_texture_t *b, float t, uint32_t cx, uint32_t cy)
{
	auto *lwipe = static_cast<struct luma_wipe_info *>(data);

	// The sRGB switch is graphics state shared with other drawing, so the old value is saved here
	// and put back after the last pass.
	const bool previous = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(true);
	gs_effect_set_texture_srgb(lwipe->a_param, a);
	gs_effect_set_texture_srgb(lwipe->b_param, b);
	// The grey picture is bound without sRGB conversion because its values serve as thresholds for
	// the wipe and not as colours to blend.
	gs_effect_set_texture(lwipe->l_param, lwipe->luma_image.texture);
	gs_effect_set_float(lwipe->progress_param, t);
	gs_effect_set_bool(lwipe->invert_param, lwipe->invert);
	gs_effect_set_float(lwipe->softness_param, lwipe->softness);

	while (gs_effect_loop(lwipe->effect, "LumaWipe"))
		gs_draw_sprite(nullptr, 0, cx, cy);

	gs_enable_framebuffer_srgb(previous);
}

void luma_video_render(void *data, gs_effect_t *)
{
	zub_transition_video_render(static_cast<struct luma_wipe_info *>(data)->source,
				    luma_callback);
}

bool luma_audio_render(void *data, uint64_t *ts_out, struct zub_source_audio_mix *audio,
		       uint32_t mixers, size_t channels, size_t sample_rate)
{
	return zub_transition_audio_render(static_cast<struct luma_wipe_info *>(data)->source,
					   ts_out, audio, mixers, channels, sample_rate,
					   transition_mix_a, transition_mix_b);
}

enum gs_color_space luma_color_space(void *data, size_t, const enum gs_color_space *)
{
	return zub_transition_video_get_color_space(
	    static_cast<struct luma_wipe_info *>(data)->source);
}

void luma_defaults(zub_data_t *settings)
{
	zub_data_set_default_string(settings, "luma_image", "linear-h.png");
	zub_data_set_default_double(settings, "luma_softness", 0.03);
	zub_data_set_default_bool(settings, "luma_invert", false);
}

zub_properties_t *luma_properties(void *data)
{
	auto *lwipe = static_cast<struct luma_wipe_info *>(data);
	zub_properties_t *props = zub_properties_create();
	zub_property_t *list =
	    zub_properties_add_list(props, "luma_image", T_("LumaWipe.Image"), ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_STRING);
	// Without an instance or a loaded list the combo box is still created, only with no entries.
	if (lwipe && lwipe->wipes) {
		// The item's name is the translation key shown to the user; its string is the file name
		// that gets stored as "luma_image" and later checked in luma_update.
		for (zub_data_item_t *item = zub_data_first(lwipe->wipes); item;
		     zub_data_item_next(&item))
			zub_property_list_add_string(list, T_(zub_data_item_get_name(item)),
						     zub_data_item_get_string(item));
	}
	zub_properties_add_float_slider(props, "luma_softness", T_("LumaWipe.Softness"), 0.0, 1.0,
					0.05);
	zub_properties_add_bool(props, "luma_invert", T_("LumaWipe.Invert"));
	return props;
}

} // namespace

// The lambda fills the table during static initialisation. Callbacks that are not assigned stay
// null from the empty initialiser.
struct zub_source_info luma_wipe_transition = [] {
	struct zub_source_info info = {};
	info.id = "wipe_transition";
	info.type = ZUB_SOURCE_TYPE_TRANSITION;
	info.get_name = luma_get_name;
	info.create = luma_create;
	info.destroy = luma_destroy;
	info.get_defaults = luma_defaults;
	info.get_properties = luma_properties;
	info.update = luma_update;
	info.video_render = luma_video_render;
	info.audio_render = luma_audio_render;
	info.video_get_color_space = luma_color_space;
	return info;
}();
