/* The chroma key and the colour key in their two versions: the CPU turns the settings
 * into the key vector, the opacity and the adjustments of kept pixels; the effects do the
 * keying. */
#include "key-filter-internal.h"
#include "video-filter-records.h"
#include "audio-filter-common.h"

#include "util/bmem.h"
#include "zub-properties.h"
#include "graphics/effect.h"

#include <cstring>

namespace
{

// Turns the settings of the chroma and colour keys into effect parameters. Creating an instance
// loads the effect for its version, looks up the parameter handles and runs the update, which
// computes the values and stores them in the instance; the render function only hands the stored
// values to the effect. Both keys share the adjustments, the defaults and the form, and differ in
// the key value: a two-component chroma vector or a whole colour. Version 0 and version 2 differ
// in the type of the opacity, the brightness scale, the slider ranges and the way the pass ends.
enum class key_kind { chroma, color };

/* The colour integer (red in the lowest byte) a "key_color_type" stands for. */
uint32_t key_color_for(key_kind kind, zub_data_t *settings)
{
	// The names compared here must match the list values in key_properties. A type that matches
	// nothing, such as "custom", falls through to the user's own "key_color".
	const char *type = zub_data_get_string(settings, "key_color_type");
	if (strcmp(type, "green") == 0)
		return 0x00FF00;
	// With red in the lowest byte, 0xFF9900 is blue 255, green 153, red 0, while the colour key
	// takes pure blue.
	if (strcmp(type, "blue") == 0)
		return kind == key_kind::chroma ? 0xFF9900 : 0xFF0000;
	// The chroma key has no red preset; for it this string would end at "key_color" like "custom".
	if (kind == key_kind::color && strcmp(type, "red") == 0)
		return 0x0000FF;
	if (strcmp(type, "magenta") == 0)
		return 0xFF00FF;
	return (uint32_t)zub_data_get_int(settings, "key_color");
}

// The version must be the one the instance was created with, since it decides both the type read
// for "opacity" and which of the two opacity fields is filled.
void read_adjust(struct key_adjust *adjust, uint32_t version, zub_data_t *settings)
{
	const double contrast = zub_data_get_double(settings, "contrast");
	// Turns a slider centred on 0 into a factor centred on 1, with opposite settings giving
	// reciprocal factors: 1 gives 2, -1 gives 0.5, -4 gives 0.2. The divisor is above 1 in the
	// negative branch, so it cannot reach zero.
	adjust->contrast = (float)(contrast < 0.0 ? 1.0 / (1.0 - contrast) : contrast + 1.0);

	const double brightness = zub_data_get_double(settings, "brightness");
	// Version 0 applies half of the setting, so 1.0 there shifts as much as 0.5 in version 2.
	adjust->brightness = (float)(version ? brightness : brightness * 0.5);

	const double gamma = zub_data_get_double(settings, "gamma");
	// The mirror image of the contrast formula, as an exponent falls when the setting rises: 1
	// gives 0.5, 0 gives 1, -1 gives 2.
	adjust->gamma = (float)(gamma < 0.0 ? 1.0 - gamma : 1.0 / (1.0 + gamma));

	if (version) {
		adjust->opacity = (float)zub_data_get_double(settings, "opacity");
	} else {
		const uint32_t opacity = (uint32_t)zub_data_get_int(settings, "opacity");
		// The percentage is rounded down to one of 256 steps first: 50 gives 50 * 255 / 100 = 127
		// and an alpha of about 0.498, while 100 gives exactly 1.
		const uint8_t alpha = (uint8_t)(opacity * 255 / 100);
		vec4_set(&adjust->color, 1.0f, 1.0f, 1.0f, (float)alpha / 255.0f);
	}

	// Slider units are thousandths: 400 becomes 0.4.
	adjust->similarity = (float)zub_data_get_int(settings, "similarity") / 1000.0f;
	adjust->smoothness = (float)zub_data_get_int(settings, "smoothness") / 1000.0f;
}

void find_adjust_params(struct key_adjust_params *p, gs_effect_t *effect, uint32_t version)
{
	// One handle serves both versions but refers to a vec4 in version 0 and to a float in version
	// 2, so set_adjust_params must be given the same version.
	p->color = gs_effect_get_param_by_name(effect, version ? "opacity" : "color");
	p->contrast = gs_effect_get_param_by_name(effect, "contrast");
	p->brightness = gs_effect_get_param_by_name(effect, "brightness");
	p->gamma = gs_effect_get_param_by_name(effect, "gamma");
	p->similarity = gs_effect_get_param_by_name(effect, "similarity");
	p->smoothness = gs_effect_get_param_by_name(effect, "smoothness");
}

// Similarity and smoothness are not set here although their handles are in the same struct; both
// render functions set them after this call.
void set_adjust_params(const struct key_adjust_params *p, const struct key_adjust *adjust,
		       uint32_t version)
{
	if (version)
		gs_effect_set_float(p->color, adjust->opacity);
	else
		gs_effect_set_vec4(p->color, &adjust->color);
	gs_effect_set_float(p->contrast, adjust->contrast);
	gs_effect_set_float(p->brightness, adjust->brightness);
	gs_effect_set_float(p->gamma, adjust->gamma);
}

/* Version 0 draws in the caller's blend state, version 2 with premultiplied alpha. */
void end_key_pass(zub_source_t *filter, gs_effect_t *effect, uint32_t version)
{
	if (version)
		video_filter_end_premultiplied(filter, effect, 0, 0, nullptr);
	else
		zub_source_process_filter_end(filter, effect, 0, 0);
}

/* ---- chroma key ---- */

const char *chroma_key_name(void *)
{
	return module_text("ChromaKeyFilter");
}

void chroma_key_update(void *data, zub_data_t *settings)
{
	auto *f = static_cast<chroma_key_data *>(data);
	read_adjust(&f->adjust, f->version, settings);
	f->spill = (float)zub_data_get_int(settings, "spill") / 1000.0f;

	// Drops the brightness of the key and keeps its colour difference as two components. The
	// weights of each row add up to zero, so any grey lands on 0.501961 in both, and pure green
	// (0, 1, 0) gives about (0.163, 0.103).
	struct vec4 key;
	color_from_setting(&key, key_color_for(key_kind::chroma, settings));
	f->chroma.x = -0.100644f * key.x - 0.338572f * key.y + 0.439216f * key.z + 0.501961f;
	f->chroma.y = 0.439216f * key.x - 0.398942f * key.y - 0.040274f * key.z + 0.501961f;
}

// Shared by both versions. Returns null when the effect cannot be loaded, after freeing the
// instance, so nothing is left for the destroy callback.
void *chroma_key_create(zub_data_t *settings, zub_source_t *source, uint32_t version)
{
	auto *f = static_cast<chroma_key_data *>(bzalloc(sizeof(chroma_key_data)));
	f->base.source = source;
	// Must be set before chroma_key_update runs below, because read_adjust chooses its formulas by
	// it; the zeroed allocation would otherwise pass for version 0.
	f->version = version;
	f->base.effect = video_filter_load_effect(version ? "chroma_key_filter_v2.effect"
							  : "chroma_key_filter.effect");
	if (!f->base.effect) {
		bfree(f);
		return nullptr;
	}
	find_adjust_params(&f->params, f->base.effect, version);
	f->chroma_key_param = gs_effect_get_param_by_name(f->base.effect, "chroma_key");
	f->pixel_size_param = gs_effect_get_param_by_name(f->base.effect, "pixel_size");
	f->spill_param = gs_effect_get_param_by_name(f->base.effect, "spill");
	chroma_key_update(f, settings);
	return f;
}

// The create callback has no version argument, so each version gets its own small function that
// fixes the number; the defaults and properties callbacks do the same.
void *chroma_key_create_v1(zub_data_t *settings, zub_source_t *source)
{
	return chroma_key_create(settings, source, 0);
}

void *chroma_key_create_v2(zub_data_t *settings, zub_source_t *source)
{
	return chroma_key_create(settings, source, 2);
}

// Uses only values computed by the last update, apart from the pixel size, which follows the
// target's current dimensions on every draw.
void chroma_key_render(void *data, gs_effect_t *)
{
	auto *f = static_cast<chroma_key_data *>(data);
	zub_source_t *target = zub_filter_get_target(f->base.source);
	const uint32_t width = zub_source_get_base_width(target);
	const uint32_t height = zub_source_get_base_height(target);

	if (!zub_source_process_filter_begin(f->base.source, GS_RGBA, ZUB_DIRECT_RENDER_ALLOWED))
		return;

	struct vec2 pixel_size;
	// The size of one pixel in texture coordinates: a target 1920 wide gives about 0.00052.
	vec2_set(&pixel_size, 1.0f / (float)width, 1.0f / (float)height);
	// The values have to be in the effect before end_key_pass, which finishes the pass with it.
	set_adjust_params(&f->params, &f->adjust, f->version);
	gs_effect_set_vec2(f->chroma_key_param, &f->chroma);
	gs_effect_set_vec2(f->pixel_size_param, &pixel_size);
	gs_effect_set_float(f->params.similarity, f->adjust.similarity);
	gs_effect_set_float(f->params.smoothness, f->adjust.smoothness);
	gs_effect_set_float(f->spill_param, f->spill);
	end_key_pass(f->base.source, f->base.effect, f->version);
}

/* ---- colour key ---- */

const char *color_key_name(void *)
{
	return module_text("ColorKeyFilter");
}

void color_key_update(void *data, zub_data_t *settings)
{
	auto *f = static_cast<color_key_data *>(data);
	read_adjust(&f->adjust, f->version, settings);
	color_from_setting(&f->key_color, key_color_for(key_kind::color, settings));
	// The key colour is always opaque, whatever alpha the conversion left.
	f->key_color.w = 1.0f;
}

// Follows the same order as chroma_key_create: version first, then effect and handles, and the
// update last, since it relies on the version.
void *color_key_create(zub_data_t *settings, zub_source_t *source, uint32_t version)
{
	auto *f = static_cast<color_key_data *>(bzalloc(sizeof(color_key_data)));
	f->base.source = source;
	f->version = version;
	f->base.effect = video_filter_load_effect(version ? "color_key_filter_v2.effect"
							  : "color_key_filter.effect");
	if (!f->base.effect) {
		bfree(f);
		return nullptr;
	}
	find_adjust_params(&f->params, f->base.effect, version);
	f->key_color_param = gs_effect_get_param_by_name(f->base.effect, "key_color");
	color_key_update(f, settings);
	return f;
}

void *color_key_create_v1(zub_data_t *settings, zub_source_t *source)
{
	return color_key_create(settings, source, 0);
}

void *color_key_create_v2(zub_data_t *settings, zub_source_t *source)
{
	return color_key_create(settings, source, 2);
}

// Unlike the chroma key it needs no target size, because its effect gets the key colour and the
// adjustments but no pixel size.
void color_key_render(void *data, gs_effect_t *)
{
	auto *f = static_cast<color_key_data *>(data);
	if (!zub_source_process_filter_begin(f->base.source, GS_RGBA, ZUB_DIRECT_RENDER_ALLOWED))
		return;
	set_adjust_params(&f->params, &f->adjust, f->version);
	gs_effect_set_vec4(f->key_color_param, &f->key_color);
	gs_effect_set_float(f->params.similarity, f->adjust.similarity);
	gs_effect_set_float(f->params.smoothness, f->adjust.smoothness);
	end_key_pass(f->base.source, f->base.effect, f->version);
}

/* ---- settings and forms of both keys ---- */

void key_defaults(zub_data_t *settings, uint32_t version, int similarity, int smoothness)
{
	zub_data_set_default_string(settings, "key_color_type", "green");
	zub_data_set_default_int(settings, "key_color", 0x00FF00);
	zub_data_set_default_int(settings, "similarity", similarity);
	zub_data_set_default_int(settings, "smoothness", smoothness);
	// The same setting name carries a fraction in version 2 and a percentage in version 0, each
	// with the type read_adjust reads.
	if (version)
		zub_data_set_default_double(settings, "opacity", 1.0);
	else
		zub_data_set_default_int(settings, "opacity", 100);
	zub_data_set_default_double(settings, "contrast", 0.0);
	zub_data_set_default_double(settings, "brightness", 0.0);
	zub_data_set_default_double(settings, "gamma", 0.0);
}

void chroma_key_defaults_v1(zub_data_t *settings)
{
	// These become a similarity of 0.4 and a smoothness of 0.08; the colour key starts much
	// narrower, at 0.08 and 0.05.
	key_defaults(settings, 0, 400, 80);
	zub_data_set_default_int(settings, "spill", 100);
}

void chroma_key_defaults_v2(zub_data_t *settings)
{
	key_defaults(settings, 2, 400, 80);
	zub_data_set_default_int(settings, "spill", 100);
}

void color_key_defaults_v1(zub_data_t *settings)
{
	key_defaults(settings, 0, 80, 50);
}

void color_key_defaults_v2(zub_data_t *settings)
{
	key_defaults(settings, 2, 80, 50);
}

bool key_type_changed(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	const char *type = zub_data_get_string(settings, "key_color_type");
	// The colour picker is shown only for "custom", because the other listed types never read
	// "key_color".
	zub_property_set_visible(zub_properties_get(props, "key_color"),
				 strcmp(type, "custom") == 0);
	return true;
}

// Builds the form for either key. The string values are what key_color_for compares, so a new
// preset needs an entry in both places.
zub_properties_t *key_properties(key_kind kind, uint32_t version)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *p =
	    zub_properties_add_list(props, "key_color_type", module_text("KeyColorType"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	zub_property_list_add_string(p, module_text("Green"), "green");
	zub_property_list_add_string(p, module_text("Blue"), "blue");
	// Offered to the colour key only, matching the kind check in key_color_for.
	if (kind == key_kind::color)
		zub_property_list_add_string(p, module_text("Red"), "red");
	zub_property_list_add_string(p, module_text("Magenta"), "magenta");
	zub_property_list_add_string(
	    p, module_text(kind == key_kind::chroma ? "Custom" : "CustomColor"), "custom");
	zub_property_set_modified_callback(p, key_type_changed);

	zub_properties_add_color(props, "key_color", module_text("KeyColor"));
	zub_properties_add_int_slider(props, "similarity", module_text("Similarity"), 1, 1000, 1);
	zub_properties_add_int_slider(props, "smoothness", module_text("Smoothness"), 1, 1000, 1);
	if (kind == key_kind::chroma)
		zub_properties_add_int_slider(props, "spill", module_text("ColorSpillReduction"), 1,
					      1000, 1);

	if (version) {
		zub_properties_add_float_slider(props, "opacity", module_text("Opacity"), 0.0, 1.0,
						0.0001);
		// The wider range reaches factors from 0.2 to 5, against 0.5 to 2 in version 0.
		zub_properties_add_float_slider(props, "contrast", module_text("Contrast"), -4.0,
						4.0, 0.01);
		zub_properties_add_float_slider(props, "brightness", module_text("Brightness"),
						-1.0, 1.0, 0.0001);
	} else {
		zub_properties_add_int_slider(props, "opacity", module_text("Opacity"), 0, 100, 1);
		zub_properties_add_float_slider(props, "contrast", module_text("Contrast"), -1.0,
						1.0, 0.01);
		zub_properties_add_float_slider(props, "brightness", module_text("Brightness"),
						-1.0, 1.0, 0.01);
	}
	zub_properties_add_float_slider(props, "gamma", module_text("Gamma"), -1.0, 1.0, 0.01);
	return props;
}

zub_properties_t *chroma_key_properties_v1(void *)
{
	return key_properties(key_kind::chroma, 0);
}

zub_properties_t *chroma_key_properties_v2(void *)
{
	return key_properties(key_kind::chroma, 2);
}

zub_properties_t *color_key_properties_v1(void *)
{
	return key_properties(key_kind::color, 0);
}

zub_properties_t *color_key_properties_v2(void *)
{
	return key_properties(key_kind::color, 2);
}

// Both versions of a key carry the same id and are told apart by the version number alone. The
// shared destroy callback works for both instance types because each begins with the effect_filter
// base and holds no other resource of its own.
struct zub_source_info make_key_record(const char *id, uint32_t version)
{
	struct zub_source_info info = {};
	info.id = id;
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = version ? ZUB_SOURCE_VIDEO | ZUB_SOURCE_SRGB
				    : ZUB_SOURCE_VIDEO | ZUB_SOURCE_CAP_DISABLED;
	info.destroy = effect_filter_destroy;
	info.version = version;
	return info;
}

struct zub_source_info make_chroma_key(uint32_t version)
{
	struct zub_source_info info = make_key_record("chroma_key_filter", version);
	info.get_name = chroma_key_name;
	info.create = version ? chroma_key_create_v2 : chroma_key_create_v1;
	info.get_defaults = version ? chroma_key_defaults_v2 : chroma_key_defaults_v1;
	info.get_properties = version ? chroma_key_properties_v2 : chroma_key_properties_v1;
	info.update = chroma_key_update;
	info.video_render = chroma_key_render;
	return info;
}

struct zub_source_info make_color_key(uint32_t version)
{
	struct zub_source_info info = make_key_record("color_key_filter", version);
	info.get_name = color_key_name;
	info.create = version ? color_key_create_v2 : color_key_create_v1;
	info.get_defaults = version ? color_key_defaults_v2 : color_key_defaults_v1;
	info.get_properties = version ? color_key_properties_v2 : color_key_properties_v1;
	info.update = color_key_update;
	info.video_render = color_key_render;
	return info;
}

} // namespace

// The records are built during static initialization from constants and function addresses only. A
// namespace-scope const is local to its file unless an earlier declaration made it extern.
const struct zub_source_info chroma_key_filter = make_chroma_key(0);
const struct zub_source_info chroma_key_filter_v2 = make_chroma_key(2);
const struct zub_source_info color_key_filter = make_color_key(0);
const struct zub_source_info color_key_filter_v2 = make_color_key(2);
