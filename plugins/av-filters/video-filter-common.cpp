/* Effect loading, the shared destroy callback, premultiplied drawing and colour helpers
 * of the video filters. */
#include "video-filter-common.h"

#include "util/base.h"
#include "util/bmem.h"
#include "zub-module.h"
#include "zub-video.h"
#include "graphics/effect.h"

// Gives the video filters their effect handling, blending and colour conversion. Loading and
// destroying wrap just the graphics calls in the graphics context, leaving logging and freeing
// outside it; a file that is not found skips the compile and shares the warning path.
gs_effect_t *video_filter_load_effect(const char *file)
{
	char *path = zub_find_module_file(zub_current_module(), file);
	gs_effect_t *effect = nullptr;
	char *errors = nullptr;

	zub_enter_graphics();
	if (path)
		effect = gs_effect_create_from_file(path, &errors);
	zub_leave_graphics();

	if (!effect)
		blog(LOG_WARNING, "[av-filters] Could not load effect '%s': %s", file,
		     errors ? errors : "file not found");
	bfree(errors);
	bfree(path);
	return effect;
}

void effect_filter_destroy(void *data)
{
	auto *filter = static_cast<effect_filter *>(data);
	zub_enter_graphics();
	gs_effect_destroy(filter->effect);
	zub_leave_graphics();
	bfree(data);
}

void video_filter_end_premultiplied(zub_source_t *filter, gs_effect_t *effect, uint32_t cx,
				    uint32_t cy, const char *tech)
{
	gs_blend_state_push();
	// The source factor is ONE because the colour already contains its alpha: half-opaque white
	// arrives as 0.5, and multiplying by alpha again would darken it to 0.25.
	gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	if (tech)
		zub_source_process_filter_tech_end(filter, effect, cx, cy, tech);
	else
		zub_source_process_filter_end(filter, effect, cx, cy);
	gs_blend_state_pop();
}

void color_from_setting(struct vec4 *dst, uint32_t color)
{
	// For example 0x80FF4020 gives red 32/255, green 64/255, blue 1.0 and alpha 128/255, about
	// 0.5.
	vec4_set(dst, (float)(color & 0xFF) / 255.0f, (float)((color >> 8) & 0xFF) / 255.0f,
		 (float)((color >> 16) & 0xFF) / 255.0f, (float)(color >> 24) / 255.0f);
}

void color_from_setting_linear(struct vec4 *dst, uint32_t color)
{
	color_from_setting(dst, color);
	vec4_srgb_to_linear(dst);
}
