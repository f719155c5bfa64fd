/* The luma key in its two versions: pixels above a maximum or below a minimum brightness
 * become transparent, each limit with a soft edge. */
#include "key-filter-internal.h"
#include "video-filter-records.h"
#include "audio-filter-common.h"

#include "util/bmem.h"
#include "zub-properties.h"
#include "graphics/effect.h"

// Keys by brightness through an effect file, keeping one instance for both versions.
// luma_key_create loads the effect, looks up its four parameters and runs luma_key_update once, so
// the first frame already has its limits. At render time luma_key_begin opens the filter pass and
// uploads the stored limits, and the render function of each version closes the pass in its own
// way. The two records differ in effect file, closing call and flags; settings, defaults and form
// are shared.
static const char *luma_key_name(void *)
{
	return module_text("LumaKeyFilter");
}

// Only stores the values; luma_key_begin hands them to the effect on each frame, so a change shows
// from the next render on.
static void luma_key_update(void *data, zub_data_t *settings)
{
	auto *f = static_cast<luma_key_data *>(data);
	f->luma_max = (float)zub_data_get_double(settings, "luma_max");
	f->luma_min = (float)zub_data_get_double(settings, "luma_min");
	f->luma_max_smooth = (float)zub_data_get_double(settings, "luma_max_smooth");
	f->luma_min_smooth = (float)zub_data_get_double(settings, "luma_min_smooth");
}

static void *luma_key_create(zub_data_t *settings, zub_source_t *source, const char *file)
{
	auto *f = static_cast<luma_key_data *>(bzalloc(sizeof(luma_key_data)));
	f->base.source = source;
	f->base.effect = video_filter_load_effect(file);
	// Without its effect the filter can't draw, so creation fails with null. The struct is the
	// only thing to release at this point.
	if (!f->base.effect) {
		bfree(f);
		return nullptr;
	}
	f->luma_max_param = gs_effect_get_param_by_name(f->base.effect, "lumaMax");
	f->luma_min_param = gs_effect_get_param_by_name(f->base.effect, "lumaMin");
	f->luma_max_smooth_param = gs_effect_get_param_by_name(f->base.effect, "lumaMaxSmooth");
	f->luma_min_smooth_param = gs_effect_get_param_by_name(f->base.effect, "lumaMinSmooth");
	// Runs last so that the zeroed limits from bzalloc are replaced before anything renders; a
	// luma_max of 0 is not the default of 1.0.
	luma_key_update(f, settings);
	return f;
}

static void *luma_key_create_v1(zub_data_t *settings, zub_source_t *source)
{
	return luma_key_create(settings, source, "luma_key_filter.effect");
}

static void *luma_key_create_v2(zub_data_t *settings, zub_source_t *source)
{
	return luma_key_create(settings, source, "luma_key_filter_v2.effect");
}

// False means that no pass was opened, so the caller must not call an end function. The parameters
// are set between begin and end, because the draw happens in the end call.
static bool luma_key_begin(struct luma_key_data *f)
{
	if (!zub_source_process_filter_begin(f->base.source, GS_RGBA, ZUB_DIRECT_RENDER_ALLOWED))
		return false;
	gs_effect_set_float(f->luma_max_param, f->luma_max);
	gs_effect_set_float(f->luma_min_param, f->luma_min);
	gs_effect_set_float(f->luma_max_smooth_param, f->luma_max_smooth);
	gs_effect_set_float(f->luma_min_smooth_param, f->luma_min_smooth);
	return true;
}

static void luma_key_render_v1(void *data, gs_effect_t *)
{
	auto *f = static_cast<luma_key_data *>(data);
	if (luma_key_begin(f))
		zub_source_process_filter_end(f->base.source, f->base.effect, 0, 0);
}

static void luma_key_render_v2(void *data, gs_effect_t *)
{
	auto *f = static_cast<luma_key_data *>(data);
	if (luma_key_begin(f))
		video_filter_end_premultiplied(f->base.source, f->base.effect, 0, 0, nullptr);
}

// The defaults span the whole range, 0.0 to 1.0, with no soft edge, so a new filter starts with
// its limits at the two ends of the brightness scale.
static void luma_key_defaults(zub_data_t *settings)
{
	zub_data_set_default_double(settings, "luma_max", 1.0);
	zub_data_set_default_double(settings, "luma_max_smooth", 0.0);
	zub_data_set_default_double(settings, "luma_min", 0.0);
	zub_data_set_default_double(settings, "luma_min_smooth", 0.0);
}

static zub_properties_t *luma_key_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_float_slider(props, "luma_max", module_text("Luma.LumaMax"), 0.0, 1.0,
					0.0001);
	zub_properties_add_float_slider(props, "luma_max_smooth", module_text("Luma.LumaMaxSmooth"),
					0.0, 1.0, 0.0001);
	zub_properties_add_float_slider(props, "luma_min", module_text("Luma.LumaMin"), 0.0, 1.0,
					0.0001);
	zub_properties_add_float_slider(props, "luma_min_smooth", module_text("Luma.LumaMinSmooth"),
					0.0, 1.0, 0.0001);
	return props;
}

// Version 0 selects the older callbacks and the disabled flag, any other value the newer ones.
// Both records carry the same id, so the version number is what tells them apart.
static struct zub_source_info make_luma_key(uint32_t version)
{
	struct zub_source_info info = {};
	info.id = "luma_key_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = version ? ZUB_SOURCE_VIDEO | ZUB_SOURCE_SRGB
				    : ZUB_SOURCE_VIDEO | ZUB_SOURCE_CAP_DISABLED;
	info.get_name = luma_key_name;
	info.create = version ? luma_key_create_v2 : luma_key_create_v1;
	info.destroy = effect_filter_destroy;
	info.get_defaults = luma_key_defaults;
	info.get_properties = luma_key_properties;
	info.update = luma_key_update;
	info.video_render = version ? luma_key_render_v2 : luma_key_render_v1;
	info.version = version;
	return info;
}

const struct zub_source_info luma_key_filter = make_luma_key(0);
const struct zub_source_info luma_key_filter_v2 = make_luma_key(2);
