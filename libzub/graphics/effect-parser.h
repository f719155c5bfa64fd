/* The effect parser: reads a text in the effect language into declaration records, which
 * the effect compiler then turns into an effect with its shaders.  Internal to the core;
 * used by effect creation on the thread that holds the graphics context.
 *
 * Use: ep_init, effect_parser_parse once, effect_parser_free once.  Errors and warnings
 * collect in parser.cfp.error_list with file, row and column; a failed construct is
 * dropped and parsing goes on, so one text can report many errors. */
#pragma once

#include "util/cf-parser.h"
#include "util/darray.h"
#include "util/dstr.h"
#include "effect-internal.h"

enum effect_var_kind {
	EFFECT_VAR_NONE = 0, /* plain or "in" */
	EFFECT_VAR_INOUT = 1,
	EFFECT_VAR_OUT = 2,
	EFFECT_VAR_UNIFORM = 3,
};

struct effect_parser_param {
	char *type;
	char *name;
	DARRAY(uint8_t) default_val;
	gs_eparam_t *param; /* the compiled parameter */
	bool is_const, is_property, is_uniform, is_texture;
	bool written;
	unsigned int array_count;
	DARRAY(struct effect_parser_param) annotations;
};

/* A structure member or function parameter. */
struct effect_parser_var {
	char *type;
	char *name;
	char *mapping;
	enum effect_var_kind var_type;
};

struct effect_parser_struct {
	char *name;
	DARRAY(struct effect_parser_var) vars;
	bool written;
};

struct effect_parser_sampler {
	char *name;
	DARRAY(char *) states;
	DARRAY(char *) values;
	bool written;
};

/* Names of declarations a function body uses, in the order met (repeats kept). */
typedef DARRAY(const char *) effect_dep_list;

struct effect_parser_func {
	char *name;
	char *ret_type;
	char *mapping;
	struct dstr contents; /* the body from "{" to "}", blanks included */
	DARRAY(struct effect_parser_var) param_vars;
	effect_dep_list func_deps;
	effect_dep_list struct_deps;
	effect_dep_list param_deps;
	effect_dep_list sampler_deps;
	bool written;
};

/* A stage call: copied tokens closed by a CF_TOKEN_NONE token. */
typedef DARRAY(struct cf_token) effect_call_tokens;

struct effect_parser_pass {
	char *name; /* may be null */
	effect_call_tokens vertex_program;
	effect_call_tokens fragment_program;
	gs_epass_t *pass; /* the compiled pass */
};

struct effect_parser_technique {
	char *name;
	DARRAY(struct effect_parser_pass) passes;
};

struct effect_parser {
	gs_effect_t *effect;
	DARRAY(struct effect_parser_param) params;
	DARRAY(struct effect_parser_struct) structs;
	DARRAY(struct effect_parser_func) funcs;
	DARRAY(struct effect_parser_sampler) samplers;
	DARRAY(struct effect_parser_technique) techniques;
	struct cf_parser cfp;
};

void ep_init(struct effect_parser *ep);
void effect_parser_free(struct effect_parser *ep);

/* Parses effect_string (file may be null) and compiles it into effect.  True when no
 * error-level entry was added and every pass compiled. */
bool effect_parser_parse(struct effect_parser *ep, gs_effect_t *effect, const char *effect_string,
			 const char *file);

/* Lookups by exact name among what has been parsed so far; null when absent. */
struct effect_parser_param *ep_getparam(struct effect_parser *ep, const char *name);
struct effect_parser_struct *ep_getstruct(struct effect_parser *ep, const char *name);
struct effect_parser_sampler *ep_getsampler(struct effect_parser *ep, const char *name);
struct effect_parser_func *ep_getfunc(struct effect_parser *ep, const char *name);

/* Compiles the parsed records into the effect (parameters, techniques, pass shaders).
 * Failures are logged; every stage is attempted.  True when every stage compiled. */
bool effect_parser_compile(struct effect_parser *ep);

/* Writes the shader text of one stage of one pass, creates the shader and links its
 * uniform parameters.  False when the shader could not be created or linked. */
bool effect_parser_compile_pass_shader(struct effect_parser *ep,
				       struct effect_parser_technique *tech,
				       struct effect_parser_pass *pass_rec, gs_epass_t *pass,
				       size_t pass_idx, bool vertex);
