/* The scale filter: rescales a picture to a fixed size, to the canvas or to an aspect
 * ratio with the core's scaling effects, following the colour space of its source. */
#include "geometry-filter-internal.h"
#include "video-filter-records.h"
#include "audio-filter-common.h"

#include "util/bmem.h"
#include "util/dstr.h"
#include "zub.h"
#include "zub-properties.h"
#include "graphics/effect.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Turns the resolution and sampling settings into an output size and a scaling effect, then draws
// the target with them. scale_update parses the settings, scale_tick derives size, effect and
// parameter handles from the target's present size, and scale_render uses what the last tick
// stored. Two flags gate the drawing: valid means the settings could be used, target_valid that
// there is a target which needs scaling. When either is false the picture passes through unscaled.
static const char *scale_name(void *)
{
	return module_text("ScaleFilter");
}

static void canvas_size(int *cx, int *cy)
{
	struct zub_video_info ovi = {};
	zub_get_video_info(&ovi);
	*cx = (int)ovi.base_width;
	*cy = (int)ovi.base_height;
}

// The comparison ignores case, and unknown text falls back to bicubic, which is also the default
// setting.
static enum zub_scale_type sampling_from_text(const char *sampling)
{
	if (astrcmpi(sampling, "point") == 0)
		return ZUB_SCALE_POINT;
	if (astrcmpi(sampling, "bilinear") == 0)
		return ZUB_SCALE_BILINEAR;
	if (astrcmpi(sampling, "lanczos") == 0)
		return ZUB_SCALE_LANCZOS;
	if (astrcmpi(sampling, "area") == 0)
		return ZUB_SCALE_AREA;
	return ZUB_SCALE_BICUBIC;
}

static void scale_update(void *data, zub_data_t *settings)
{
	auto *f = static_cast<scale_filter_data *>(data);
	const char *resolution = zub_data_get_string(settings, "resolution");
	const char *sampling = zub_data_get_string(settings, "sampling");
	int a = 0, b = 0;

	f->valid = true;
	f->base_canvas = false;
	// The list stores the translated label as its value, so the comparison uses the translated
	// text as well.
	if (strcmp(resolution, module_text("Base.Canvas")) == 0) {
		canvas_size(&f->cx_in, &f->cy_in);
		f->aspect_ratio_only = false;
		f->base_canvas = true;
	} else if (sscanf(resolution, "%dx%d", &a, &b) == 2) {
		f->cx_in = a;
		f->cy_in = b;
		f->aspect_ratio_only = false;
	} else if (sscanf(resolution, "%d:%d", &a, &b) == 2) {
		f->cx_in = a;
		f->cy_in = b;
		f->aspect_ratio_only = true;
	} else {
		// The "None" entry normally ends up here, as does free text that fits no pattern.
		// Returning early leaves the old sampling and undistort values, which go unused while
		// valid is false.
		f->valid = false;
		return;
	}
	/* A zero or negative number would divide by zero or flip the picture. */
	if (f->cx_in <= 0 || f->cy_in <= 0) {
		f->valid = false;
		return;
	}

	f->sampling = sampling_from_text(sampling);
	f->undistort = zub_data_get_bool(settings, "undistort");
}

static void *scale_create(zub_data_t *settings, zub_source_t *source)
{
	// The zeroed record starts with target_valid false and no effect, so a draw that comes before
	// the first tick skips the filter.
	auto *f = static_cast<scale_filter_data *>(bzalloc(sizeof(scale_filter_data)));
	f->source = source;
	struct gs_sampler_desc desc = {};
	zub_enter_graphics();
	f->point_sampler = gs_samplerstate_create(&desc);
	zub_leave_graphics();
	scale_update(f, settings);
	return f;
}

static void scale_destroy(void *data)
{
	auto *f = static_cast<scale_filter_data *>(data);
	zub_enter_graphics();
	gs_samplerstate_destroy(f->point_sampler);
	zub_leave_graphics();
	bfree(f);
}

