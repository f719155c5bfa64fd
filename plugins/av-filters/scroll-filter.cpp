/* The scroll filter: moves the picture at a set speed on each axis, wrapping around or
 * stopping at the edge, optionally inside a window of fixed width or height. */
#include "geometry-filter-internal.h"
#include "video-filter-records.h"
#include "audio-filter-common.h"

#include "util/bmem.h"
#include "zub-properties.h"
#include "zub-video.h"
#include "graphics/effect.h"

// Moves the picture by shifting its texture coordinates a little further on every tick.
// scroll_tick adds speed times elapsed time to the offset, scroll_render passes the offset and a
// window factor to the crop effect, and scroll_update makes the sampler that decides what lies
// beyond the edge. size_i flows the other way: a draw stores the reciprocal of the target's size
// and the next tick uses it to turn pixels into fractions. The offset therefore stands still until
// a target with a size has been drawn.
static const char *scroll_name(void *)
{
	return module_text("ScrollFilter");
}

static void scroll_update(void *data, zub_data_t *settings)
{
	auto *f = static_cast<scroll_filter_data *>(data);
	f->limit_cx = zub_data_get_bool(settings, "limit_cx");
	f->limit_cy = zub_data_get_bool(settings, "limit_cy");
	f->cx = (uint32_t)zub_data_get_int(settings, "cx");
	f->cy = (uint32_t)zub_data_get_int(settings, "cy");
	f->speed.x = (float)zub_data_get_double(settings, "speed_x");
	f->speed.y = (float)zub_data_get_double(settings, "speed_y");
	f->loop = zub_data_get_bool(settings, "loop");

	struct gs_sampler_desc desc = {};
	desc.filter = GS_FILTER_LINEAR;
	// Wrapping repeats the picture beyond its edge, which makes the jump back in advance
	// invisible. Without looping, coordinates outside the picture read the zero border colour, so
	// it leaves an empty area behind.
	desc.address_u = f->loop ? GS_ADDRESS_WRAP : GS_ADDRESS_BORDER;
	desc.address_v = desc.address_u;
	desc.address_w = GS_ADDRESS_CLAMP;
	desc.border_color = 0;
	// The old sampler is destroyed and replaced within one graphics section, so that a draw does
	// not meet the destroyed one.
	zub_enter_graphics();
	gs_samplerstate_destroy(f->sampler);
	f->sampler = gs_samplerstate_create(&desc);
	zub_leave_graphics();

	// A stopped axis returns to its start; otherwise the picture would stay shifted by whatever
	// offset it had reached.
	if (f->speed.x == 0.0f)
		f->offset.x = 0.0f;
	if (f->speed.y == 0.0f)
		f->offset.y = 0.0f;
}

static void *scroll_create(zub_data_t *settings, zub_source_t *source)
{
	auto *f = static_cast<scroll_filter_data *>(bzalloc(sizeof(scroll_filter_data)));
	f->base.source = source;
	f->base.effect = video_filter_load_effect("crop_filter.effect");
	// Without the effect there are no parameters to look up, so the record is freed and null
	// reports the failed creation.
	if (!f->base.effect) {
		bfree(f);
		return nullptr;
	}
	f->add_val_param = gs_effect_get_param_by_name(f->base.effect, "add_val");
	f->mul_val_param = gs_effect_get_param_by_name(f->base.effect, "mul_val");
	f->image_param = gs_effect_get_param_by_name(f->base.effect, "image");
	// The sampler is not created in this function. It comes from scroll_update, which is reached
	// through the source's update instead of a direct call.
	zub_source_update(source, settings);
	return f;
}

static void scroll_destroy(void *data)
{
	auto *f = static_cast<scroll_filter_data *>(data);
	zub_enter_graphics();
	gs_effect_destroy(f->base.effect);
	gs_samplerstate_destroy(f->sampler);
	zub_leave_graphics();
	bfree(f);
}

static float advance(float offset, float step, bool loop)
{
	offset += step;
	if (offset > 1.0f)
		offset = loop ? offset - 1.0f : 1.0f;
	return offset;
}

static void scroll_tick(void *data, float seconds)
{
	auto *f = static_cast<scroll_filter_data *>(data);
	// Speed is in pixels per second. On a target 1920 wide, a speed of 192 over half a second adds
	// 192 * 0.5 / 1920 = 0.05.
	f->offset.x = advance(f->offset.x, f->size_i.x * f->speed.x * seconds, f->loop);
	f->offset.y = advance(f->offset.y, f->size_i.y * f->speed.y * seconds, f->loop);
}

