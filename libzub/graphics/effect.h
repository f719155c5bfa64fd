/* Effects: compiled effect-language texts with parameters, techniques and passes.
 *
 * Renderers pick a technique by name, set parameters and draw once per pass (or use
 * gs_effect_loop).  Parameter values are compared before they are stored, so only changed
 * values are uploaded before a draw; every value is cleared when a technique ends, so each
 * run starts from the effect's defaults.  All functions run on the thread that holds the
 * graphics context; none locks.  Null handles give neutral results as documented. */
#pragma once

#include "util/c99defs.h"
#include "graphics.h"
#include "vec2.h"
#include "vec3.h"
#include "vec4.h"
#include "matrix4.h"

ZUB_EXTERN_C_BEGIN

typedef struct gs_effect_param gs_eparam_t;
typedef struct gs_effect_technique gs_technique_t;
typedef struct gs_effect_pass gs_epass_t;

struct gs_effect_param_info {
	const char *name; /* borrowed from the parameter */
	enum gs_shader_param_type type;
};

/* --- creation (inside a graphics context) --------------------------------------------- */

/* A new effect from text; file (may be null) names it in messages and for includes.  Null
 * on a parse error, with the messages in *error_string (bfree) when it is not null.  An
 * effect with a file name is cached and lives until gs_destroy; one without belongs to the
 * caller (gs_effect_destroy). */
EXPORT gs_effect_t *gs_effect_create(const char *effect_string, const char *filename,
				     char **error_string);

/* The cached effect of exactly this path, or a new one read from the file; null when the
 * file cannot be read ("Could not load effect file '%s'") or does not parse. */
EXPORT gs_effect_t *gs_effect_create_from_file(const char *file, char **error_string);

/* Frees an effect created without a file name; cached effects and null are ignored. */
EXPORT void gs_effect_destroy(gs_effect_t *effect);

/* --- techniques and passes ------------------------------------------------------------ */

EXPORT gs_technique_t *gs_effect_get_technique(const gs_effect_t *effect, const char *name);
EXPORT gs_technique_t *gs_effect_get_current_technique(const gs_effect_t *effect);

/* Makes the technique current (and its effect the context's current effect); returns the
 * number of passes, 0 for null. */
EXPORT size_t gs_technique_begin(gs_technique_t *technique);
/* Unloads the shaders, clears the current technique/effect and every parameter value. */
EXPORT void gs_technique_end(gs_technique_t *technique);
/* Loads the pass's shaders and uploads all its parameters; false for a bad index. */
EXPORT bool gs_technique_begin_pass(gs_technique_t *technique, size_t pass);
EXPORT bool gs_technique_begin_pass_by_name(gs_technique_t *technique, const char *name);
/* Unbinds the pass's texture parameters. */
EXPORT void gs_technique_end_pass(gs_technique_t *technique);
EXPORT gs_epass_t *gs_technique_get_pass_by_idx(const gs_technique_t *technique, size_t pass);
EXPORT gs_epass_t *gs_technique_get_pass_by_name(const gs_technique_t *technique, const char *name);

/* Loop condition that begins the named technique and steps through its passes:
 *     while (gs_effect_loop(effect, "Draw")) gs_draw(...);
 * Refuses (warning, false) while another effect is current. */
EXPORT bool gs_effect_loop(gs_effect_t *effect, const char *name);

/* Uploads the changed parameters of the current pass (the backends call it before draws). */
EXPORT void gs_effect_update_params(gs_effect_t *effect);

/* --- parameters ----------------------------------------------------------------------- */

EXPORT size_t gs_effect_get_num_params(const gs_effect_t *effect);
EXPORT gs_eparam_t *gs_effect_get_param_by_idx(const gs_effect_t *effect, size_t param);
EXPORT gs_eparam_t *gs_effect_get_param_by_name(const gs_effect_t *effect, const char *name);
EXPORT gs_eparam_t *gs_effect_get_viewproj_matrix(const gs_effect_t *effect);
EXPORT gs_eparam_t *gs_effect_get_world_matrix(const gs_effect_t *effect);
EXPORT void gs_effect_get_param_info(const gs_eparam_t *param, struct gs_effect_param_info *info);

EXPORT size_t gs_param_get_num_annotations(const gs_eparam_t *param);
EXPORT gs_eparam_t *gs_param_get_annotation_by_idx(const gs_eparam_t *param, size_t annotation);
EXPORT gs_eparam_t *gs_param_get_annotation_by_name(const gs_eparam_t *param, const char *name);

EXPORT void gs_effect_set_bool(gs_eparam_t *param, bool val);
EXPORT void gs_effect_set_float(gs_eparam_t *param, float val);
EXPORT void gs_effect_set_int(gs_eparam_t *param, int val);
EXPORT void gs_effect_set_matrix4(gs_eparam_t *param, const struct matrix4 *val);
EXPORT void gs_effect_set_vec2(gs_eparam_t *param, const struct vec2 *val);
EXPORT void gs_effect_set_vec3(gs_eparam_t *param, const struct vec3 *val);
EXPORT void gs_effect_set_vec4(gs_eparam_t *param, const struct vec4 *val);
/* 0xAARRGGBB as (R, G, B, A) / 255. */
EXPORT void gs_effect_set_color(gs_eparam_t *param, uint32_t argb);
EXPORT void gs_effect_set_texture(gs_eparam_t *param, gs_texture_t *val);
EXPORT void gs_effect_set_texture_srgb(gs_eparam_t *param, gs_texture_t *val);
EXPORT void gs_effect_set_val(gs_eparam_t *param, const void *val, size_t size);
/* Sets the value back to the effect's default for it. */
EXPORT void gs_effect_set_default(gs_eparam_t *param);
/* A sampler for a texture parameter, applied at every upload until the technique ends. */
EXPORT void gs_effect_set_next_sampler(gs_eparam_t *param, gs_samplerstate_t *sampler);

/* The current / default value in a new block (bfree), or null when empty. */
EXPORT void *gs_effect_get_val(gs_eparam_t *param);
EXPORT size_t gs_effect_get_val_size(gs_eparam_t *param);
EXPORT void *gs_effect_get_default_val(gs_eparam_t *param);
EXPORT size_t gs_effect_get_default_val_size(gs_eparam_t *param);

ZUB_EXTERN_C_END
