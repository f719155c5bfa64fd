/* The records of compiled effects, shared by the effect runtime, the effect compiler and
 * the effect cache.  Internal to the core. */
#pragma once

#include "effect.h"
#include "util/darray.h"

struct gs_effect_param {
	char *name;
	enum gs_shader_param_type type;
	bool changed;
	DARRAY(uint8_t) cur_val;     /* empty: not set since the last technique end */
	DARRAY(uint8_t) default_val; /* empty: the text gave no default */
	gs_effect_t *effect;
	gs_samplerstate_t *next_sampler; /* texture parameters only */
	DARRAY(struct gs_effect_param) annotations;
};

/* An effect parameter and the shader parameter of the same name in one pass's shader. */
struct pass_shaderparam {
	struct gs_effect_param *eparam;
	gs_sparam_t *sparam;
};

typedef DARRAY(struct pass_shaderparam) pass_param_list;

struct gs_effect_pass {
	char *name; /* may be null */
	gs_shader_t *vertshader;
	gs_shader_t *pixelshader;
	pass_param_list vertshader_params;
	pass_param_list pixelshader_params;
};

struct gs_effect_technique {
	char *name;
	gs_effect_t *effect;
	DARRAY(struct gs_effect_pass) passes;
};

struct gs_effect {
	bool cached;
	char *effect_path;
	DARRAY(struct gs_effect_param) params;
	DARRAY(struct gs_effect_technique) techniques;
	struct gs_effect_technique *cur_technique;
	struct gs_effect_pass *cur_pass;
	struct gs_effect_param *view_proj, *world;
	graphics_t *graphics;
	struct gs_effect *next;
	bool looping;
	size_t loop_pass;
};

/* Frees every parameter, technique, pass (and its shaders) and the effect itself. */
void effect_free(gs_effect_t *effect);