static void scroll_render(void *data, gs_effect_t *)
{
	auto *f = static_cast<scroll_filter_data *>(data);
	zub_source_t *target = zub_filter_get_target(f->base.source);
	const uint32_t bw = zub_source_get_base_width(target);
	const uint32_t bh = zub_source_get_base_height(target);
	// Each limit is loaded once into a local, so the factor and the drawn size of this frame agree
	// even if the settings change meanwhile.
	const uint32_t cx = f->limit_cx ? f->cx.load() : bw;
	const uint32_t cy = f->limit_cy ? f->cy.load() : bh;

	if (!bw || !bh) {
		// A zero size_i makes the next steps zero, so the offset holds while the target has no
		// size. The return also keeps the divisions below from dividing by zero.
		vec2_zero(&f->size_i);
		zub_source_skip_video_filter(f->base.source);
		return;
	}
	vec2_set(&f->size_i, 1.0f / (float)bw, 1.0f / (float)bh);
	struct vec2 mul;
	// The window's share of the picture: 480 out of 1920 gives 0.25, and an axis without a limit
	// gives 1.
	vec2_set(&mul, (float)cx / (float)bw, (float)cy / (float)bh);

	if (!zub_source_process_filter_begin(f->base.source, GS_RGBA, ZUB_DIRECT_RENDER_NEVER))
		return;
	gs_effect_set_vec2(f->add_val_param, &f->offset);
	gs_effect_set_vec2(f->mul_val_param, &mul);
	gs_effect_set_next_sampler(f->image_param, f->sampler);
	video_filter_end_premultiplied(f->base.source, f->base.effect, cx, cy, nullptr);
}

// Reports the same width that scroll_render draws: the limit when set, otherwise the target's own
// width.
static uint32_t scroll_width(void *data)
{
	auto *f = static_cast<scroll_filter_data *>(data);
	return f->limit_cx ? f->cx.load()
			   : zub_source_get_base_width(zub_filter_get_target(f->base.source));
}

static uint32_t scroll_height(void *data)
{
	auto *f = static_cast<scroll_filter_data *>(data);
	return f->limit_cy ? f->cy.load()
			   : zub_source_get_base_height(zub_filter_get_target(f->base.source));
}

// Scrolling starts from the beginning each time the source is shown.
static void scroll_show(void *data)
{
	vec2_zero(&static_cast<scroll_filter_data *>(data)->offset);
}

static void scroll_defaults(zub_data_t *settings)
{
	zub_data_set_default_bool(settings, "limit_cx", false);
	zub_data_set_default_bool(settings, "limit_cy", false);
	zub_data_set_default_int(settings, "cx", 100);
	zub_data_set_default_int(settings, "cy", 100);
	zub_data_set_default_bool(settings, "loop", true);
}

// Both check boxes share this callback. It sets both fields from the settings, so it need not know
// which box changed.
static bool limit_changed(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	zub_property_set_visible(zub_properties_get(props, "cx"),
				 zub_data_get_bool(settings, "limit_cx"));
	zub_property_set_visible(zub_properties_get(props, "cy"),
				 zub_data_get_bool(settings, "limit_cy"));
	return true;
}

static zub_properties_t *scroll_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	// A negative speed moves the offset the other way.
	zub_properties_add_float_slider(props, "speed_x", module_text("ScrollFilter.SpeedX"),
					-500.0, 500.0, 1.0);
	zub_properties_add_float_slider(props, "speed_y", module_text("ScrollFilter.SpeedY"),
					-500.0, 500.0, 1.0);
	zub_property_t *p =
	    zub_properties_add_bool(props, "limit_cx", module_text("ScrollFilter.LimitWidth"));
	zub_property_set_modified_callback(p, limit_changed);
	// The lower bound of 1 keeps the editor from offering a window without width.
	zub_properties_add_int(props, "cx", module_text("Crop.Width"), 1, 8192, 1);
	p = zub_properties_add_bool(props, "limit_cy", module_text("ScrollFilter.LimitHeight"));
	zub_property_set_modified_callback(p, limit_changed);
	zub_properties_add_int(props, "cy", module_text("Crop.Height"), 1, 8192, 1);
	zub_properties_add_bool(props, "loop", module_text("ScrollFilter.Loop"));
	return props;
}

static struct zub_source_info make_scroll_filter(void)
{
	struct zub_source_info info = {};
	info.id = "scroll_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = ZUB_SOURCE_VIDEO | ZUB_SOURCE_SRGB;
	info.get_name = scroll_name;
	info.create = scroll_create;
	info.destroy = scroll_destroy;
	info.get_width = scroll_width;
	info.get_height = scroll_height;
	info.get_defaults = scroll_defaults;
	info.get_properties = scroll_properties;
	info.update = scroll_update;
	info.show = scroll_show;
	info.video_tick = scroll_tick;
	info.video_render = scroll_render;
	return info;
}

const struct zub_source_info scroll_filter = make_scroll_filter();
