/* The filter record "beauty_effect_filter" and its callbacks. */
#include "beauty-effect-filter.h"

#include "beauty-commands.h"
#include "effect-handle.h"

#include <graphics/effect.h>
#include <graphics/vec4.h>
#include <util/base.h>
#include <util/bmem.h>
#include <util/platform.h>
#include <zub-module.h>
#include <zub-source-filters.h>
#include <zub.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{

// Sends the parent's picture through the shared effect engine: it is drawn into a render target,
// copied to system memory, handed to the engine, uploaded to a texture and drawn. Commands in the
// settings are tried in create and update; render starts the engine once a size is known, then
// runs a catch-up pass for those still waiting. Render also detects size changes, and the texture,
// frame buffer and staging surface must follow the new size before the engine gets a frame.
constexpr uint64_t kFirstWaitNs = 1000000000ULL;
constexpr uint64_t kLongestWaitNs = 30000000000ULL;

std::atomic<uint64_t (*)()> startClock{nullptr};
std::atomic<uint64_t> stagedFrames{0};

uint64_t Now()
{
	// Loaded once, so the null test and the call use the same pointer even if
	// beauty_effect_set_clock changes it in between.
	uint64_t (*clock)() = startClock.load();
	return clock ? clock() : os_gettime_ns();
}

/* Set once a filter has reached the engine: a destroy before that has no handle to end
 * and need not start the engine (and its EGL) only to stop it. */
std::atomic<bool> engineReached{false};

} // namespace

EffectHandle &BeautyEngine()
{
	// Raised on every access, including a mere isInitialized query, so that destroy knows there
	// may be a handle to end.
	engineReached = true;
	return Singleton<EffectHandle>::get_instance();
}

