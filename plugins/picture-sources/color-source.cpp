/* The colour source: a rectangle of one colour, registered in three versions that differ
 * only in defaults and flags. */
#include "color-source.h"
#include "srgb-target.h"

#include "zub-module.h"
#include "zub-properties.h"
#include "graphics/vec4.h"
#include "graphics/effect.h"
#include "util/base.h"
#include "util/bmem.h"

#include <math.h>

struct color_source {
	struct vec4 color;
	struct vec4 color_srgb; /* the colour in linear light */
	uint32_t width;
	uint32_t height;
	zub_source_t *src;
};

static const char *color_source_get_name(void *)
{
	return module_text("ColorSource");
}

static float srgb_to_linear(float c)
{
	return c <= 0.04045f ? c / 12.92f : powf((c + 0.055f) / 1.055f, 2.4f);
}

static void color_source_update(void *data, zub_data_t *settings)
{
	struct color_source *context = static_cast<struct color_source *>(data);
	const uint32_t color = (uint32_t)zub_data_get_int(settings, "color");

	vec4_set(&context->color, (float)(color & 0xFF) / 255.0f,
		 (float)((color >> 8) & 0xFF) / 255.0f, (float)((color >> 16) & 0xFF) / 255.0f,
		 (float)((color >> 24) & 0xFF) / 255.0f);
	context->color_srgb = context->color;
	context->color_srgb.x = srgb_to_linear(context->color.x);
	context->color_srgb.y = srgb_to_linear(context->color.y);
	context->color_srgb.z = srgb_to_linear(context->color.z);
	context->width = (uint32_t)zub_data_get_int(settings, "width");
	context->height = (uint32_t)zub_data_get_int(settings, "height");
}

static void *color_source_create(zub_data_t *settings, zub_source_t *source)
{
	struct color_source *context =
	    static_cast<struct color_source *>(bzalloc(sizeof(struct color_source)));
	context->src = source;
	color_source_update(context, settings);
	return context;
}

static void color_source_destroy(void *data)
{
	bfree(data);
}

static zub_properties_t *color_source_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_color_alpha(props, "color", module_text("ColorSource.Color"));
	zub_properties_add_int(props, "width", module_text("ColorSource.Width"), 0, 4096, 1);
	zub_properties_add_int(props, "height", module_text("ColorSource.Height"), 0, 4096, 1);
	return props;
}

static void color_source_render(void *data, gs_effect_t *)
{
	struct color_source *context = static_cast<struct color_source *>(data);

	/* Alpha below one blends in linear light whatever the target asks for.  An opaque
	 * colour on an 8-bit sRGB target replaces what lies below, so its encoded value is
	 * written as it is: encoding every pixel back from linear light is the dearest part
	 * of the fill on a software rasteriser, and gives the same bytes. */
	const bool opaque_on_srgb8 = context->color.w >= 1.0f && picture_target_is_srgb8();
	const bool linear = (gs_get_linear_srgb() && !opaque_on_srgb8) || context->color.w < 1.0f;
	const bool previous = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(linear);

	gs_effect_t *solid = zub_get_base_effect(ZUB_EFFECT_SOLID);
	gs_eparam_t *color = gs_effect_get_param_by_name(solid, "color");
	gs_technique_t *tech = gs_effect_get_technique(solid, "Solid");

	/* Nothing of the target shows through an opaque colour: without blending a software
	 * rasteriser neither reads the target back nor keeps what was drawn below. */
	gs_blend_state_push();
	if (opaque_on_srgb8)
		gs_enable_blending(false);

	gs_effect_set_vec4(color, linear ? &context->color_srgb : &context->color);
	gs_technique_begin(tech);
	gs_technique_begin_pass(tech, 0);
	gs_draw_sprite(nullptr, 0, context->width, context->height);
	gs_technique_end_pass(tech);
	gs_technique_end(tech);

	gs_blend_state_pop();

	gs_enable_framebuffer_srgb(previous);
}

static uint32_t color_source_getwidth(void *data)
{
	return static_cast<struct color_source *>(data)->width;
}

static uint32_t color_source_getheight(void *data)
{
	return static_cast<struct color_source *>(data)->height;
}

static void defaults(zub_data_t *settings, uint32_t color, int cx, int cy)
{
	zub_data_set_default_int(settings, "color", color);
	zub_data_set_default_int(settings, "width", cx);
	zub_data_set_default_int(settings, "height", cy);
}

static void color_source_defaults_v1(zub_data_t *settings)
{
	defaults(settings, 0xFFFFFFFF, 400, 400);
}

static void color_source_defaults_v2(zub_data_t *settings)
{
	defaults(settings, 0xFFFFFFFF, 1920, 1080);
}

static void color_source_defaults_v3(zub_data_t *settings)
{
	defaults(settings, 0xFFD1D1D1, 1920, 1080);
}

static struct zub_source_info make_info(uint32_t version, uint32_t flags,
					void (*get_defaults)(zub_data_t *))
{
	struct zub_source_info info = {};
	info.id = "color_source";
	info.version = version;
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = flags;
	info.create = color_source_create;
	info.destroy = color_source_destroy;
	info.update = color_source_update;
	info.get_name = color_source_get_name;
	info.get_defaults = get_defaults;
	info.get_width = color_source_getwidth;
	info.get_height = color_source_getheight;
	info.video_render = color_source_render;
	info.get_properties = color_source_properties;
	info.icon_type = 2;
	return info;
}

const struct zub_source_info color_source_info_v1 =
    make_info(0, ZUB_SOURCE_VIDEO | ZUB_SOURCE_CUSTOM_DRAW | ZUB_SOURCE_CAP_DISABLED,
	      color_source_defaults_v1);
const struct zub_source_info color_source_info_v2 =
    make_info(2, ZUB_SOURCE_VIDEO | ZUB_SOURCE_CUSTOM_DRAW | ZUB_SOURCE_CAP_DISABLED,
	      color_source_defaults_v2);
const struct zub_source_info color_source_info_v3 = make_info(
    3, ZUB_SOURCE_VIDEO | ZUB_SOURCE_CUSTOM_DRAW | ZUB_SOURCE_SRGB, color_source_defaults_v3);
