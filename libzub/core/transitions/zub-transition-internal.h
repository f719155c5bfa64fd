/* The transition part of the source record and the steps the source life cycle, the
 * tick, the tree walks and the saved form run on it. */
#pragma once

#include "util/c99defs.h"
#include "util/threading.h"
#include "graphics/graphics.h"
#include "graphics/matrix4.h"
#include "zub-transition.h"
#include "zub-data.h"

#include <atomic>

struct zub_transition_state {
	uint64_t start_time;
	uint64_t duration; /* ns */

	/* Guards the two texture renderers; the graphics thread only tries it. */
	pthread_mutex_t texture_mutex;
	gs_texrender_t *texrender[2];

	/* Guards the slots, the flags, the mode and the manual values. */
	pthread_mutex_t mutex;
	zub_source_t *sources[2];
	float manual_clamp;
	float manual_torque;
	float manual_target;
	float manual_val;
	bool transitioning_video;
	bool transitioning_audio;
	bool source_active[2];

	uint32_t alignment;
	/* The sizes are read from any thread (a transition's width and height, the
	 * interface's size setting) while the tick or a start recalculates them. */
	std::atomic<uint32_t> actual_cx;
	std::atomic<uint32_t> actual_cy;
	std::atomic<uint32_t> cx;
	std::atomic<uint32_t> cy;
	uint32_t fixed_duration;
	bool use_fixed_duration;
	enum zub_transition_mode mode;
	enum zub_transition_scale_type scale_type;
	struct matrix4 matrices[2];

	bool texture_mutex_valid;
	bool mutex_valid;
};

/* Creation of a transition source: locks, renderers, alignment left|top, slot A active.
 * False when a lock cannot be made. */
bool transition_init(zub_source_t *transition);
/* Destruction: locks, then the renderers inside the graphics context. */
void transition_free(zub_source_t *transition);
/* Reports slot A's source, then slot B's (under the transition mutex). */
void transition_enum_sources(zub_source_t *transition, zub_source_enum_proc_t callback,
			     void *param);
/* First step of the transition's video tick: size, placement, manual value, renderers. */
void transition_tick(zub_source_t *transition, float seconds);
/* The saved keys "transition_source_a", "transition_alignment", "transition_mode",
 * "transition_scale_type", "transition_cx", "transition_cy". */
EXPORT void transition_save_state(zub_source_t *transition, zub_data_t *data);
EXPORT void transition_load_state(zub_source_t *transition, zub_data_t *data);

/* Progress at ts (ns): the manual value in manual mode, else the clock's. */
float transition_calc_time(zub_source_t *transition, uint64_t ts);
/* Both slots' largest width and height become the actual size. */
void recalculate_transition_size(zub_source_t *transition);
/* The size the slots are drawn at: the set size, or the actual size when none is set. */
void transition_render_size(const struct zub_transition_state &tr, uint32_t *cx, uint32_t *cy);
/* Placement matrix of slot i from the render size, alignment and scale type. */
void recalculate_transition_matrix(zub_source_t *transition, size_t i);
/* Moves slot B into A when both parts of a switch have ended (mutex held). */
void transition_finish(zub_source_t *transition);
/* The type's transition_stop, then "source_transition_stop" / "transition_stop". */
void transition_handle_stop(zub_source_t *transition);

/* Whether a switch runs (video or audio part); false for null.  Any thread. */
bool transition_active(zub_source_t *transition);
