// Effect runtime: parameter values, techniques and passes, and the upload rule.
#include "effect-internal.h"
#include "graphics-internal.h"

namespace {

// Keeps the values of effect parameters and moves them into shaders while techniques and passes
// run. Setters store bytes in a parameter and mark it changed; beginning a pass loads its shaders
// and uploads the linked values, and gs_effect_update_params sends just the changed ones during
// the pass. Calls nest as technique begin, pass begin, pass end, technique end, and gs_effect_loop
// runs that sequence for the caller. Ending a technique empties the current values, so they must
// be set again for the next use. Name lookups skip unnamed entries and answer null for a null
// name.
template <typename List> auto find_named(const List &list, const char *name) -> decltype(list.array)
{
	if (!name)
		return nullptr;
	for (size_t i = 0; i < list.num; i++) {
		if (list.array[i].name && strcmp(list.array[i].name, name) == 0)
			return &list.array[i];
	}
	return nullptr;
}

// Annotations are parameters too and are freed by recursion. next_sampler is a borrowed pointer
// and is not released.
void param_free(struct gs_effect_param *param)
{
	bfree(param->name);
	da_free(param->cur_val);
	da_free(param->default_val);
	for (size_t i = 0; i < param->annotations.num; i++)
		param_free(&param->annotations.array[i]);
	da_free(param->annotations);
}

// The link lists only refer to parameters of the effect and of the shaders, so their arrays are
// freed without touching the entries.
void pass_free(struct gs_effect_pass *pass)
{
	bfree(pass->name);
	da_free(pass->vertshader_params);
	da_free(pass->pixelshader_params);
	gs_shader_destroy(pass->vertshader);
	gs_shader_destroy(pass->pixelshader);
}

void upload_list(pass_param_list &links, bool changed_only)
{
	for (size_t i = 0; i < links.num; i++) {
		struct pass_shaderparam *link = &links.array[i];
		struct gs_effect_param *param = link->eparam;

		// The sampler is handed over before the changed test, because setting one does not mark
		// the parameter as changed.
		if (param->next_sampler)
			gs_shader_set_next_sampler(link->sparam, param->next_sampler);
		if (changed_only && !param->changed)
			continue;
		// With no value set, the default is copied into cur_val and uploaded; from then until the
		// technique ends, gs_effect_get_val returns it as well. With no default either, nothing is
		// sent for this parameter.
		if (!param->cur_val.num) {
			if (!param->default_val.num)
				continue;
			da_copy(param->cur_val, param->default_val);
		}
		gs_shader_set_val(link->sparam, param->cur_val.array, param->cur_val.num);
	}
}

void clear_changed(pass_param_list &links)
{
	for (size_t i = 0; i < links.num; i++)
		links.array[i].eparam->changed = false;
}

// The flags are cleared after both lists are done. A parameter used by both stages has one flag,
// and clearing it after the vertex list would keep a changed value from the pixel shader.
void upload_pass(struct gs_effect_pass *pass, bool changed_only)
{
	upload_list(pass->vertshader_params, changed_only);
	upload_list(pass->pixelshader_params, changed_only);
	clear_changed(pass->vertshader_params);
	clear_changed(pass->pixelshader_params);
}

// Uploads regardless of the changed flags: a value sent in pass 0 has its flag cleared there, yet
// the shaders of pass 1 still need it.
void begin_pass(gs_technique_t *tech, struct gs_effect_pass *pass)
{
	tech->effect->cur_pass = pass;
	gs_load_vertexshader(pass->vertshader);
	gs_load_pixelshader(pass->pixelshader);
	upload_pass(pass, false);
}

// Sets texture parameters to null so that the pass's shaders do not keep referring to textures
// after it ends.
void unbind_textures(pass_param_list &links)
{
	for (size_t i = 0; i < links.num; i++) {
		struct gs_shader_param_info info;
		gs_shader_get_param_info(links.array[i].sparam, &info);
		if (info.type == GS_SHADER_PARAM_TEXTURE)
			gs_shader_set_texture(links.array[i].sparam, nullptr);
	}
}

// The one rule of every setter: store only a different value, and mark it changed.
void set_value(struct gs_effect_param *param, const void *data, size_t size)
{
	if (!param) {
		blog(LOG_ERROR, "effect_setval_inline: invalid param");
		return;
	}
	if (!data) {
		blog(LOG_ERROR, "effect_setval_inline: invalid data");
		return;
	}

	// Sizes are compared first, so memcmp runs only on equal lengths. A value emptied at technique
	// end has size 0, so the next set of, say, a 4-byte float counts as different even if the
	// number is the same as before.
	if (size != param->cur_val.num) {
		da_resize(param->cur_val, size);
	} else if (memcmp(param->cur_val.array, data, size) == 0) {
		return;
	}
	if (size)
		memcpy(param->cur_val.array, data, size);
	param->changed = true;
}

// Returns a new bmem allocation that the caller must release with bfree, or null for an empty
// value.
void *copy_value(const uint8_t *data, size_t size)
{
	return size ? bmemdup(data, size) : nullptr;
}

} // namespace

