/* The program and preview feeds of a capture card's output dialog: the program through an
 * output that takes the core's main video and audio, and the preview (studio mode's
 * preview scene, else the program scene) through a second output fed from a private video
 * pipeline rendered here: each rendered frame of the current scene goes through a texture
 * renderer and a staging surface into the pipeline's next frame.  The card plug-ins give
 * their output type, the two outputs' names and how the renderer is reset per frame.
 *
 * Starts, stops and the main-window scene events run on the interface thread; the render
 * and tick callbacks on the core's graphics thread.  State changes are reported through
 * the notifiers unless shutting down is set. */
#pragma once

#include "shell-api.h"
#include "zub.h"

#include <functional>
#include <mutex>

struct CardFeedParams {
	const char *type_id;      /* output type of both feeds */
	const char *program_name; /* output name of the program feed */
	const char *preview_name; /* output and private pipeline name of the preview feed */
	/* True: a tick callback resets the texture renderer once per tick.  False: the render
	 * callback resets it right before each use. */
	bool reset_on_tick;
};

class CardOutputFeed
{
      public:
	using StateFn = std::function<void(bool active)>;

	explicit CardOutputFeed(const CardFeedParams &params);
	CardOutputFeed(const CardOutputFeed &) = delete;
	CardOutputFeed &operator=(const CardOutputFeed &) = delete;
	/* Stops what still runs, without reporting. */
	~CardOutputFeed();

	void SetNotifiers(StateFn program, StateFn preview);
	/* From now on state changes are not reported. */
	void SetShuttingDown() { shutting_down = true; }
	bool ShuttingDown() const { return shutting_down; }

	/* Null settings: nothing.  A start that fails stops again at once. */
	void StartProgram(zub_data_t *settings);
	void StopProgram();
	bool ProgramActive() const { return program_active; }

	void StartPreview(zub_data_t *settings);
	void StopPreview();
	bool PreviewActive() const { return preview_active; }

	/* The preview output while the preview feed runs (no reference). */
	zub_output_t *PreviewOutput() const { return preview_output; }
	/* The preview's current source, referenced; null when none. */
	zub_source_t *PreviewSource();

      private:
	static void OnEvent(enum zub_frontend_event event, void *data);
	static void OnRender(void *data, uint32_t cx, uint32_t cy);
	static void OnTick(void *data, float seconds);
	void Render();
	/* Makes source (a reference, may be null) the preview's current source. */
	void SetSource(zub_source_t *source);
	void Report(const StateFn &fn, bool active) const;

	CardFeedParams params;
	StateFn on_program, on_preview;
	bool shutting_down = false;

	zub_output_t *program_output = nullptr;
	bool program_active = false;

	zub_output_t *preview_output = nullptr;
	video_t *video_queue = nullptr;
	gs_texrender_t *texrender = nullptr;
	gs_stagesurf_t *stagesurface = nullptr;
	uint8_t *video_data = nullptr;
	uint32_t video_linesize = 0;
	struct zub_video_info ovi = {};
	bool preview_active = false;
	/* The current source is swapped on the interface thread while the graphics thread
	 * renders it. */
	std::mutex source_mutex;
	zub_source_t *current_source = nullptr;
};
