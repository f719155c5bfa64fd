/* The colour correction filter in its two versions: gamma, contrast, brightness,
 * saturation, hue, opacity and colour folded into one matrix whenever the settings
 * change, so that the effect applies only a gamma value and that matrix. */
#include "color-filter-internal.h"
#include "video-filter-records.h"
#include "audio-filter-common.h"

#include "util/bmem.h"
#include "zub-properties.h"
#include "graphics/effect.h"

#include <cmath>

// Folds all colour settings into one gamma value and one matrix, so drawing costs the same however
// many settings are in use. Each version has its own update, which rebuilds the partial matrices
// and multiplies them into final_matrix; color_filter_render only passes the results to the
// effect. The shared creation step loads the effect and prepares the matrix rows that the updates
// do not write, so it must run before the first update. The versions differ in contrast, opacity
// scale, colour handling and multiplication order.
static const char *color_filter_name(void *)
{
	return module_text("ColorFilter");
}

static float gamma_from_setting(double g)
{
	return (float)(g < 0.0 ? 1.0 - g : 1.0 / (1.0 + g));
}

// Writes the x, y and z rows completely but only w of the t row. Offsets already in t survive, so
// callers start from an identity matrix or set t afterwards.
static void set_diagonal(struct matrix4 *m, float r, float g, float b, float a)
{
	vec4_set(&m->x, r, 0.0f, 0.0f, 0.0f);
	vec4_set(&m->y, 0.0f, g, 0.0f, 0.0f);
	vec4_set(&m->z, 0.0f, 0.0f, b, 0.0f);
	m->t.w = a;
}

// Blends each channel with the weighted grey of the colour: s = 1 gives the identity, s = 0 gives
// plain grey, and values above 1 push channels away from grey. With s = 0, pure red (1, 0, 0)
// becomes 0.299 in all three channels. The weights add up to 1, so greys stay unchanged at any s.
static void update_saturation(struct color_filter_data *f, float s)
{
	const float wr = 0.299f, wg = 0.587f, wb = 0.114f;
	const float u = 1.0f - s;
	vec4_set(&f->saturation.x, u * wr + s, u * wr, u * wr, 0.0f);
	vec4_set(&f->saturation.y, u * wg, u * wg + s, u * wg, 0.0f);
	vec4_set(&f->saturation.z, u * wb, u * wb, u * wb + s, 0.0f);
	vec4_set(&f->saturation.t, 0.0f, 0.0f, 0.0f, 1.0f);
}

/* A rotation about the grey axis from the quaternion of half the angle. */
static void update_hue(struct color_filter_data *f, float degrees, float opacity)
{
	// 57.295776 is the number of degrees in a radian; a quaternion takes half the rotation angle.
	const float half = degrees / 57.295776f * 0.5f;
	// 0.57735 is 1/sqrt(3), the component of the unit grey axis along each channel, so one value
	// serves all three.
	const float l = sinf(half) * 0.57735f;
	const float k = cosf(half);
	const float l2 = l * l;
	const float d = (0.5f - 2.0f * l2) * 2.0f;
	const float r = 2.0f * (l2 - l * k);
	const float m = 2.0f * (l2 + l * k);
	// At 0 degrees d is 1 and r and m are 0, which is the identity. At 120 degrees l and k are
	// both 0.5, so d and r are 0 and m is 1: red moves to blue, green to red and blue to green.
	vec4_set(&f->hue.x, d, r, m, 0.0f);
	vec4_set(&f->hue.y, m, d, r, 0.0f);
	vec4_set(&f->hue.z, r, m, d, 0.0f);
	vec4_set(&f->hue.t, 0.0f, 0.0f, 0.0f, opacity);
}

// Writes only the offset row. The other three rows must already be the identity set in
// color_filter_create_base.
static void update_brightness(struct color_filter_data *f, float b)
{
	vec4_set(&f->brightness.t, b, b, b, 1.0f);
}