// Works from the inside out: the contents of each parameter, technique and pass go before the
// arrays that hold them. It ignores the cached flag and does not unlink the effect from a list.
void effect_free(gs_effect_t *effect)
{
	for (size_t i = 0; i < effect->params.num; i++)
		param_free(&effect->params.array[i]);
	for (size_t i = 0; i < effect->techniques.num; i++) {
		struct gs_effect_technique *tech = &effect->techniques.array[i];
		for (size_t j = 0; j < tech->passes.num; j++)
			pass_free(&tech->passes.array[j]);
		da_free(tech->passes);
		bfree(tech->name);
	}
	da_free(effect->params);
	da_free(effect->techniques);
	bfree(effect->effect_path);
	bfree(effect);
}

// Hooks the graphics context uses to free its cache list at gs_destroy.
gs_effect_t *effect_cache_next(const gs_effect_t *effect)
{
	return effect->next;
}

// Frees whatever the cached flag says; gs_effect_destroy would leave a cached effect alive.
void effect_destroy_final(gs_effect_t *effect)
{
	effect_free(effect);
}

// A cached effect outlives this call, so other holders of the same pointer can go on using it.
void gs_effect_destroy(gs_effect_t *effect)
{
	if (effect && !effect->cached)
		effect_free(effect);
}

gs_technique_t *gs_effect_get_technique(const gs_effect_t *effect, const char *name)
{
	return effect ? find_named(effect->techniques, name) : nullptr;
}

gs_technique_t *gs_effect_get_current_technique(const gs_effect_t *effect)
{
	return effect ? effect->cur_technique : nullptr;
}

// Returns the number of passes to run, with 0 for null so that a caller's pass loop does nothing.
// No shader is loaded until a pass begins.
size_t gs_technique_begin(gs_technique_t *tech)
{
	if (!tech)
		return 0;
	tech->effect->cur_technique = tech;
	if (thread_graphics)
		thread_graphics->cur_effect = tech->effect;
	return tech->passes.num;
}

bool gs_technique_begin_pass(gs_technique_t *tech, size_t idx)
{
	if (!tech || idx >= tech->passes.num)
		return false;
	begin_pass(tech, &tech->passes.array[idx]);
	return true;
}

bool gs_technique_begin_pass_by_name(gs_technique_t *tech, const char *name)
{
	if (!tech)
		return false;
	struct gs_effect_pass *pass = find_named(tech->passes, name);
	if (!pass)
		return false;
	begin_pass(tech, pass);
	return true;
}

void gs_technique_end_pass(gs_technique_t *tech)
{
	if (!tech)
		return;
	// The pass comes from the effect, not from an index, so a second call without a new begin
	// finds null and does nothing.
	struct gs_effect_pass *pass = tech->effect->cur_pass;
	if (!pass)
		return;
	unbind_textures(pass->vertshader_params);
	unbind_textures(pass->pixelshader_params);
	tech->effect->cur_pass = nullptr;
}

