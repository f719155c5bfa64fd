/* The GPU delay filter: renders each frame of any video source into one of a ring of
 * render targets and draws the oldest one, delaying the picture by a set time. */
#include "delay-filter-internal.h"
#include "video-filter-records.h"
#include "audio-filter-common.h"

#include "zub.h"
#include "zub-properties.h"
#include "zub-video.h"
#include "graphics/effect.h"

// Delays a picture by keeping a ring of render targets with the oldest at the front. The tick
// measures the target source and the frame interval and sizes the ring from them. The first render
// after a tick takes the front target, draws the current picture into it and puts it at the back;
// each render then shows the new front. New settings or a new picture size empty the ring, and
// while it is empty the filter is skipped.
static const char *gpu_delay_name(void *)
{
	return module_text("GPUDelayFilter");
}

// The ring holds pointers, so the caller must either destroy the result or push it back. The ring
// must not be empty.
static gs_texrender_t *pop_oldest(struct gpu_delay_data *f)
{
	gs_texrender_t *target;
	circular_buffer_pop_front(&f->frames, &target, sizeof(target));
	return target;
}

static void free_targets(struct gpu_delay_data *f)
{
	zub_enter_graphics();
	while (f->frames.size)
		gs_texrender_destroy(pop_oldest(f));
	zub_leave_graphics();
}

static void gpu_delay_update(void *data, zub_data_t *settings)
{
	auto *f = static_cast<gpu_delay_data *>(data);
	// Milliseconds to nanoseconds, the unit of the frame interval: 100 ms becomes 100000000.
	f->delay = (uint64_t)zub_data_get_int(settings, "delay_ms") * 1000000ULL;
	f->cx = 0;
	f->cy = 0;
	// Zero differs from a real frame interval, so the next tick with a valid target calls
	// resize_ring and rebuilds the ring for the new delay.
	f->interval = 0;
	free_targets(f);
	circular_buffer_free(&f->frames);
}

static void *gpu_delay_create(zub_data_t *settings, zub_source_t *source)
{
	auto *f = static_cast<gpu_delay_data *>(bzalloc(sizeof(gpu_delay_data)));
	f->source = source;
	zub_source_update(source, settings);
	return f;
}

static void gpu_delay_destroy(void *data)
{
	auto *f = static_cast<gpu_delay_data *>(data);
	free_targets(f);
	circular_buffer_free(&f->frames);
	bfree(f);
}

static void resize_ring(struct gpu_delay_data *f, uint64_t interval)
{
	if (!f->target_valid) {
		free_targets(f);
		return;
	}
	f->interval = interval;
	// Whole frames only, the remainder is dropped: 100 ms at 60 fps is 100000000 / 16666666 = 6
	// targets, while 10 ms gives 0 and leaves the ring empty.
	const size_t count = (size_t)(f->delay / interval);
	size_t held = f->frames.size / sizeof(gs_texrender_t *);

	zub_enter_graphics();
	for (; held < count; held++) {
		gs_texrender_t *target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
		circular_buffer_push_back(&f->frames, &target, sizeof(target));
	}
	// Surplus targets leave from the front, so the most recent pictures survive a shorter ring.
	for (; held > count; held--)
		gs_texrender_destroy(pop_oldest(f));
	zub_leave_graphics();
}

static void gpu_delay_tick(void *data, float)
{
	auto *f = static_cast<gpu_delay_data *>(data);
	f->processed = false;

	zub_source_t *target = zub_filter_get_target(f->source);
	if (!target) {
		f->target_valid = false;
		return;
	}
	const uint32_t cx = zub_source_get_base_width(target);
	const uint32_t cy = zub_source_get_base_height(target);
	f->target_valid = cx && cy;
	if (!f->target_valid)
		return;

	// The held pictures have the old size, so they are dropped; the zeroed interval has the ring
	// refilled further down in this same tick.
	if (cx != f->cx || cy != f->cy) {
		f->cx = cx;
		f->cy = cy;
		f->interval = 0;
		free_targets(f);
	}

	struct zub_video_info ovi = {};
	zub_get_video_info(&ovi);
	// A zero frame rate would divide by zero below.
	if (!ovi.fps_num)
		return;
	const uint64_t interval = (uint64_t)ovi.fps_den * 1000000000ULL / ovi.fps_num;
	if (interval != f->interval)
		resize_ring(f, interval);
}