static void color_filter_update_v1(void *data, zub_data_t *settings)
{
	auto *f = static_cast<color_filter_data *>(data);
	f->gamma = gamma_from_setting(zub_data_get_double(settings, "gamma"));

	const float c = (float)zub_data_get_double(settings, "contrast") + 1.0f;
	// Keeps mid grey fixed: for c = 2 the offset is -0.5, so 0.5 stays 0.5 while 0 goes to -0.5.
	// The slider reaches c = -1, where the offset is 1 and the picture is inverted.
	const float offset = (1.0f - c) * 0.5f;
	matrix4_identity(&f->contrast);
	set_diagonal(&f->contrast, c, c, c, 1.0f);
	vec4_set(&f->contrast.t, offset, offset, offset, 1.0f);

	update_brightness(f, (float)zub_data_get_double(settings, "brightness"));
	update_saturation(f, (float)zub_data_get_double(settings, "saturation") + 1.0f);
	// Opacity is a whole percentage in this version, so 100 becomes 1.0.
	update_hue(f, (float)zub_data_get_double(settings, "hue_shift"),
		   (float)zub_data_get_int(settings, "opacity") * 0.01f);

	struct vec4 color;
	color_from_setting(&color, (uint32_t)zub_data_get_int(settings, "color"));
	set_diagonal(&f->color, color.x, color.y, color.z, 1.0f);
	// The colour's w acts as the strength of an added tint: a red of 0.5 with w = 0.5 multiplies
	// red by 0.5 and then adds 0.25. With w = 0 the colour only multiplies.
	vec4_set(&f->color.t, color.w * color.x, color.w * color.y, color.w * color.z, 1.0f);

	// The order of the factors is part of the result. This version puts brightness before contrast
	// and the second one does the reverse, so swapping them would change how saved settings look.
	matrix4_mul(&f->final_matrix, &f->brightness, &f->contrast);
	matrix4_mul(&f->final_matrix, &f->final_matrix, &f->saturation);
	matrix4_mul(&f->final_matrix, &f->final_matrix, &f->hue);
	matrix4_mul(&f->final_matrix, &f->final_matrix, &f->color);
}

static void color_filter_update_v2(void *data, zub_data_t *settings)
{
	auto *f = static_cast<color_filter_data *>(data);
	f->gamma = gamma_from_setting(zub_data_get_double(settings, "gamma"));

	const float v = (float)zub_data_get_double(settings, "contrast");
	// Keeps the factor above 0 and mirrors the two directions: -1 gives 0.5, 1 gives 2, -4 gives
	// 0.2 and 4 gives 5. No offset is added, so contrast scales from black and not around mid
	// grey.
	const float c = v < 0.0f ? 1.0f / (1.0f - v) : v + 1.0f;
	matrix4_identity(&f->contrast);
	set_diagonal(&f->contrast, c, c, c, 1.0f);

	update_brightness(f, (float)zub_data_get_double(settings, "brightness"));
	update_saturation(f, (float)zub_data_get_double(settings, "saturation") + 1.0f);
	// Opacity is a fraction from 0 to 1 here, under the same key that holds a percentage in the
	// first version.
	update_hue(f, (float)zub_data_get_double(settings, "hue_shift"),
		   (float)zub_data_get_double(settings, "opacity"));

	struct vec4 mul, add;
	// Multiply and add are separate settings here, both read through the linear conversion; their
	// w components are not used.
	color_from_setting_linear(&mul, (uint32_t)zub_data_get_int(settings, "color_multiply"));
	color_from_setting_linear(&add, (uint32_t)zub_data_get_int(settings, "color_add"));
	set_diagonal(&f->color, mul.x, mul.y, mul.z, 1.0f);
	vec4_set(&f->color.t, add.x, add.y, add.z, 1.0f);

	matrix4_mul(&f->final_matrix, &f->contrast, &f->brightness);
	matrix4_mul(&f->final_matrix, &f->final_matrix, &f->saturation);
	matrix4_mul(&f->final_matrix, &f->final_matrix, &f->hue);
	matrix4_mul(&f->final_matrix, &f->final_matrix, &f->color);
}

// Common start of both versions. Returns null, with the instance already freed, when the effect
// cannot be loaded, so each caller must test the result before updating it.
static color_filter_data *color_filter_create_base(zub_source_t *source)
{
	auto *f = static_cast<color_filter_data *>(bzalloc(sizeof(color_filter_data)));
	f->base.source = source;
	matrix4_identity(&f->brightness);
	matrix4_identity(&f->color);
	f->base.effect = video_filter_load_effect("color_correction_filter.effect");
	if (!f->base.effect) {
		bfree(f);
		return nullptr;
	}
	f->gamma_param = gs_effect_get_param_by_name(f->base.effect, "gamma");
	f->matrix_param = gs_effect_get_param_by_name(f->base.effect, "color_matrix");
	return f;
}

static void *color_filter_create_v1(zub_data_t *settings, zub_source_t *source)
{
	// The first update runs before the instance is returned, so the gamma and final matrix are
	// filled in before anything is drawn.
	color_filter_data *f = color_filter_create_base(source);
	if (f)
		color_filter_update_v1(f, settings);
	return f;
}

static void *color_filter_create_v2(zub_data_t *settings, zub_source_t *source)
{
	color_filter_data *f = color_filter_create_base(source);
	if (f)
		color_filter_update_v2(f, settings);
	return f;
}