void gs_technique_end(gs_technique_t *tech)
{
	if (!tech)
		return;
	gs_effect_t *effect = tech->effect;

	gs_load_vertexshader(nullptr);
	gs_load_pixelshader(nullptr);
	effect->cur_technique = nullptr;
	if (thread_graphics)
		thread_graphics->cur_effect = nullptr;

	// Covers the effect's whole parameter list, including ones this technique did not use. Values
	// set before the technique began last until this point; defaults are kept.
	for (size_t i = 0; i < effect->params.num; i++) {
		struct gs_effect_param *param = &effect->params.array[i];
		da_resize(param->cur_val, 0);
		param->changed = false;
		param->next_sampler = nullptr;
	}
}

gs_epass_t *gs_technique_get_pass_by_idx(const gs_technique_t *tech, size_t idx)
{
	if (!tech || idx >= tech->passes.num)
		return nullptr;
	return &tech->passes.array[idx];
}

gs_epass_t *gs_technique_get_pass_by_name(const gs_technique_t *tech, const char *name)
{
	return tech ? find_named(tech->passes, name) : nullptr;
}

// Meant as a while condition: each true return has a pass active for drawing, and false means the
// technique has ended. Leaving the loop early keeps looping set, so the next call would carry on
// with the following pass.
bool gs_effect_loop(gs_effect_t *effect, const char *name)
{
	if (!effect)
		return false;

	if (!effect->looping) {
		// Checked on the first call only; in later calls the active effect is this one.
		if (gs_get_effect()) {
			blog(LOG_WARNING, "gs_effect_loop: An effect is already active");
			return false;
		}
		gs_technique_t *tech = gs_effect_get_technique(effect, name);
		if (!tech) {
			blog(LOG_WARNING, "gs_effect_loop: Technique '%s' not found.", name);
			return false;
		}
		gs_technique_begin(tech);
		effect->looping = true;
	} else {
		gs_technique_end_pass(effect->cur_technique);
	}

	// With two passes, the first call takes pass 0 and the second pass 1. The third gets 2, which
	// is past the end, so it closes the technique, resets the counter and returns false.
	size_t pass = effect->loop_pass++;
	gs_technique_t *tech = effect->cur_technique;
	if (!tech || pass >= tech->passes.num) {
		if (tech)
			gs_technique_end(tech);
		effect->looping = false;
		effect->loop_pass = 0;
		return false;
	}
	begin_pass(tech, &tech->passes.array[pass]);
	return true;
}

// Lets a caller change values between draws of one pass; without an active pass it does nothing,
// as beginning one uploads the values anyway.
void gs_effect_update_params(gs_effect_t *effect)
{
	if (effect && effect->cur_pass)
		upload_pass(effect->cur_pass, true);
}

size_t gs_effect_get_num_params(const gs_effect_t *effect)
{
	return effect ? effect->params.num : 0;
}

gs_eparam_t *gs_effect_get_param_by_idx(const gs_effect_t *effect, size_t param)
{
	if (!effect || param >= effect->params.num)
		return nullptr;
	return &effect->params.array[param];
}

gs_eparam_t *gs_effect_get_param_by_name(const gs_effect_t *effect, const char *name)
{
	return effect ? find_named(effect->params, name) : nullptr;
}

gs_eparam_t *gs_effect_get_viewproj_matrix(const gs_effect_t *effect)
{
	return effect ? effect->view_proj : nullptr;
}

gs_eparam_t *gs_effect_get_world_matrix(const gs_effect_t *effect)
{
	return effect ? effect->world : nullptr;
}

// info->name points at the parameter's own string and must not be freed. For a null param, info is
// left unwritten.
void gs_effect_get_param_info(const gs_eparam_t *param, struct gs_effect_param_info *info)
{
	if (!param)
		return;
	info->name = param->name;
	info->type = param->type;
}

size_t gs_param_get_num_annotations(const gs_eparam_t *param)
{
	return param ? param->annotations.num : 0;
}

gs_eparam_t *gs_param_get_annotation_by_idx(const gs_eparam_t *param, size_t annotation)
{
	if (!param || annotation >= param->annotations.num)
		return nullptr;
	return &param->annotations.array[annotation];
}

gs_eparam_t *gs_param_get_annotation_by_name(const gs_eparam_t *param, const char *name)
{
	return param ? find_named(param->annotations, name) : nullptr;
}

