/* The sharpness filter in its two versions (they differ only in their records). */
#include "mask-filter-internal.h"
#include "video-filter-records.h"
#include "audio-filter-common.h"

#include "util/bmem.h"
#include "zub-properties.h"

// Draws the target through a sharpening effect, handing over the strength and the target's size on
// each draw. The update callback only stores the strength, so a change shows from the next draw
// on. Both versions run the same callbacks; the records built at the end differ in version number
// and output flags.
static const char *sharpness_name(void *)
{
	return module_text("SharpnessFilter");
}

static void sharpness_update(void *data, zub_data_t *settings)
{
	static_cast<sharpness_filter_data *>(data)->sharpness =
	    (float)zub_data_get_double(settings, "sharpness");
}

static void *sharpness_create(zub_data_t *settings, zub_source_t *source)
{
	auto *f = static_cast<sharpness_filter_data *>(bzalloc(sizeof(sharpness_filter_data)));
	f->base.source = source;
	f->base.effect = video_filter_load_effect("sharpness.effect");
	// The parameter handles below come from the effect, so creation stops here if it did not load.
	// The record is freed first, and null tells the caller that there is no filter.
	if (!f->base.effect) {
		bfree(f);
		return nullptr;
	}
	f->sharpness_param = gs_effect_get_param_by_name(f->base.effect, "sharpness");
	f->texture_width_param = gs_effect_get_param_by_name(f->base.effect, "texture_width");
	f->texture_height_param = gs_effect_get_param_by_name(f->base.effect, "texture_height");
	// Called directly so that the strength from the saved settings is in place before the filter
	// is handed out.
	sharpness_update(f, settings);
	return f;
}

static void sharpness_render(void *data, gs_effect_t *)
{
	auto *f = static_cast<sharpness_filter_data *>(data);
	// When the pass does not begin, the ending call must be left out too.
	if (!zub_source_process_filter_begin(f->base.source, GS_RGBA, ZUB_DIRECT_RENDER_ALLOWED))
		return;
	zub_source_t *target = zub_filter_get_target(f->base.source);
	// Read on each draw because the target can change size between frames without an update of the
	// settings.
	f->texture_width = zub_source_get_width(target);
	f->texture_height = zub_source_get_height(target);
	gs_effect_set_float(f->sharpness_param, f->sharpness);
	gs_effect_set_float(f->texture_width_param, (float)f->texture_width);
	gs_effect_set_float(f->texture_height_param, (float)f->texture_height);
	video_filter_end_premultiplied(f->base.source, f->base.effect, 0, 0, nullptr);
}

static void sharpness_defaults(zub_data_t *settings)
{
	zub_data_set_default_double(settings, "sharpness", 0.08);
}

static zub_properties_t *sharpness_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_float_slider(props, "sharpness", module_text("Sharpness"), 0.0, 1.0,
					0.01);
	return props;
}

static struct zub_source_info make_sharpness_filter(uint32_t version)
{
	struct zub_source_info info = {};
	info.id = "sharpness_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	// Version 0 is marked with the disabled capability and lacks the sRGB flag; any other number
	// gets the sRGB flag and is not marked disabled.
	info.output_flags = version ? ZUB_SOURCE_VIDEO | ZUB_SOURCE_SRGB
				    : ZUB_SOURCE_VIDEO | ZUB_SOURCE_CAP_DISABLED;
	info.get_name = sharpness_name;
	info.create = sharpness_create;
	info.destroy = effect_filter_destroy;
	info.get_defaults = sharpness_defaults;
	info.get_properties = sharpness_properties;
	info.update = sharpness_update;
	info.video_render = sharpness_render;
	info.version = version;
	return info;
}

// The two records share one id, so the version number is what tells them apart.
const struct zub_source_info sharpness_filter = make_sharpness_filter(0);
const struct zub_source_info sharpness_filter_v2 = make_sharpness_filter(2);
