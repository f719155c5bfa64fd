/* The shader parser: reads the text of one shader stage (as the effect compiler writes it)
 * and lists its global parameters with their defaults, structures, sampler states and
 * functions.  The graphics backends call it to translate the text for their API.
 *
 * Use: zero the parser (or shader_parser_init), shader_parse once, read the arrays, then
 * shader_parser_free.  Function records point into the parser's token list, so they are
 * valid until the parser is freed.  One thread at a time; the word-to-code functions are
 * stateless. */
#pragma once

#include "util/c99defs.h"
#include "util/cf-parser.h"
#include "util/darray.h"
#include "graphics.h"

ZUB_EXTERN_C_BEGIN

enum shader_var_kind {
	SHADER_VAR_NONE = 0, /* plain or "in" */
	SHADER_VAR_INOUT = 1,
	SHADER_VAR_OUT = 2,
	SHADER_VAR_UNIFORM = 3,
	SHADER_VAR_CONST = 4,
};

/* A global parameter, structure member or function parameter. */
struct shader_var {
	char *type;
	char *name;
	char *mapping; /* null when absent */
	enum shader_var_kind var_type;
	int array_count;      /* 0 when not an array */
	int gl_sampler_index; /* -1 for globals after parsing; the OpenGL backend assigns it */
	DARRAY(uint8_t) default_val;
};

struct shader_struct {
	char *name;
	DARRAY(struct shader_var) vars;
};

struct shader_sampler {
	char *name;
	DARRAY(char *) states; /* state names, parallel to values */
	DARRAY(char *) values; /* one value token each */
};

struct shader_func {
	char *name;
	char *return_type;
	char *mapping; /* null when absent */
	DARRAY(struct shader_var) params;
	struct cf_token *start; /* the body's "{" */
	struct cf_token *end;   /* first non-blank token after the closing "}" (may be the end) */
};

struct shader_parser {
	struct cf_parser cfp;
	DARRAY(struct shader_var) params;
	DARRAY(struct shader_struct) structs;
	DARRAY(struct shader_sampler) samplers;
	DARRAY(struct shader_func) funcs;
};

/* Prepares an empty parser. */
EXPORT void shader_parser_init(struct shader_parser *sp);

/* Releases every record, the lexer, preprocessor and error list. */
EXPORT void shader_parser_free(struct shader_parser *sp);

/* Parses shader (file names it in messages; may be null).  True when no error-level entry
 * was added; warnings and errors stay in sp->cfp.error_list (error_data_buildstring).
 * False for an empty text or a failed preprocessing too. */
EXPORT bool shader_parse(struct shader_parser *sp, const char *shader, const char *file);

/* Fills desc from the sampler's states (point filter, clamp, anisotropy 1, border 0
 * unless a state says otherwise; later states override earlier ones). */
EXPORT void shader_sampler_convert(struct shader_sampler *ss, struct gs_sampler_desc *desc);

EXPORT enum gs_shader_param_type get_shader_param_type(const char *type);
EXPORT enum gs_sample_filter get_sample_filter(const char *filter);
EXPORT enum gs_address_mode get_address_mode(const char *address_mode);

/* Lookups by exact name; null when absent. */
EXPORT struct shader_struct *shader_parser_getstruct(struct shader_parser *sp, const char *name);
EXPORT struct shader_sampler *shader_parser_getsampler(struct shader_parser *sp, const char *name);
EXPORT struct shader_var *shader_parser_getparam(struct shader_parser *sp, const char *name);
EXPORT struct shader_func *shader_parser_getfunc(struct shader_parser *sp, const char *name);

ZUB_EXTERN_C_END