static void scale_tick(void *data, float)
{
	auto *f = static_cast<scale_filter_data *>(data);
	// The canvas can change size without a settings update, so its size is read again on each
	// tick.
	if (f->base_canvas)
		canvas_size(&f->cx_in, &f->cy_in);

	// Cleared first so that a missing or empty target makes the filter report a size of 0 by 0.
	f->cx_out = 0;
	f->cy_out = 0;
	zub_source_t *target = zub_filter_get_target(f->source);
	f->target_valid = target != nullptr;
	if (!target)
		return;

	const int cx = (int)zub_source_get_base_width(target);
	const int cy = (int)zub_source_get_base_height(target);
	if (!cx || !cy) {
		f->target_valid = false;
		return;
	}
	// The target's own size is the starting value, so the early returns below for invalid settings
	// and for a matching ratio report the unscaled size.
	f->cx_out = cx;
	f->cy_out = cy;
	if (!f->valid)
		return;

	const double old_aspect = (double)cx / (double)cy;
	const double new_aspect = (double)f->cx_in / (double)f->cy_in;
	if (f->aspect_ratio_only) {
		// A ratio that already fits needs no scaling. 1920x1080 against 16:9 differs by nothing
		// and is skipped, while 1366x768 differs by about 0.0009 and is still scaled.
		if (fabs(old_aspect - new_aspect) <= 0.0001) {
			f->target_valid = false;
			return;
		}
		// Only one side changes, and it grows. A 1920x1080 picture set to 4:3 keeps its width and
		// becomes 1920 / 1.3333 = 1440 high; a 1080x1920 picture set to 1:1 becomes 1920 wide.
		if (new_aspect > old_aspect)
			f->cx_out = (int)(new_aspect * (double)cy);
		else
			f->cy_out = (int)((double)cx / new_aspect);
	} else {
		f->cx_out = f->cx_in;
		f->cy_out = f->cy_in;
	}

	vec2_set(&f->dimension, (float)cx, (float)cy);
	vec2_set(&f->dimension_i, 1.0f / (float)cx, 1.0f / (float)cy);
	// These belong to the choice made below and are reset on each tick, so that a former choice of
	// effect does not carry over.
	f->undistort_active = false;
	f->upscale = false;
	f->undistort_factor = 1.0;

	enum zub_base_effect type;
	// One side below half is enough to switch effect, whichever sampling other than point was
	// chosen. From 1920x1080, a width of 640 is below 960 and switches; exactly 960x540 does not.
	if ((f->cx_out < cx / 2 || f->cy_out < cy / 2) && f->sampling != ZUB_SCALE_POINT) {
		type = ZUB_EFFECT_BILINEAR_LOWRES;
	} else {
		switch (f->sampling) {
		case ZUB_SCALE_BICUBIC:
			type = ZUB_EFFECT_BICUBIC;
			break;
		case ZUB_SCALE_LANCZOS:
			type = ZUB_EFFECT_LANCZOS;
			break;
		case ZUB_SCALE_AREA:
			type = ZUB_EFFECT_AREA;
			// True only when neither side shrinks. It selects the upscale row of techniques, and
			// no other sampling sets it.
			f->upscale = f->cx_out >= cx && f->cy_out >= cy;
			break;
		// Point and bilinear share this effect; scale_render tells them apart by setting the point
		// sampler.
		default:
			type = ZUB_EFFECT_DEFAULT;
			break;
		}
	}
	// The test is on the effect, not the setting, so a strong reduction that switched to the low
	// resolution effect also turns undistort off.
	const bool undistorting = type == ZUB_EFFECT_BICUBIC || type == ZUB_EFFECT_LANCZOS;
	if (undistorting) {
		f->undistort_active = f->undistort;
		// The factor is the new ratio over the old. From 1920x1080 to 1440x1080 it is 1.3333 /
		// 1.7778 = 0.75.
		if (f->undistort)
			f->undistort_factor = new_aspect / old_aspect;
	}

	f->effect = zub_get_base_effect(type);
	f->image_param = gs_effect_get_param_by_name(f->effect, "image");
	// Handles from the previous effect must not outlive a change of effect. Those the new one does
	// not use stay null, and scale_render sets only the handles that are present.
	f->dimension_param = nullptr;
	f->dimension_i_param = nullptr;
	f->undistort_factor_param = nullptr;
	if (type != ZUB_EFFECT_DEFAULT) {
		f->dimension_param = gs_effect_get_param_by_name(f->effect, "base_dimension");
		f->dimension_i_param = gs_effect_get_param_by_name(f->effect, "base_dimension_i");
	}
	if (undistorting)
		f->undistort_factor_param =
		    gs_effect_get_param_by_name(f->effect, "undistort_factor");
	f->multiplier_param = gs_effect_get_param_by_name(f->effect, "multiplier");
}

// Both scale_render and scale_color_space ask here, so the space the filter draws with and the one
// it reports rest on the same query.
static enum gs_color_space parent_space(zub_source_t *filter)
{
	static const enum gs_color_space spaces[] = {GS_CS_SRGB, GS_CS_SRGB_16F,
						     GS_CS_709_EXTENDED};
	return zub_source_get_color_space(zub_filter_get_parent(filter),
					  sizeof(spaces) / sizeof(spaces[0]), spaces);
}

static void scale_render(void *data, gs_effect_t *)
{
	auto *f = static_cast<scale_filter_data *>(data);
	const enum gs_color_space current = gs_get_color_space();
	const enum gs_color_space source = parent_space(f->source);
	const float multiplier =
	    scale_filter_multiplier(source, current, zub_get_video_sdr_white_level());
	const char *technique =
	    scale_filter_technique(f->undistort_active, f->upscale, source, current);

	if (!f->valid || !f->target_valid || !f->effect) {
		zub_source_skip_video_filter(f->source);
		return;
	}

	// Spaces other than plain sRGB get half floats, which can hold values outside the 0 to 1
	// range.
	const enum gs_color_format format = source == GS_CS_SRGB ? GS_RGBA : GS_RGBA16F;
	// On false the filter pass was not begun, so the parameters and the ending draw are left out.
	if (!zub_source_process_filter_begin_with_color_space(f->source, format, source,
							      ZUB_DIRECT_RENDER_NEVER))
		return;

	if (f->dimension_param)
		gs_effect_set_vec2(f->dimension_param, &f->dimension);
	if (f->dimension_i_param)
		gs_effect_set_vec2(f->dimension_i_param, &f->dimension_i);
	if (f->undistort_factor_param)
		gs_effect_set_float(f->undistort_factor_param, (float)f->undistort_factor);
	if (f->multiplier_param)
		gs_effect_set_float(f->multiplier_param, multiplier);
	if (f->sampling == ZUB_SCALE_POINT)
		gs_effect_set_next_sampler(f->image_param, f->point_sampler);

	video_filter_end_premultiplied(f->source, f->effect, (uint32_t)f->cx_out,
				       (uint32_t)f->cy_out, technique);
}

