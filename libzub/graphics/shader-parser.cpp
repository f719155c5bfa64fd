// The shader parser: declarations of one shader stage's text, for the backends.
#include "shader-parser.h"
#include "effect-grammar.h"

#include <cstdlib>

namespace {

// Releases what the record owns but not the record itself, which lies in a list's array or on the
// stack.
void shader_var_free(struct shader_var *var)
{
	bfree(var->type);
	bfree(var->name);
	bfree(var->mapping);
	da_free(var->default_val);
}

// A template so that the parser's params, a structure's vars and a function's params can all be
// passed. The elements go first because the array that holds them is released last.
template <typename List> void free_vars(List &vars)
{
	for (size_t i = 0; i < vars.num; i++)
		shader_var_free(&vars.array[i]);
	da_free(vars);
}

// Moves a grammar_var's strings into a shader_var (members and function parameters).
struct shader_var var_from_grammar(struct grammar_var *g)
{
	// Zeroing leaves array_count and gl_sampler_index at 0 and default_val empty; the -1 sampler
	// index is set only for globals, in parse_param.
	struct shader_var var = {};
	var.type = g->type;
	var.name = g->name;
	var.mapping = g->mapping;
	// The cast carries the number over unchanged, so the grammar's kind values must stay in step
	// with enum shader_var_kind.
	var.var_type = (enum shader_var_kind)g->kind;
	*g = {};
	return var;
}

// Empties grammar_vars into out. The untyped darray does not know its element size, so the size is
// passed with each push.
void vars_from_grammar(struct darray *grammar_vars, struct darray *out)
{
	struct grammar_var *items = (struct grammar_var *)grammar_vars->array;
	for (size_t i = 0; i < grammar_vars->num; i++) {
		struct shader_var var = var_from_grammar(&items[i]);
		darray_push_back(sizeof(var), out, &var);
	}
	// Only the array is released here; the strings now belong to the entries in out.
	darray_free(grammar_vars);
}

void parse_struct(struct shader_parser *sp)
{
	char *name;
	struct darray members;
	// name and members are uninitialised until the reader succeeds, so the failure path must not
	// read or free them.
	if (grammar_read_struct(&sp->cfp, &name, &members) != PARSE_OK)
		return;

	struct shader_struct ss = {};
	ss.name = name;
	vars_from_grammar(&members, &ss.vars.da);
	da_push_back(sp->structs, &ss);
}

// The strings are released before the two arrays that hold their pointers.
void free_sampler(struct shader_sampler *ss)
{
	bfree(ss->name);
	for (size_t i = 0; i < ss->states.num; i++)
		bfree(ss->states.array[i]);
	for (size_t i = 0; i < ss->values.num; i++)
		bfree(ss->values.array[i]);
	da_free(ss->states);
	da_free(ss->values);
}

void parse_sampler(struct shader_parser *sp)
{
	struct grammar_sampler gs;
	if (grammar_read_sampler(&sp->cfp, false, &gs) != PARSE_OK)
		return;
	struct shader_sampler ss = {};
	ss.name = gs.name;
	// The arrays are taken over rather than copied, so gs must not be released afterwards;
	// free_sampler does that through the parser's list.
	ss.states.da = gs.states;
	ss.values.da = gs.values;
	da_push_back(sp->samplers, &ss);
}

// Also called by parse_function for a half-filled record, which is why that record starts out
// zeroed.
void free_func(struct shader_func *func)
{
	bfree(func->name);
	bfree(func->return_type);
	bfree(func->mapping);
	free_vars(func->params);
}

// RETTYPE NAME "(" params ")" [":" MAPPING] "{" body "}"; the current token is "(".
void parse_function(struct shader_parser *sp, char *type, char *name)
{
	struct cf_parser *p = &sp->cfp;
	struct shader_func func = {};
	func.return_type = type;
	func.name = name;

	struct darray params = {};
	int code = grammar_read_func_params(p, &params);
	// Done before the result code is checked: parameters read ahead of an error then belong to
	// func, and free_func releases them on the drop path.
	vars_from_grammar(&params, &func.params.da);
	if (code != PARSE_OK)
		goto drop;
	if (grammar_read_func_tail(p, "mapping", &func.mapping) != PARSE_OK)
		goto drop;

	// The body is not copied: the backends walk the token range themselves.
	func.start = p->cur_token;
	if (!cf_pass_pair(p, '{', '}'))
		goto drop;
	while (token_is_blank(p->cur_token))
		p->cur_token++;
	// The end is exclusive, and it is also the token from which the loop in shader_parse goes on.
	func.end = p->cur_token;

	// The record is stored with its pointers, so ownership passes to sp->funcs and the return must
	// keep it away from the drop path.
	da_push_back(sp->funcs, &func);
	return;
drop:
	// type and name came from parse_declaration and are owned here from the start, so a dropped
	// function releases them too.
	free_func(&func);
}

// TYPE NAME ["[" COUNT "]"] ["=" VALUE] ";"; the current token follows NAME.
void parse_param(struct shader_parser *sp, char *type, char *name, bool is_const, bool is_uniform)
{
	struct cf_parser *p = &sp->cfp;
	struct shader_var var = {};
	var.type = type;
	var.name = name;
	var.gl_sampler_index = -1;
	// uniform takes precedence: a declaration with both const and uniform is recorded as
	// SHADER_VAR_UNIFORM.
	var.var_type = is_uniform ? SHADER_VAR_UNIFORM : (is_const ? SHADER_VAR_CONST : SHADER_VAR_NONE);

	if (cf_token_is(p, "[")) {
		if (!cf_parser_advance_token(p))
			goto drop;
		// The count has to be a number token; a name or other expression in the brackets drops the
		// parameter.
		if (p->cur_token->type != CF_TOKEN_NUMBER)
			goto drop;
		{
			char *count = cf_parser_copy_token(p);
			bool valid = valid_int_str(count, 0);
			var.array_count = valid ? (int)strtol(count, nullptr, 10) : 0;
			// The copy is released before valid is tested so that both outcomes free it. For "[4]"
			// array_count is 4 by now.
			bfree(count);
			if (!valid)
				goto drop;
		}
		int code = cf_parser_require_next(p, "]", ";", nullptr);
		if (code == PARSE_EOF)
			goto drop;
		// On success the cursor moves on to the token after "]". A result that is neither PARSE_OK
		// nor PARSE_EOF goes on to the tests below from the token reached so far.
		if (code == PARSE_OK && !cf_parser_advance_token(p))
			goto drop;
	}

	if (cf_token_is(p, "<"))
		goto drop; // annotations are not part of shader texts

	if (cf_token_is(p, "=")) {
		// The type name is passed along because the default is stored as raw bytes in default_val.
		if (grammar_read_value(p, var.type, false, false, &var.default_val.da) != PARSE_OK)
			goto drop;
		if (!cf_parser_advance_token(p))
			goto drop;
	}

	// The ";" is only checked, not consumed; the loop in shader_parse steps over it. Any other
	// token drops the whole parameter.
	if (!cf_token_is(p, ";"))
		goto drop;

	da_push_back(sp->params, &var);
	return;
drop:
	shader_var_free(&var);
}

void parse_declaration(struct shader_parser *sp)
{
	struct cf_parser *p = &sp->cfp;
	// flags runs parallel to words: flags[0] stands for const and flags[1] for uniform. The null
	// pointer ends the list.
	static const char *const words[] = {"const", "uniform", nullptr};
	bool flags[2] = {false, false};
	char *type, *name;
	if (!grammar_read_decl_head(p, words, flags, &type, &name))
		return;

	// After the name, "(" alone tells a function from a parameter. The const and uniform flags are
	// not handed on for a function.
	if (cf_token_is(p, "(")) {
		parse_function(sp, type, name);
	} else {
		parse_param(sp, type, name, flags[0], flags[1]);
	}
}

// A linear search in which the first of several equal names wins. The result points into the
// list's own array, so it must not be kept across anything that grows or frees that list. decltype
// gives each list its own element pointer type.
template <typename List> auto find_named(List &list, const char *name) -> decltype(list.array)
{
	for (size_t i = 0; i < list.num; i++) {
		if (strcmp(list.array[i].name, name) == 0)
			return &list.array[i];
	}
	return nullptr;
}

bool word_is(const char *a, const char *b, bool ignore_case)
{
	return ignore_case ? astrcmpi(a, b) == 0 : strcmp(a, b) == 0;
}

} // namespace