static void draw_oldest(struct gpu_delay_data *f)
{
	gs_texrender_t *oldest;
	circular_buffer_peek_front(&f->frames, &oldest, sizeof(oldest));
	gs_texture_t *texture = gs_texrender_get_texture(oldest);
	// A front target that has no texture yet draws nothing.
	if (!texture)
		return;

	gs_effect_t *effect = zub_get_base_effect(ZUB_EFFECT_DEFAULT);
	gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
	const bool previous = gs_framebuffer_srgb_enabled();
	const bool linear = gs_get_linear_srgb();
	// Framebuffer encoding and texture decoding must be switched together, otherwise the picture
	// would come out too bright or too dark.
	gs_enable_framebuffer_srgb(linear);
	if (linear)
		gs_effect_set_texture_srgb(image, texture);
	else
		gs_effect_set_texture(image, texture);
	while (gs_effect_loop(effect, "Draw"))
		gs_draw_sprite(texture, 0, f->cx, f->cy);
	gs_enable_framebuffer_srgb(previous);
}

static void render_into_ring(struct gpu_delay_data *f, zub_source_t *target, zub_source_t *parent)
{
	gs_texrender_t *render = pop_oldest(f);
	gs_texrender_reset(render);

	gs_blend_state_push();
	// Source times one plus destination times zero replaces what the target held, alpha included,
	// instead of blending over it.
	gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
	if (gs_texrender_begin(render, f->cx, f->cy)) {
		struct vec4 clear;
		vec4_zero(&clear);
		gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
		gs_ortho(0.0f, (float)f->cx, 0.0f, (float)f->cy, -100.0f, 100.0f);
		const uint32_t flags = zub_source_get_output_flags(target);
		if (target != parent || (flags & (ZUB_SOURCE_ASYNC | ZUB_SOURCE_CUSTOM_DRAW)))
			zub_source_video_render(target);
		else
			zub_source_default_render(target);
		gs_texrender_end(render);
	}
	gs_blend_state_pop();

	// The target goes back even when the drawing could not begin, so the ring keeps its length and
	// no target is lost.
	circular_buffer_push_back(&f->frames, &render, sizeof(render));
}

static void gpu_delay_render(void *data, gs_effect_t *)
{
	auto *f = static_cast<gpu_delay_data *>(data);
	zub_source_t *target = zub_filter_get_target(f->source);
	zub_source_t *parent = zub_filter_get_parent(f->source);

	if (!f->target_valid || !target || !parent || !f->frames.size) {
		zub_source_skip_video_filter(f->source);
		return;
	}
	// The tick clears this flag. Without it, a source drawn several times in one frame would
	// advance the ring each time and shorten the delay.
	if (!f->processed) {
		render_into_ring(f, target, parent);
		f->processed = true;
	}
	draw_oldest(f);
}

static zub_properties_t *gpu_delay_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *p =
	    zub_properties_add_int(props, "delay_ms", module_text("DelayMs"), 0, 500, 1);
	zub_property_int_set_suffix(p, " ms");
	return props;
}

static struct zub_source_info make_gpu_delay(void)
{
	struct zub_source_info info = {};
	info.id = "gpu_delay";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = ZUB_SOURCE_VIDEO;
	info.get_name = gpu_delay_name;
	info.create = gpu_delay_create;
	info.destroy = gpu_delay_destroy;
	info.get_properties = gpu_delay_properties;
	info.update = gpu_delay_update;
	info.video_tick = gpu_delay_tick;
	info.video_render = gpu_delay_render;
	return info;
}

const struct zub_source_info gpu_delay = make_gpu_delay();