static enum gs_color_space scale_color_space(void *data, size_t count,
					     const enum gs_color_space *preferred)
{
	auto *f = static_cast<scale_filter_data *>(data);
	const enum gs_color_space space = parent_space(f->source);
	// An exact match wins; otherwise the last entry of the caller's list is returned. An empty
	// list gives the parent's space, which also avoids reading before the array.
	for (size_t i = 0; i < count; i++) {
		if (preferred[i] == space)
			return space;
	}
	return count ? preferred[count - 1] : space;
}

static uint32_t scale_width(void *data)
{
	return (uint32_t) static_cast<scale_filter_data *>(data)->cx_out;
}

static uint32_t scale_height(void *data)
{
	return (uint32_t) static_cast<scale_filter_data *>(data)->cy_out;
}

static void scale_defaults(zub_data_t *settings)
{
	zub_data_set_default_string(settings, "sampling", "bicubic");
	zub_data_set_default_string(settings, "resolution", module_text("None"));
	zub_data_set_default_bool(settings, "undistort", false);
}

// Only bicubic and lanczos use undistort in scale_tick, so the box is hidden for the other three.
// Unknown text keeps it visible, in line with the fallback to bicubic.
static bool sampling_changed(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	const char *sampling = zub_data_get_string(settings, "sampling");
	const bool plain = astrcmpi(sampling, "point") == 0 ||
			   astrcmpi(sampling, "bilinear") == 0 || astrcmpi(sampling, "area") == 0;
	zub_property_set_visible(zub_properties_get(props, "undistort"), !plain);
	return true;
}

static zub_properties_t *scale_properties(void *)
{
	static const double divisors[] = {1.0, 1.25, 1.3333, 1.5,  1.6667, 1.75,
					  2.0, 2.25, 2.5,    2.75, 3.0};
	static const char *const ratios[] = {"16:9", "16:10", "4:3", "1:1"};

	zub_properties_t *props = zub_properties_create();
	zub_property_t *p =
	    zub_properties_add_list(props, "sampling", module_text("ScaleFiltering"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	zub_property_list_add_string(p, module_text("ScaleFiltering.Point"), "point");
	zub_property_list_add_string(p, module_text("ScaleFiltering.Bilinear"), "bilinear");
	zub_property_list_add_string(p, module_text("ScaleFiltering.Bicubic"), "bicubic");
	zub_property_list_add_string(p, module_text("ScaleFiltering.Lanczos"), "lanczos");
	zub_property_list_add_string(p, module_text("ScaleFiltering.Area"), "area");
	zub_property_set_modified_callback(p, sampling_changed);

	// The list is editable, so scale_update has to cope with whatever text is typed, not just the
	// entries added here.
	p = zub_properties_add_list(props, "resolution", module_text("Resolution"),
				    ZUB_COMBO_TYPE_EDITABLE, ZUB_COMBO_FORMAT_STRING);
	zub_property_list_add_string(p, module_text("None"), module_text("None"));
	zub_property_list_add_string(p, module_text("Base.Canvas"), module_text("Base.Canvas"));
	for (const char *ratio : ratios)
		zub_property_list_add_string(p, ratio, ratio);

	int cx, cy;
	canvas_size(&cx, &cy);
	for (double divisor : divisors) {
		char size[64];
		// The text must keep the form that scale_update scans. A 1920x1080 canvas with divisor 1.5
		// gives "1280x720"; fractions are cut off.
		snprintf(size, sizeof(size), "%dx%d", (int)((double)cx / divisor),
			 (int)((double)cy / divisor));
		zub_property_list_add_string(p, size, size);
	}

	zub_properties_add_bool(props, "undistort", module_text("UndistortCenter"));
	return props;
}

// The record starts zeroed, so callbacks not assigned here stay null.
static struct zub_source_info make_scale_filter(void)
{
	struct zub_source_info info = {};
	info.id = "scale_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = ZUB_SOURCE_VIDEO | ZUB_SOURCE_SRGB;
	info.get_name = scale_name;
	info.create = scale_create;
	info.destroy = scale_destroy;
	info.get_width = scale_width;
	info.get_height = scale_height;
	info.get_defaults = scale_defaults;
	info.get_properties = scale_properties;
	info.update = scale_update;
	info.video_tick = scale_tick;
	info.video_render = scale_render;
	info.video_get_color_space = scale_color_space;
	return info;
}

const struct zub_source_info scale_filter = make_scale_filter();