void shader_parser_init(struct shader_parser *sp)
{
	// Must come before cf_parser_init, whose work it would otherwise wipe. It also leaves the four
	// lists empty, so a parser that never parsed anything can be freed.
	memset(sp, 0, sizeof(*sp));
	cf_parser_init(&sp->cfp);
}

// Works from the inside out: the strings and nested lists of each record go before the array that
// holds the records.
void shader_parser_free(struct shader_parser *sp)
{
	free_vars(sp->params);
	for (size_t i = 0; i < sp->structs.num; i++) {
		bfree(sp->structs.array[i].name);
		free_vars(sp->structs.array[i].vars);
	}
	da_free(sp->structs);
	for (size_t i = 0; i < sp->samplers.num; i++)
		free_sampler(&sp->samplers.array[i]);
	da_free(sp->samplers);
	for (size_t i = 0; i < sp->funcs.num; i++)
		free_func(&sp->funcs.array[i]);
	da_free(sp->funcs);
	cf_parser_free(&sp->cfp);
}

bool shader_parse(struct shader_parser *sp, const char *shader, const char *file)
{
	struct cf_parser *p = &sp->cfp;
	if (!shader || !cf_parser_parse(p, shader, file))
		return false;
	if (p->cur_token->type == CF_TOKEN_NONE)
		return false;

	// The first token of each top-level item picks its reader, and whatever is not recognised is
	// tried as a declaration. Items that fail are left out of the lists while the loop carries on,
	// so one run can report several errors.
	while (p->cur_token && p->cur_token->type != CF_TOKEN_NONE) {
		if (cf_token_is(p, ";") || token_starts_blank(p->cur_token)) {
			p->cur_token++;
		} else if (cf_token_is(p, "struct")) {
			parse_struct(sp);
		} else if (cf_token_is(p, "sampler_state")) {
			parse_sampler(sp);
		} else if (cf_token_is(p, "{")) {
			cf_adderror(p, "Unexpected code segment", ERROR_LEVEL_ERROR, nullptr, nullptr,
				    nullptr);
			// Skipping the whole block keeps its contents from being read as declarations. The
			// error entry already makes the final result false.
			cf_pass_pair(p, '{', '}');
		} else {
			parse_declaration(sp);
		}
	}
	// Records read before or after an error stay in the lists even when this returns false, so the
	// caller still has to free the parser.
	return !error_data_has_errors(&p->error_list);
}

