/* The program and preview feeds of a card output dialog: the outputs' life, the preview's
 * source following the main window's scenes, and the preview's rendering into its private
 * video pipeline. */
#include "card-output-feed.h"

#include "graphics/vec4.h"
#include "media-io/video-io.h"
#include "util/platform.h"

#include <cstring>

// Runs two outputs of one type, each with its own start and stop. StartPreview sets up the texture
// renderer, staging surface, video queue and source before it hooks in the render callback, and
// StopPreview takes them down again. In between, OnEvent swaps the source through SetSource while
// Render draws it on the graphics thread, with source_mutex between them. A failed start calls the
// matching stop, so the stop methods also run on a feed that never became active.
CardOutputFeed::CardOutputFeed(const CardFeedParams &params_) : params(params_) {}

CardOutputFeed::~CardOutputFeed()
{
	// Set before the stops, since both end in Report and the notifiers must not be called from
	// here.
	shutting_down = true;
	if (preview_active)
		StopPreview();
	if (program_active)
		StopProgram();
}

void CardOutputFeed::SetNotifiers(StateFn program, StateFn preview)
{
	on_program = std::move(program);
	on_preview = std::move(preview);
}

void CardOutputFeed::Report(const StateFn &fn, bool active) const
{
	// Calling an empty std::function would throw, so a notifier that was not set is skipped.
	if (!shutting_down && fn)
		fn(active);
}

void CardOutputFeed::StartProgram(zub_data_t *settings)
{
	if (!settings)
		return;
	program_output = zub_output_create(params.type_id, params.program_name, settings, nullptr);
	program_active = program_output && zub_output_start(program_output);
	// A failed start reports false here and once more from StopProgram, so a notifier has to
	// accept the same state twice.
	Report(on_program, program_active);
	if (!program_active)
		StopProgram();
}

void CardOutputFeed::StopProgram()
{
	zub_output_stop(program_output);
	zub_output_release(program_output);
	program_output = nullptr;
	program_active = false;
	Report(on_program, false);
}

void CardOutputFeed::StartPreview(zub_data_t *settings)
{
	if (!settings)
		return;
	preview_output = zub_output_create(params.type_id, params.preview_name, settings, nullptr);
	// Kept in the member because Render copies ovi.base_height rows; surface, queue and copy loop
	// have to agree on one size for the whole run.
	zub_get_video_info(&ovi);

	zub_enter_graphics();
	texrender = gs_texrender_create(GS_BGRA, GS_ZS_NONE);
	stagesurface = gs_stagesurface_create(ovi.base_width, ovi.base_height, GS_BGRA);
	zub_leave_graphics();

	if (params.reset_on_tick)
		zub_add_tick_callback(OnTick, this);

	const struct video_output_info *main_info = video_output_get_info(zub_get_video());
	struct video_output_info vi = {};
	vi.name = params.preview_name;
	vi.format = VIDEO_FORMAT_BGRA;
	vi.fps_num = ovi.fps_num;
	vi.fps_den = ovi.fps_den;
	vi.width = ovi.base_width;
	vi.height = ovi.base_height;
	vi.cache_size = 16;
	vi.colorspace = main_info->colorspace;
	vi.range = main_info->range;
	video_output_open(&video_queue, &vi);

	zub_frontend_add_event_callback(OnEvent, this);
	// The frontend getters return a reference, which SetSource takes over and releases at the next
	// swap.
	SetSource(zub_frontend_preview_program_mode_active() ? zub_frontend_get_current_preview_scene()
							     : zub_frontend_get_current_scene());
	// Hooked in after everything Render uses has been set up, because it can run on the graphics
	// thread from here on.
	zub_add_main_render_callback(OnRender, this);

	zub_output_set_media(preview_output, video_queue, zub_get_audio());
	preview_active = preview_output && video_queue && zub_output_start(preview_output);
	Report(on_preview, preview_active);
	if (!preview_active)
		StopPreview();
}

