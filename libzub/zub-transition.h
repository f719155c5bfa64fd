/* Transitions: sources of kind transition that switch from one source (slot A) to
 * another (slot B) over time.  The core keeps the two slots, the clock or the manual
 * position, renders both slots into textures of the transition's size and hands them to
 * the type's blend callback, and mixes the two slots' audio with the type's weights.
 *
 * Every function takes the transition as its first argument.  Unless noted, a null
 * transition logs "<function>: Null 'transition' parameter" at debug level and a source
 * of another kind is ignored; both give the neutral result (false, null, 0, nothing).
 *
 * Threads: the graphics thread renders (video_render*, get_color_space) and ticks; the
 * audio thread runs zub_transition_audio_render from the type's audio_render; any thread
 * starts, sets, clears and swaps. */
#pragma once

#include "util/c99defs.h"
#include "zub-source.h"
#include "graphics/graphics.h"

ZUB_EXTERN_C_BEGIN

/* The six mixes of a composite source (zub-source-audio.h). */
struct zub_source_audio_mix;

enum zub_transition_target {
	ZUB_TRANSITION_SOURCE_A,
	ZUB_TRANSITION_SOURCE_B,
};

enum zub_transition_mode {
	ZUB_TRANSITION_MODE_AUTO,
	ZUB_TRANSITION_MODE_MANUAL,
};

enum zub_transition_scale_type {
	ZUB_TRANSITION_SCALE_MAX_ONLY,
	ZUB_TRANSITION_SCALE_ASPECT,
	ZUB_TRANSITION_SCALE_STRETCH,
};

/* Draws the blend of a (slot A) and b (slot B) at progress t (0..1) into the current
 * render target of size cx x cy.  Graphics thread. */
typedef void (*transition_video_callback)(void *data, gs_texture_t *a, gs_texture_t *b, float t,
					  uint32_t cx, uint32_t cy);
/* The weight by which a slot's samples are multiplied at progress t.  Audio thread. */
typedef float (*transition_audio_mix_callback)(void *data, float t);

/* Starts a switch toward dest (null: toward nothing) over duration_ms (ignored while
 * fixed length is on).  False, with nothing changed, when dest is already in slot A and no
 * switch runs, and when dest cannot become an active child of the transition (itself or a
 * source that contains it): then no switch starts and no start signal is emitted.
 * Redirecting a running switch to a third source restarts the clock; back to one of its
 * own slots keeps it.  A manual start toward the running destination returns true at once. */
EXPORT bool zub_transition_start(zub_source_t *transition, enum zub_transition_mode mode,
				 uint32_t duration_ms, zub_source_t *dest);
/* Puts source (may be null) into slot A at once, empties slot B and ends any switch,
 * without signals. */
EXPORT void zub_transition_set(zub_source_t *transition, zub_source_t *source);
/* Empties both slots and ends any switch, without signals. */
EXPORT void zub_transition_clear(zub_source_t *transition);
/* Slot 0 (A) or 1 (B) with a new reference, or null. */
EXPORT zub_source_t *zub_transition_get_source(zub_source_t *transition,
					       enum zub_transition_target target);
/* Slot B while a switch runs, else slot A; a new reference or null. */
EXPORT zub_source_t *zub_transition_get_active_source(zub_source_t *transition);
/* Runs the stop handling (type's transition_stop, then the stop signals) without
 * touching the slots.  No null or kind check: pass a transition. */
EXPORT void zub_transition_force_stop(zub_source_t *transition);
/* Progress at the current video frame time.  No null or kind check. */
EXPORT float zub_transition_get_time(zub_source_t *transition);

/* Manual mode: the position asked for, and how fast the value follows it (torque 0
 * jumps; clamp is the least step per second).  No null or kind check. */
EXPORT void zub_transition_set_manual_time(zub_source_t *transition, float t);
EXPORT void zub_transition_set_manual_torque(zub_source_t *transition, float torque, float clamp);

/* Render size; 0 x 0 follows the larger of the two slot sources.  The placement is
 * recalculated at the next tick or start. */
EXPORT void zub_transition_set_size(zub_source_t *transition, uint32_t cx, uint32_t cy);
/* Writes 0, 0 for a null or non-transition source. */
EXPORT void zub_transition_get_size(const zub_source_t *transition, uint32_t *cx, uint32_t *cy);
/* Placement of a slot source smaller than the transition (left 1, right 2, top 4,
 * bottom 8; 0 centred). */
EXPORT void zub_transition_set_alignment(zub_source_t *transition, uint32_t alignment);
EXPORT uint32_t zub_transition_get_alignment(const zub_source_t *transition);
EXPORT void zub_transition_set_scale_type(zub_source_t *transition,
					  enum zub_transition_scale_type type);
EXPORT enum zub_transition_scale_type zub_transition_get_scale_type(const zub_source_t *transition);

/* Fixed length: every start lasts duration_ms whatever it asks for. */
EXPORT void zub_transition_enable_fixed(zub_source_t *transition, bool enable,
					uint32_t duration_ms);
EXPORT bool zub_transition_fixed(zub_source_t *transition);

/* Renders the transition from the type's video_render: both slots into textures, then
 * callback(data, a, b, t, cx, cy) under blending one / one-minus-source-alpha; an empty
 * slot gets placeholder (zub_transition_video_render: the core's transparent texture).
 * A null callback, or textures busy with a swap, draws the current slot directly. */
EXPORT void zub_transition_video_render(zub_source_t *transition,
					transition_video_callback callback);
EXPORT void zub_transition_video_render2(zub_source_t *transition,
					 transition_video_callback callback,
					 gs_texture_t *placeholder_texture);
/* Draws one slot's source directly (slot B only when target is B and a switch runs);
 * true while a switch runs. */
EXPORT bool zub_transition_video_render_direct(zub_source_t *transition,
					       enum zub_transition_target target);
/* Extended 709 if a slot source answers it, else sRGB 16F if one does, else sRGB.  No
 * null or kind check. */
EXPORT enum gs_color_space zub_transition_video_get_color_space(zub_source_t *transition);

/* Mixes the slots' audio into audio from the type's audio_render (same arguments), with
 * mix_a and mix_b as the weights of slot A and B while the audio part of a switch runs,
 * else slot A's audio copied.  True with *ts_out set when any slot had audio. */
EXPORT bool zub_transition_audio_render(zub_source_t *transition, uint64_t *ts_out,
					struct zub_source_audio_mix *audio, uint32_t mixers,
					size_t channels, size_t sample_rate,
					transition_audio_mix_callback mix_a,
					transition_audio_mix_callback mix_b);

/* Hands the slots of tr_source to tr_dest when the transition on an output channel is
 * replaced: begin, put tr_dest on the channel, end.  Between the two calls both
 * transitions' textures stay locked.  No null or kind check. */
EXPORT void zub_transition_swap_begin(zub_source_t *tr_dest, zub_source_t *tr_source);
EXPORT void zub_transition_swap_end(zub_source_t *tr_dest, zub_source_t *tr_source);

ZUB_EXTERN_C_END