void shader_sampler_convert(struct shader_sampler *ss, struct gs_sampler_desc *desc)
{
	memset(desc, 0, sizeof(*desc));
	desc->max_anisotropy = 1;

	// states and values are read with the same index, so both lists must have the same length.
	// Unknown state names are ignored.
	for (size_t i = 0; i < ss->states.num; i++) {
		const char *state = ss->states.array[i];
		const char *value = ss->values.array[i];
		// State names match in any case. For BorderColor the first character of the value is
		// skipped and the rest is read as hexadecimal, so "#ff0000ff" gives 0xff0000ff; an empty
		// value gives 0.
		if (astrcmpi(state, "Filter") == 0)
			desc->filter = get_sample_filter(value);
		else if (astrcmpi(state, "AddressU") == 0)
			desc->address_u = get_address_mode(value);
		else if (astrcmpi(state, "AddressV") == 0)
			desc->address_v = get_address_mode(value);
		else if (astrcmpi(state, "AddressW") == 0)
			desc->address_w = get_address_mode(value);
		else if (astrcmpi(state, "MaxAnisotropy") == 0)
			desc->max_anisotropy = (int)strtol(value, nullptr, 10);
		else if (astrcmpi(state, "BorderColor") == 0)
			desc->border_color = *value ? (uint32_t)strtoul(value + 1, nullptr, 16) : 0;
	}
}

// Whole words are compared, so "float4x4" is not taken for "float4", and an unlisted type such as
// "float3x3" is unknown. Textures go by prefix instead: anything that starts with "texture" counts
// as one.
enum gs_shader_param_type get_shader_param_type(const char *type)
{
	static const struct {
		const char *word;
		enum gs_shader_param_type code;
	} exact[] = {
		{"float", GS_SHADER_PARAM_FLOAT}, {"float2", GS_SHADER_PARAM_VEC2},
		{"float3", GS_SHADER_PARAM_VEC3}, {"float4", GS_SHADER_PARAM_VEC4},
		{"int2", GS_SHADER_PARAM_INT2},   {"int3", GS_SHADER_PARAM_INT3},
		{"int4", GS_SHADER_PARAM_INT4},
	};
	static const struct {
		const char *word;
		enum gs_shader_param_type code;
	} late[] = {
		{"float4x4", GS_SHADER_PARAM_MATRIX4X4},
		{"bool", GS_SHADER_PARAM_BOOL},
		{"int", GS_SHADER_PARAM_INT},
		{"string", GS_SHADER_PARAM_STRING},
	};

