/* Grammar pieces shared by the effect parser and the shader parser: default values,
 * structure members, function parameters and storage words.  Internal to the core.
 *
 * Every reader starts on the token named in its comment, reports through cf_adderror and
 * answers with a cf_parse_result code; none throws or allocates on failure paths that
 * outlive the call (outputs are released again when a reader fails). */
#pragma once

#include "util/cf-parser.h"
#include "util/darray.h"

/* A structure member or function parameter as read from the text. */
struct grammar_var {
	char *type;
	char *name;
	char *mapping; /* null when absent */
	int kind;      /* 0 plain or "in", 1 "inout", 2 "out", 3 "uniform" */
};

void grammar_var_free(struct grammar_var *var);

static inline bool token_is_blank(const struct cf_token *t)
{
	return t->type == CF_TOKEN_SPACETAB || t->type == CF_TOKEN_NEWLINE;
}

/* True when the token's text starts with a tab, line feed, carriage return or space. */
bool token_starts_blank(const struct cf_token *t);

bool token_equals(const struct cf_token *t, const char *text);

/* Reads the value after "=" (current token) for a declared type word into bytes
 * (uint8_t list).  texture: the declaration is of a texture type (effect parameters only).
 * extended: the effect parser's table (int shapes, strings, bools, textures); without it
 * the shader parser's smaller table.  Leaves the current token on the value's last token. */
int grammar_read_value(struct cf_parser *p, const char *type, bool texture, bool extended,
		       struct darray *bytes);

/* Reads one member of a structure; the current token is "{" or the previous member's ";".
 * PARSE_OK with *var filled; PARSE_CONTINUE for a member dropped or empty; PARSE_BREAK at
 * the "}" that ends the members; PARSE_EOF. */
int grammar_read_struct_member(struct cf_parser *p, struct grammar_var *var);

/* Reads "struct NAME { members } ;" from the "struct" token.  On PARSE_OK *name and the
 * members (a list of grammar_var) belong to the caller; on failure nothing is kept. */
int grammar_read_struct(struct cf_parser *p, char **name, struct darray *members);

/* Reads one function parameter; the current token is "(" or ",".  PARSE_OK with *var
 * filled; other codes as cf_parser_next_name. */
int grammar_read_func_param(struct cf_parser *p, struct grammar_var *var);

/* Reads the parameter list of a function from its "(" up to and including the ")" (the
 * current token ends on ")").  Each parameter is appended to params (grammar_var).  PARSE_OK,
 * or PARSE_EOF when the text ended. */
int grammar_read_func_params(struct cf_parser *p, struct darray *params);

/* After ")": [":" MAPPING] and the "{".  mapping_text names what is expected after ":".
 * PARSE_OK with the current token on "{" (*mapping may be null); otherwise the function is
 * to be dropped (the cause has been reported). */
int grammar_read_func_tail(struct cf_parser *p, const char *mapping_text, char **mapping);

/* Storage words before a declaration.  Reads while the current token is one of words
 * (a null-terminated list), setting flags[i]; a repeat warns "'$1' keyword already
 * specified".  False when the text ended. */
bool grammar_read_storage_words(struct cf_parser *p, const char *const *words, bool *flags);

/* A sampler_state block as read from the text: parallel lists of state names and values
 * (owned strings). */
struct grammar_sampler {
	char *name;
	struct darray states; /* char * */
	struct darray values; /* char * */
};

void grammar_sampler_free(struct grammar_sampler *s);

/* Reads "sampler_state NAME { STATE = VALUE; ... } ;" from the "sampler_state" token.
 * joined_values: a value is every token up to ";" joined without blanks (effects); otherwise
 * exactly one token (shader texts).  PARSE_OK with *out filled, else nothing is kept. */
int grammar_read_sampler(struct cf_parser *p, bool joined_values, struct grammar_sampler *out);

/* The head of a top-level declaration: storage words (from words, setting flags), TYPE and
 * NAME, leaving the current token after NAME.  When that token is "(" (a function), each
 * storage word given is reported as "'$1' keyword cannot be used with a function".  True
 * with *type and *name set (owned by the caller); false when the declaration is dropped. */
bool grammar_read_decl_head(struct cf_parser *p, const char *const *words, bool *flags,
			    char **type, char **name);

/* Frees a list of grammar_var and empties it. */
void grammar_vars_free(struct darray *vars);
