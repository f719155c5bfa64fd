/* The beauty filter type "beauty_effect_filter": a video filter that renders its parent
 * into a texture, reads the picture back, has the effect engine (EffectHandle) process
 * it and draws the result; while the engine is not ready or beauty is off it passes the
 * parent through.  Its settings carry the command object "beauty" of the beauty
 * settings model (beauty-commands.h).
 *
 * Callbacks of the record (the core calls them):
 *   create, destroy: on the creating or destroying thread; destroy enters the graphics
 *     context for the graphics objects and queues the destruction of the engine's SDK
 *     handle, which every instance shares.
 *   update: on the graphics thread (the core defers a video source's update to its next
 *     tick); applies the raised commands.
 *   video_render: on the graphics thread; blocks on the engine for each processed frame.
 * The instance record has no lock of its own and relies on that order. */
#pragma once

#include <graphics/graphics.h>
#include <zub-source-frame.h>
#include <zub-source.h>

#include <cstdint>
#include <string>

struct beauty_effect_filter_data {
	gs_stagesurf_t *stagesurf;
	zub_source_t *context;
	uint32_t width;  /* the parent's width aligned up to a multiple of 32 */
	uint32_t height; /* the parent's height */
	gs_texrender_t *texrender;
	struct zub_source_frame frame; /* plane 0: width x height RGBA, rows of width x 4 */
	gs_texture_t *texture;
	zub_data_t *settings; /* the core's own settings object, no reference held */
	bool enabled;
	bool applied;
	/* The next engine start may not be tried before this time (ns, the filter's clock);
	 * after a failed start the wait doubles from 1 s up to 30 s. */
	uint64_t next_start_ns;
	uint64_t start_wait_ns;
};

extern const struct zub_source_info beauty_effect_filter_info;

/* Starts the engine when it is not initialised, the resource folders are known and the
 * size is set, unless a failed start's wait runs; `now` skips that wait ("set_initEngine").
 * Blocks on the engine's worker.  Graphics or creating thread. */
void beauty_effect_filter_init_engine(beauty_effect_filter_data *filter, bool now);

class EffectHandle;
/* The process's effect engine, as the filter and its commands reach it. */
EffectHandle &BeautyEngine();

/* The resource root: the program's folder + "beauty_res". */
std::string beauty_effect_resource_root();

/* For tests: the clock of the start waits (null: the core's monotonic clock) and the
 * number of frames read back since the process started. */
void beauty_effect_set_clock(uint64_t (*clock)());
uint64_t beauty_effect_staged_frames();