	if (!type)
		return GS_SHADER_PARAM_UNKNOWN;
	for (const auto &e : exact) {
		if (strcmp(type, e.word) == 0)
			return e.code;
	}
	if (strncmp(type, "texture", 7) == 0)
		return GS_SHADER_PARAM_TEXTURE;
	for (const auto &e : late) {
		if (strcmp(type, e.word) == 0)
			return e.code;
	}
	return GS_SHADER_PARAM_UNKNOWN;
}

// The short words match in any case, the MIN_ forms only exactly: "point" is found, but
// "min_mag_mip_point" is not and ends up as linear. Null and unknown words give linear too,
// whereas a sampler without a Filter state never gets here and keeps the zeroed default.
enum gs_sample_filter get_sample_filter(const char *filter)
{
	static const struct {
		const char *word;
		bool ignore_case;
		enum gs_sample_filter code;
	} words[] = {
		{"Anisotropy", true, GS_FILTER_ANISOTROPIC},
		{"Point", true, GS_FILTER_POINT},
		{"MIN_MAG_MIP_POINT", false, GS_FILTER_POINT},
		{"Linear", true, GS_FILTER_LINEAR},
		{"MIN_MAG_MIP_LINEAR", false, GS_FILTER_LINEAR},
		{"MIN_MAG_POINT_MIP_LINEAR", false, GS_FILTER_MIN_MAG_POINT_MIP_LINEAR},
		{"MIN_POINT_MAG_LINEAR_MIP_POINT", false, GS_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT},
		{"MIN_POINT_MAG_MIP_LINEAR", false, GS_FILTER_MIN_POINT_MAG_MIP_LINEAR},
		{"MIN_LINEAR_MAG_MIP_POINT", false, GS_FILTER_MIN_LINEAR_MAG_MIP_POINT},
		{"MIN_LINEAR_MAG_POINT_MIP_LINEAR", false, GS_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR},
		{"MIN_MAG_LINEAR_MIP_POINT", false, GS_FILTER_MIN_MAG_LINEAR_MIP_POINT},
	};
	if (filter) {
		for (const auto &w : words) {
			if (word_is(filter, w.word, w.ignore_case))
				return w.code;
		}
	}
	return GS_FILTER_LINEAR;
}

// Case is ignored. "None" is another word for clamp and "Repeat" for wrap; null and unknown words
// also give clamp.
enum gs_address_mode get_address_mode(const char *mode)
{
	static const struct {
		const char *word;
		enum gs_address_mode code;
	} words[] = {
		{"Clamp", GS_ADDRESS_CLAMP},   {"None", GS_ADDRESS_CLAMP},
		{"Wrap", GS_ADDRESS_WRAP},     {"Repeat", GS_ADDRESS_WRAP},
		{"Mirror", GS_ADDRESS_MIRROR}, {"Border", GS_ADDRESS_BORDER},
		{"MirrorOnce", GS_ADDRESS_MIRRORONCE},
	};
	if (mode) {
		for (const auto &w : words) {
			if (astrcmpi(mode, w.word) == 0)
				return w.code;
		}
	}
	return GS_ADDRESS_CLAMP;
}

struct shader_struct *shader_parser_getstruct(struct shader_parser *sp, const char *name)
{
	return find_named(sp->structs, name);
}

struct shader_sampler *shader_parser_getsampler(struct shader_parser *sp, const char *name)
{
	return find_named(sp->samplers, name);
}

// Searches the globals only; structure members and function parameters live in their own records.
struct shader_var *shader_parser_getparam(struct shader_parser *sp, const char *name)
{
	return find_named(sp->params, name);
}

struct shader_func *shader_parser_getfunc(struct shader_parser *sp, const char *name)
{
	return find_named(sp->funcs, name);
}