void CardOutputFeed::StopPreview()
{
	zub_output_stop(preview_output);
	zub_output_release(preview_output);
	preview_output = nullptr;
	/* The render callback writes into the queue on the graphics thread: it is gone
	 * (its removal waits for a running one) before the queue's locks are destroyed. */
	zub_remove_main_render_callback(OnRender, this);
	video_output_stop(video_queue);

	zub_frontend_remove_event_callback(OnEvent, this);
	// Done after the event callback is gone, so that no scene event can set a new source whose
	// reference would be left over.
	SetSource(nullptr);
	// The tick callback resets texrender, so it is removed before the renderer is destroyed.
	if (params.reset_on_tick)
		zub_remove_tick_callback(OnTick, this);

	zub_enter_graphics();
	gs_stagesurface_destroy(stagesurface);
	gs_texrender_destroy(texrender);
	zub_leave_graphics();
	stagesurface = nullptr;
	texrender = nullptr;

	video_output_close(video_queue);
	video_queue = nullptr;
	preview_active = false;
	Report(on_preview, false);
}

zub_source_t *CardOutputFeed::PreviewSource()
{
	// The reference is taken under the lock; otherwise SetSource could release the source between
	// reading the pointer and referencing it.
	std::lock_guard<std::mutex> lock(source_mutex);
	return zub_source_get_ref(current_source);
}

void CardOutputFeed::SetSource(zub_source_t *source)
{
	zub_source_t *old;
	{
		std::lock_guard<std::mutex> lock(source_mutex);
		old = current_source;
		current_source = source;
	}
	// Released outside the lock, so that Render does not wait while a last reference is being torn
	// down.
	zub_source_release(old);
}

void CardOutputFeed::OnEvent(enum zub_frontend_event event, void *data)
{
	auto *feed = static_cast<CardOutputFeed *>(data);
	switch (event) {
	case ZUB_FRONTEND_EVENT_SCENE_CHANGED:
		// In studio mode this event concerns the program scene, which the preview feed does not
		// follow.
		if (!zub_frontend_preview_program_mode_active())
			feed->SetSource(zub_frontend_get_current_scene());
		break;
	case ZUB_FRONTEND_EVENT_STUDIO_MODE_DISABLED:
		feed->SetSource(zub_frontend_get_current_scene());
		break;
	case ZUB_FRONTEND_EVENT_STUDIO_MODE_ENABLED:
	case ZUB_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED:
		feed->SetSource(zub_frontend_get_current_preview_scene());
		break;
	default:
		break;
	}
}

void CardOutputFeed::OnTick(void *data, float)
{
	gs_texrender_reset(static_cast<CardOutputFeed *>(data)->texrender);
}

void CardOutputFeed::OnRender(void *data, uint32_t, uint32_t)
{
	static_cast<CardOutputFeed *>(data)->Render();
}

void CardOutputFeed::Render()
{
	/* Held for the whole frame: the interface thread must not release the source while
	 * it is drawn. */
	std::lock_guard<std::mutex> lock(source_mutex);
	if (!current_source)
		return;

	const uint32_t width = zub_source_get_base_width(current_source);
	const uint32_t height = zub_source_get_base_height(current_source);
	if (!params.reset_on_tick)
		gs_texrender_reset(texrender);
	if (!gs_texrender_begin(texrender, width, height))
		return;

	struct vec4 background;
	vec4_zero(&background);
	gs_clear(GS_CLEAR_COLOR, &background, 0.0f, 0);
	gs_ortho(0.0f, (float)width, 0.0f, (float)height, -100.0f, 100.0f);
	gs_blend_state_push();
	// One and zero copy the source's pixels as they are, alpha included, instead of blending them
	// with the cleared background.
	gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
	zub_source_video_render(current_source);
	gs_blend_state_pop();
	gs_texrender_end(texrender);

	struct video_frame output_frame;
	// When the queue has no free frame, this one is dropped before the costly staging.
	if (!video_output_lock_frame(video_queue, &output_frame, 1, os_gettime_ns()))
		return;

	gs_stage_texture(stagesurface, gs_texrender_get_texture(texrender));
	if (gs_stagesurface_map(stagesurface, &video_data, &video_linesize)) {
		const uint32_t linesize = output_frame.linesize[0];
		// Copied row by row because the line sizes may differ: row 2 starts at 2 * linesize in the
		// frame but at 2 * video_linesize in the mapped surface.
		for (uint32_t i = 0; i < ovi.base_height; i++)
			memcpy(output_frame.data[0] + i * linesize, video_data + i * video_linesize,
			       linesize);
		gs_stagesurface_unmap(stagesurface);
		video_data = nullptr;
	}
	// Outside the if, because a locked frame has to be unlocked even when the mapping failed.
	video_output_unlock_frame(video_queue);
}
