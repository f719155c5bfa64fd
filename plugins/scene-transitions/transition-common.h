/* What the transition types of this module share: the type records, the easing curve,
 * the direction setting of slide and swipe, the effect loading and the linear audio
 * weights. */
#pragma once

#include "zub.h"
#include "zub-module.h"
#include "graphics/vec2.h"
#include "graphics/effect.h"
#include "util/dstr.h"
#include "util/base.h"

extern struct zub_source_info cut_transition;
extern struct zub_source_info fade_transition;
extern struct zub_source_info fade_to_color_transition;
extern struct zub_source_info swipe_transition;
extern struct zub_source_info slide_transition;
extern struct zub_source_info luma_wipe_transition;
extern struct zub_source_info stinger_transition;

/* Cubic ease in and out: 4t^3 below 0.5, else (t - 1)(2t - 2)^2 + 1. */
float transition_ease(float t);

/* "right" (-1, 0), "up" (0, 1), "down" (0, -1); anything else, "left" and empty or
 * missing included, (1, 0). */
void transition_direction(const char *direction, struct vec2 *v);

/* Finds file in this module's data and creates its effect inside the graphics context;
 * null when either fails.  error_out (may be null) receives the compiler's text, which
 * the caller frees with bfree. */
gs_effect_t *transition_load_effect(const char *file, char **error_out);

/* Linear weights: slot A 1 - t, slot B t. */
float transition_mix_a(void *data, float t);
float transition_mix_b(void *data, float t);

/* Eased weights of slide and swipe: slot A 1 - ease(t), slot B ease(t). */
float transition_eased_mix_a(void *data, float t);
float transition_eased_mix_b(void *data, float t);

/* The "direction" list of slide and swipe. */
void transition_add_direction_list(zub_properties_t *props);

/* The module's label for key. */
#define T_(key) module_text(key)

/* The colour-space answer of fade and fade to colour: the first preferred space equal to
 * the transition's, else the last preferred one; the transition's with an empty list. */
enum gs_color_space transition_pick_preferred(zub_source_t *source, size_t count,
					      const enum gs_color_space *preferred);