static void color_filter_render(void *data, gs_effect_t *)
{
	auto *f = static_cast<color_filter_data *>(data);
	if (!zub_source_process_filter_begin(f->base.source, GS_RGBA, ZUB_DIRECT_RENDER_ALLOWED))
		return;
	gs_effect_set_float(f->gamma_param, f->gamma);
	gs_effect_set_matrix4(f->matrix_param, &f->final_matrix);
	video_filter_end_premultiplied(f->base.source, f->base.effect, 0, 0, nullptr);
}

static void color_filter_defaults_v1(zub_data_t *settings)
{
	// Neutral values: gamma 1, contrast factor 1 with no offset, saturation 1, no rotation,
	// opacity 1 and a white multiplier without tint.
	zub_data_set_default_double(settings, "gamma", 0.0);
	zub_data_set_default_double(settings, "contrast", 0.0);
	zub_data_set_default_double(settings, "brightness", 0.0);
	zub_data_set_default_double(settings, "saturation", 0.0);
	zub_data_set_default_double(settings, "hue_shift", 0.0);
	zub_data_set_default_int(settings, "opacity", 100);
	zub_data_set_default_int(settings, "color", 0x00FFFFFF);
}

static void color_filter_defaults_v2(zub_data_t *settings)
{
	zub_data_set_default_double(settings, "gamma", 0.0);
	zub_data_set_default_double(settings, "contrast", 0.0);
	zub_data_set_default_double(settings, "brightness", 0.0);
	zub_data_set_default_double(settings, "saturation", 0.0);
	zub_data_set_default_double(settings, "hue_shift", 0.0);
	// Must stay a fraction to match color_filter_update_v2; the first version's 100 would scale
	// alpha a hundredfold.
	zub_data_set_default_double(settings, "opacity", 1.0);
	zub_data_set_default_int(settings, "color_multiply", 0x00FFFFFF);
	zub_data_set_default_int(settings, "color_add", 0);
}

static zub_properties_t *color_filter_properties_v1(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_float_slider(props, "gamma", module_text("Gamma"), -3.0, 3.0, 0.01);
	zub_properties_add_float_slider(props, "contrast", module_text("Contrast"), -2.0, 2.0,
					0.01);
	zub_properties_add_float_slider(props, "brightness", module_text("Brightness"), -1.0, 1.0,
					0.01);
	// The lower end, -1, becomes a factor of 0 after the update adds 1, which is full grey; the
	// upper end becomes 6.
	zub_properties_add_float_slider(props, "saturation", module_text("Saturation"), -1.0, 5.0,
					0.01);
	zub_properties_add_float_slider(props, "hue_shift", module_text("HueShift"), -180.0, 180.0,
					0.01);
	zub_properties_add_int_slider(props, "opacity", module_text("Opacity"), 0, 100, 1);
	zub_properties_add_color_alpha(props, "color", module_text("Color"));
	return props;
}

static zub_properties_t *color_filter_properties_v2(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_float_slider(props, "gamma", module_text("Gamma"), -3.0, 3.0, 0.01);
	zub_properties_add_float_slider(props, "contrast", module_text("Contrast"), -4.0, 4.0,
					0.01);
	zub_properties_add_float_slider(props, "brightness", module_text("Brightness"), -1.0, 1.0,
					0.0001);
	zub_properties_add_float_slider(props, "saturation", module_text("Saturation"), -1.0, 5.0,
					0.01);
	zub_properties_add_float_slider(props, "hue_shift", module_text("HueShift"), -180.0, 180.0,
					0.01);
	zub_properties_add_float_slider(props, "opacity", module_text("Opacity"), 0.0, 1.0, 0.0001);
	zub_properties_add_color(props, "color_multiply", module_text("ColorMultiply"));
	zub_properties_add_color(props, "color_add", module_text("ColorAdd"));
	return props;
}

// Any version other than 0 selects the second set of callbacks and the sRGB flag. Both records
// share the id, name, destroy and render functions, so the version number is what tells them
// apart, and the defaults, properties, create and update functions must be switched together.
static struct zub_source_info make_color_filter(uint32_t version)
{
	struct zub_source_info info = {};
	info.id = "color_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = version ? ZUB_SOURCE_VIDEO | ZUB_SOURCE_SRGB
				    : ZUB_SOURCE_VIDEO | ZUB_SOURCE_CAP_DISABLED;
	info.get_name = color_filter_name;
	info.create = version ? color_filter_create_v2 : color_filter_create_v1;
	info.destroy = effect_filter_destroy;
	info.get_defaults = version ? color_filter_defaults_v2 : color_filter_defaults_v1;
	info.get_properties = version ? color_filter_properties_v2 : color_filter_properties_v1;
	info.update = version ? color_filter_update_v2 : color_filter_update_v1;
	info.video_render = color_filter_render;
	info.version = version;
	return info;
}

const struct zub_source_info color_filter = make_color_filter(0);
const struct zub_source_info color_filter_v2 = make_color_filter(2);