void gs_effect_set_bool(gs_eparam_t *param, bool val)
{
	// Stored as an int, so the value takes sizeof(int) bytes rather than the size of a C++ bool.
	int value = val ? 1 : 0;
	set_value(param, &value, sizeof(value));
}

void gs_effect_set_float(gs_eparam_t *param, float val)
{
	set_value(param, &val, sizeof(val));
}

void gs_effect_set_int(gs_eparam_t *param, int val)
{
	set_value(param, &val, sizeof(val));
}

void gs_effect_set_matrix4(gs_eparam_t *param, const struct matrix4 *val)
{
	set_value(param, val, sizeof(struct matrix4));
}

void gs_effect_set_vec2(gs_eparam_t *param, const struct vec2 *val)
{
	set_value(param, val, sizeof(struct vec2));
}

void gs_effect_set_vec3(gs_eparam_t *param, const struct vec3 *val)
{
	// Stores exactly three floats, 12 bytes, whatever the size of struct vec3.
	set_value(param, val, sizeof(float) * 3);
}

void gs_effect_set_vec4(gs_eparam_t *param, const struct vec4 *val)
{
	set_value(param, val, sizeof(struct vec4));
}

void gs_effect_set_color(gs_eparam_t *param, uint32_t argb)
{
	// Reorders ARGB bytes into red, green, blue, alpha floats from 0 to 1: 0x80FF0000 gives 1.0,
	// 0.0, 0.0 and about 0.502. No gamma conversion takes place.
	float rgba[4] = {
		(float)((argb >> 16) & 0xFF) / 255.0f,
		(float)((argb >> 8) & 0xFF) / 255.0f,
		(float)(argb & 0xFF) / 255.0f,
		(float)((argb >> 24) & 0xFF) / 255.0f,
	};
	set_value(param, rgba, sizeof(rgba));
}

void gs_effect_set_texture(gs_eparam_t *param, gs_texture_t *val)
{
	struct gs_texture_param_value value = {};
	value.tex = val;
	value.srgb = false;
	set_value(param, &value, sizeof(value));
}

// The srgb flag is part of the stored bytes, so switching the same texture between this and
// gs_effect_set_texture counts as a change and is uploaded again.
void gs_effect_set_texture_srgb(gs_eparam_t *param, gs_texture_t *val)
{
	struct gs_texture_param_value value = {};
	value.tex = val;
	value.srgb = true;
	set_value(param, &value, sizeof(value));
}

void gs_effect_set_val(gs_eparam_t *param, const void *val, size_t size)
{
	set_value(param, val, size);
}

void gs_effect_set_default(gs_eparam_t *param)
{
	if (!param) {
		set_value(nullptr, nullptr, 0);
		return;
	}
	// A parameter without a default passes null on, so set_value logs an error and keeps the
	// current value.
	set_value(param, param->default_val.num ? param->default_val.array : nullptr,
		  param->default_val.num);
}

void gs_effect_set_next_sampler(gs_eparam_t *param, gs_samplerstate_t *sampler)
{
	if (!param) {
		blog(LOG_ERROR, "gs_effect_set_next_sampler: invalid param");
		return;
	}
	// Ignored for other types. The sampler is applied at each upload until the technique ends, and
	// the caller must keep it alive that long.
	if (param->type == GS_SHADER_PARAM_TEXTURE)
		param->next_sampler = sampler;
}

void *gs_effect_get_val(gs_eparam_t *param)
{
	if (!param) {
		blog(LOG_ERROR, "gs_effect_get_val: invalid param");
		return nullptr;
	}
	// Gives a copy of the current value, which is empty after a technique ends; the default is not
	// substituted here.
	return copy_value(param->cur_val.array, param->cur_val.num);
}

size_t gs_effect_get_val_size(gs_eparam_t *param)
{
	return param ? param->cur_val.num : 0;
}

void *gs_effect_get_default_val(gs_eparam_t *param)
{
	if (!param) {
		blog(LOG_ERROR, "gs_effect_get_default_val: invalid param");
		return nullptr;
	}
	return copy_value(param->default_val.array, param->default_val.num);
}

size_t gs_effect_get_default_val_size(gs_eparam_t *param)
{
	return param ? param->default_val.num : 0;
}