namespace
{

EffectHandle &Engine()
{
	return BeautyEngine();
}

const char *beauty_effect_filter_get_name(void *)
{
	return module_text("Tavi美颜");
}

void beauty_effect_filter_log_settings(zub_data_t *settings)
{
	blog(LOG_DEBUG, "BeautyEffect:Update:%s", zub_data_get_json(settings));
}

void *beauty_effect_filter_create(zub_data_t *settings, zub_source_t *source)
{
	// Zeroed memory is the starting state the other callbacks rely on: size 0 makes the first
	// render set the size, null pointers mark resources not yet made, and enabled and applied are
	// false.
	auto *filter = static_cast<beauty_effect_filter_data *>(bzalloc(sizeof(beauty_effect_filter_data)));
	filter->context = source;
	if (settings) {
		filter->settings = settings;
		beauty_effect_filter_log_settings(settings);
		BeautyEffect::UpdateBeautyConfig(filter, settings);
	}
	zub_enter_graphics();
	filter->texrender = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	zub_leave_graphics();
	return filter;
}

void beauty_effect_filter_destroy(void *data)
{
	auto *filter = static_cast<beauty_effect_filter_data *>(data);
	zub_enter_graphics();
	gs_texrender_destroy(filter->texrender);
	if (filter->texture)
		gs_texture_destroy(filter->texture);
	if (filter->stagesurf)
		gs_stagesurface_destroy(filter->stagesurf);
	zub_leave_graphics();
	// Plane 0 is the one plane render allocates, with bmalloc, so it needs this separate bfree
	// before the instance goes.
	bfree(filter->frame.data[0]);
	if (engineReached)
		Engine().DestroyHandle();
	bfree(filter);
}

uint32_t beauty_effect_filter_get_width(void *data)
{
	// Gives the aligned width, not the parent's own, because that is the width drawn. It is 0
	// until a render has seen a parent with a size.
	return static_cast<beauty_effect_filter_data *>(data)->width;
}

uint32_t beauty_effect_filter_get_height(void *data)
{
	return static_cast<beauty_effect_filter_data *>(data)->height;
}

void beauty_effect_filter_get_defaults(zub_data_t *) {}

zub_properties_t *beauty_effect_filter_get_properties(void *)
{
	return zub_properties_create();
}

void beauty_effect_filter_update(void *data, zub_data_t *settings)
{
	if (!settings)
		return;
	auto *filter = static_cast<beauty_effect_filter_data *>(data);
	// Kept so that render can apply the waiting commands later, when the engine has become ready.
	filter->settings = settings;
	beauty_effect_filter_log_settings(settings);
	BeautyEffect::UpdateBeautyConfig(filter, settings);
}

/* The parent drawn at the aligned size into the render target. */
void RenderParent(beauty_effect_filter_data *filter, gs_effect_t *effect)
{
	gs_texrender_reset(filter->texrender);
	if (!gs_texrender_begin(filter->texrender, filter->width, filter->height))
		return;
	if (zub_source_process_filter_begin(filter->context, GS_RGBA, ZUB_DIRECT_RENDER_NEVER)) {
		gs_blend_state_push();
		gs_projection_push();
		// One unit per pixel of the aligned size. A parent 1080 wide is thus stretched over 1088
		// pixels, not padded.
		gs_ortho(0.0f, (float)filter->width, 0.0f, (float)filter->height, -1.0f, 1.0f);
		gs_set_cull_mode(GS_NEITHER);
		gs_reset_blend_state();
		// ONE and ZERO replace the target's pixels, alpha included, so the engine receives the
		// parent's values unblended.
		gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
		gs_enable_depth_test(false);
		gs_enable_stencil_test(false);
		gs_enable_stencil_write(false);
		gs_enable_color(true, true, true, true);
		struct vec4 clear;
		vec4_zero(&clear);
		gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
		zub_source_process_filter_end(filter->context, effect, filter->width,
					      filter->height);
		// Popped in the reverse order of the pushes, and only on the path that pushed. The render
		// target is ended below in either case.
		gs_projection_pop();
		gs_blend_state_pop();
	}
	gs_texrender_end(filter->texrender);
}

/* The render target read back into the frame buffer.  A staging surface may have rows
 * wider than the frame's: each row is copied alone and the frame keeps rows of exactly
 * width x 4 bytes, which the engine's upload expects. */
void ReadBack(beauty_effect_filter_data *filter)
{
	// The surface is reused from frame to frame and rebuilt only when its size differs, since the
	// copy below assumes filter->height rows of the frame's width.
	if (!filter->stagesurf || gs_stagesurface_get_width(filter->stagesurf) != filter->width ||
	    gs_stagesurface_get_height(filter->stagesurf) != filter->height) {
		if (filter->stagesurf)
			gs_stagesurface_destroy(filter->stagesurf);
		filter->stagesurf = gs_stagesurface_create(filter->width, filter->height, GS_RGBA);
	}
	gs_stage_texture(filter->stagesurf, gs_texrender_get_texture(filter->texrender));
	// Counted when the copy is issued, so a frame whose map fails below is included.
	stagedFrames++;
	uint8_t *mapped = nullptr;
	uint32_t pitch = 0;
	if (!gs_stagesurface_map(filter->stagesurf, &mapped, &pitch)) {
		blog(LOG_DEBUG, "unable to stage texture!!! bad news!");
		return;
	}
	const uint32_t row = filter->frame.linesize[0];
	// For width 1376 a frame row is 5504 bytes; with a pitch of 5632 the last 128 bytes of each
	// mapped row are left out. The smaller value keeps the copy inside both rows.
	const uint32_t copy = std::min(pitch, row);
	for (uint32_t y = 0; y < filter->height; y++)
		memcpy(filter->frame.data[0] + (size_t)y * row, mapped + (size_t)y * pitch, copy);
	gs_stagesurface_unmap(filter->stagesurf);
}

void beauty_effect_filter_render(void *data, gs_effect_t *effect)
{
	auto *filter = static_cast<beauty_effect_filter_data *>(data);
	zub_source_t *parent = zub_filter_get_parent(filter->context);
	const uint32_t w = zub_source_get_base_width(parent);
	const uint32_t h = zub_source_get_base_height(parent);
	if (!w || !h) {
		zub_source_skip_video_filter(filter->context);
		return;
	}
	// Rounds up to a multiple of 32: 1080 becomes 1088, while 1920 stays 1920.
	const uint32_t aligned = (w + 31) & ~31u;
	if (aligned != filter->width || h != filter->height) {
		filter->width = aligned;
		filter->height = h;
		// The texture has no size check of its own, so dropping it here is what makes the code
		// below create one at the new size. The frame buffer and staging surface compare their
		// sizes themselves.
		if (filter->texture) {
			gs_texture_destroy(filter->texture);
			filter->texture = nullptr;
		}
		Engine().SetWidthHeight((int)filter->width, (int)filter->height);
	}
	if (!Engine().isInitialized()) {
		// The parent is passed through for this frame even if the start succeeds; processing
		// begins with a later render.
		beauty_effect_filter_init_engine(filter, false);
		zub_source_skip_video_filter(filter->context);
		return;
	}
	// Catches up on commands that waited for the engine. It comes before the enabled test because
	// the pass can also change that switch, and it stops once applied is set.
	if (!filter->applied && filter->settings) {
		beauty_effect_filter_log_settings(filter->settings);
		BeautyEffect::UpdateBeautyConfig(filter, filter->settings);
	}
	// Beauty is off until a command enables it. Leaving here avoids the readback and the blocking
	// engine call.
	if (!filter->enabled) {
		zub_source_skip_video_filter(filter->context);
		return;
	}
	if (!effect)
		effect = zub_get_base_effect(ZUB_EFFECT_DEFAULT);

	RenderParent(filter, effect);

	zub_source_frame &frame = filter->frame;
	if (frame.width != aligned || frame.height != h) {
		bfree(frame.data[0]);
		// 1920 x 1080 takes 8294400 bytes. The cast comes first so that the product is computed in
		// size_t rather than in 32 bits.
		frame.data[0] = static_cast<uint8_t *>(bmalloc((size_t)aligned * h * 4));
		frame.linesize[0] = aligned * 4;
		frame.format = VIDEO_FORMAT_RGBA;
		frame.width = aligned;
		frame.height = h;
		frame.flip = false;
	}
	ReadBack(filter);
	if (!filter->texture) {
		// Created without data and as dynamic, because its content is replaced on each processed
		// frame.
		filter->texture = gs_texture_create(aligned, h, GS_RGBA, 1, nullptr, GS_DYNAMIC);
		gs_texture_set_image(filter->texture, frame.data[0], frame.linesize[0], false);
	}
	// The upload after this reads the same buffer, so the engine's result must be in the frame by
	// the time process returns.
	Engine().process(&frame);
	gs_texture_set_image(filter->texture, frame.data[0], frame.linesize[0], false);

	/* The frame holds the parent's encoded values: drawn like any source texture, it is
	 * decoded when the target encodes, so the picture keeps its brightness. */
	const bool linear = gs_get_linear_srgb();
	// Saved so that the caller's framebuffer setting can be put back after the draw.
	const bool previous = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(linear);
	gs_technique_t *tech = gs_effect_get_technique(effect, "Draw");
	gs_technique_begin(tech);
	gs_technique_begin_pass(tech, 0);
	gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
	if (linear)
		gs_effect_set_texture_srgb(image, filter->texture);
	else
		gs_effect_set_texture(image, filter->texture);
	gs_draw_sprite(filter->texture, 0, aligned, h);
	gs_technique_end_pass(tech);
	gs_technique_end(tech);
	gs_enable_framebuffer_srgb(previous);
}

struct zub_source_info MakeInfo()
{
	struct zub_source_info info = {};
	info.id = "beauty_effect_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = ZUB_SOURCE_VIDEO;
	info.get_name = beauty_effect_filter_get_name;
	info.create = beauty_effect_filter_create;
	info.destroy = beauty_effect_filter_destroy;
	info.get_width = beauty_effect_filter_get_width;
	info.get_height = beauty_effect_filter_get_height;
	info.get_defaults = beauty_effect_filter_get_defaults;
	info.get_properties = beauty_effect_filter_get_properties;
	info.update = beauty_effect_filter_update;
	info.video_render = beauty_effect_filter_render;
	return info;
}

} // namespace

