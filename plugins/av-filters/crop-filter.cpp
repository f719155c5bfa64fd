/* The crop/pad filter: cuts edges off a picture (relative mode) or takes a window of a
 * set position and size (absolute mode); negative amounts and windows beyond the picture
 * pad it with transparency. */
#include "geometry-filter-internal.h"
#include "video-filter-records.h"
#include "audio-filter-common.h"

#include "util/bmem.h"
#include "zub-properties.h"
#include "graphics/effect.h"

// Shows a window of the target picture, which may be smaller than the picture or reach past its
// edges. crop_update copies the settings; crop_tick turns them, with the target's current base
// size, into an output size and a scale and offset in fractions of the picture; crop_render passes
// these to the effect. crop_width and crop_height report the size from the last tick, so a changed
// setting shows there only after the next one.
static const char *crop_name(void *)
{
	return module_text("CropFilter");
}

static void crop_update(void *data, zub_data_t *settings)
{
	auto *f = static_cast<crop_filter_data *>(data);
	// The setting is stored inverted. left and top count in both modes, right and bottom just in
	// relative mode, abs_cx and abs_cy just in absolute mode.
	f->absolute = !zub_data_get_bool(settings, "relative");
	f->left = (int)zub_data_get_int(settings, "left");
	f->top = (int)zub_data_get_int(settings, "top");
	f->right = (int)zub_data_get_int(settings, "right");
	f->bottom = (int)zub_data_get_int(settings, "bottom");
	f->abs_cx = (int)zub_data_get_int(settings, "cx");
	f->abs_cy = (int)zub_data_get_int(settings, "cy");
}

static void *crop_create(zub_data_t *settings, zub_source_t *source)
{
	auto *f = static_cast<crop_filter_data *>(bzalloc(sizeof(crop_filter_data)));
	f->base.source = source;
	f->base.effect = video_filter_load_effect("crop_filter.effect");
	if (!f->base.effect) {
		bfree(f);
		return nullptr;
	}
	f->mul_val_param = gs_effect_get_param_by_name(f->base.effect, "mul_val");
	f->add_val_param = gs_effect_get_param_by_name(f->base.effect, "add_val");
	zub_source_update(source, settings);
	return f;
}

static void crop_tick(void *data, float)
{
	auto *f = static_cast<crop_filter_data *>(data);
	// Cleared first, so that a missing target or a zero base size leaves zeros and not the
	// previous tick's values. Width and height do keep their last values when there is no target.
	vec2_zero(&f->mul_val);
	vec2_zero(&f->add_val);

	zub_source_t *target = zub_filter_get_target(f->base.source);
	if (!target)
		return;
	const int bw = (int)zub_source_get_base_width(target);
	const int bh = (int)zub_source_get_base_height(target);

	if (f->absolute) {
		f->width = f->abs_cx;
		f->height = f->abs_cy;
	} else {
		// On a target 1920 pixels wide, left 100 and right 220 give 1600, while left -100 and
		// right 0 give 2020.
		f->width = bw - f->right - f->left;
		f->height = bh - f->bottom - f->top;
	}
	// Edges that cross, such as left 1000 and right 1000 on 1920, would give -80, which the
	// unsigned casts in crop_width and crop_render would turn into a huge size. An absolute size
	// of 0 also becomes 1.
	if (f->width < 1)
		f->width = 1;
	if (f->height < 1)
		f->height = 1;

	// A width of 1600 with left 100 on 1920 gives a scale of 0.833 and an offset of 0.052. The
	// check avoids a division by zero.
	if (bw) {
		f->mul_val.x = (float)f->width / (float)bw;
		f->add_val.x = (float)f->left / (float)bw;
	}
	if (bh) {
		f->mul_val.y = (float)f->height / (float)bh;
		f->add_val.y = (float)f->top / (float)bh;
	}
}

static void crop_render(void *data, gs_effect_t *)
{
	auto *f = static_cast<crop_filter_data *>(data);
	if (!zub_source_process_filter_begin(f->base.source, GS_RGBA, ZUB_DIRECT_RENDER_NEVER))
		return;
	gs_effect_set_vec2(f->mul_val_param, &f->mul_val);
	gs_effect_set_vec2(f->add_val_param, &f->add_val);
	video_filter_end_premultiplied(f->base.source, f->base.effect, (uint32_t)f->width,
				       (uint32_t)f->height, nullptr);
}

static uint32_t crop_width(void *data)
{
	return (uint32_t) static_cast<crop_filter_data *>(data)->width;
}

static uint32_t crop_height(void *data)
{
	return (uint32_t) static_cast<crop_filter_data *>(data)->height;
}

static void crop_defaults(zub_data_t *settings)
{
	zub_data_set_default_bool(settings, "relative", true);
}

// left and top stay visible because crop_tick uses them in both modes; just their labels change,
// from an amount cut off to a position.
static bool relative_changed(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	const bool relative = zub_data_get_bool(settings, "relative");
	zub_property_set_visible(zub_properties_get(props, "right"), relative);
	zub_property_set_visible(zub_properties_get(props, "bottom"), relative);
	zub_property_set_visible(zub_properties_get(props, "cx"), !relative);
	zub_property_set_visible(zub_properties_get(props, "cy"), !relative);
	zub_property_set_description(zub_properties_get(props, "left"),
				     relative ? module_text("Crop.Left") : "X");
	zub_property_set_description(zub_properties_get(props, "top"),
				     relative ? module_text("Crop.Top") : "Y");
	return true;
}

static zub_properties_t *crop_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *p =
	    zub_properties_add_bool(props, "relative", module_text("Crop.Relative"));
	// relative_changed finds the fields by name, so a field renamed below must be renamed there
	// and in crop_update too.
	zub_property_set_modified_callback(p, relative_changed);
	zub_properties_add_int(props, "left", module_text("Crop.Left"), -8192, 8192, 1);
	zub_properties_add_int(props, "top", module_text("Crop.Top"), -8192, 8192, 1);
	zub_properties_add_int(props, "right", module_text("Crop.Right"), -8192, 8192, 1);
	zub_properties_add_int(props, "bottom", module_text("Crop.Bottom"), -8192, 8192, 1);
	zub_properties_add_int(props, "cx", module_text("Crop.Width"), 0, 8192, 1);
	zub_properties_add_int(props, "cy", module_text("Crop.Height"), 0, 8192, 1);
	return props;
}

static struct zub_source_info make_crop_filter(void)
{
	struct zub_source_info info = {};
	info.id = "crop_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = ZUB_SOURCE_VIDEO | ZUB_SOURCE_SRGB;
	info.get_name = crop_name;
	info.create = crop_create;
	info.destroy = effect_filter_destroy;
	info.get_width = crop_width;
	info.get_height = crop_height;
	info.get_defaults = crop_defaults;
	info.get_properties = crop_properties;
	info.update = crop_update;
	info.video_tick = crop_tick;
	info.video_render = crop_render;
	return info;
}

const struct zub_source_info crop_filter = make_crop_filter();