// A const at namespace scope is private to its file in C++; the extern declaration in the included
// header is what lets other files link to it.
const struct zub_source_info beauty_effect_filter_info = MakeInfo();

std::string beauty_effect_resource_root()
{
	// The returned string is copied and freed here. A null path becomes an empty root, which
	// beauty_effect_filter_init_engine treats as a reason not to start.
	char *path = os_get_executable_path_ptr("beauty_res");
	std::string root = path ? path : "";
	bfree(path);
	return root;
}

void beauty_effect_filter_init_engine(beauty_effect_filter_data *filter, bool now)
{
	EffectHandle &engine = Engine();
	if (engine.isInitialized())
		return;
	const std::string root = beauty_effect_resource_root();
	const std::string model = root + "/byte/model";
	const std::string composer = root + "/byte/material/ComposeMakeup.bundle/ComposeMakeup";
	// Returning here does not count as a failed start, so no wait begins and the next call may try
	// at once.
	if (root.empty() || !filter->width || !filter->height)
		return;
	// Read before the blocking start, so the wait runs from the beginning of the attempt, not from
	// its end.
	const uint64_t time = Now();
	// A start_wait_ns of 0 means that no failure is pending. `now` skips just this test: a start
	// that then fails still lengthens the wait.
	if (!now && filter->start_wait_ns && time < filter->next_start_ns)
		return;
	engine.InitializeHandle((int)filter->width, (int)filter->height, model, composer);
	if (engine.isInitialized()) {
		filter->start_wait_ns = 0;
		return;
	}
	/* A start that failed is not asked again on every frame: the wait doubles. */
	filter->start_wait_ns = filter->start_wait_ns
				    ? std::min(filter->start_wait_ns * 2, kLongestWaitNs)
				    : kFirstWaitNs;
	// Repeated failures give waits of 1, 2, 4, 8 and 16 s, then 30 s, as 32 is capped.
	filter->next_start_ns = time + filter->start_wait_ns;
}

void beauty_effect_set_clock(uint64_t (*clock)())
{
	startClock.store(clock);
}

uint64_t beauty_effect_staged_frames()
{
	return stagedFrames.load();
}
