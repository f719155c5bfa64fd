// The effect parser: the effect language's declarations, techniques and passes.
#include "effect-parser.h"
#include "effect-grammar.h"
#include "graphics-internal.h"

#include <cstdlib>

namespace {

// Reads an effect text in one forward walk over its tokens and files each structure, function,
// sampler, parameter and technique in the parser's matching list, then hands those records to the
// compile step. Lookups search the lists by exact name, so a function can refer only to what was
// declared above it. Each parse function builds its record locally and pushes it when complete; a
// failed one is freed and the main loop resumes at the current token. Compiling starts only if no
// error was collected, so one run can report several mistakes. The records own their strings until
// effect_parser_free.
template <typename List> auto find_named(List &list, const char *name) -> decltype(list.array)
{
	for (size_t i = 0; i < list.num; i++) {
		if (strcmp(list.array[i].name, name) == 0)
			return &list.array[i];
	}
	return nullptr;
}

bool starts_with(const char *text, const char *prefix)
{
	return strncmp(text, prefix, strlen(prefix)) == 0;
}

void add_error(struct cf_parser *p, const char *msg, const char *val = nullptr)
{
	cf_adderror(p, msg, ERROR_LEVEL_ERROR, val, nullptr, nullptr);
}

/* --- record lifetimes ------------------------------------------------------------------ */

void param_free(struct effect_parser_param *param)
{
	bfree(param->type);
	bfree(param->name);
	da_free(param->default_val);
	// Annotations are parameter records themselves, so each is freed by the same function before
	// the list goes. The compiled parameter in param->param is left alone, as it belongs to the
	// effect.
	for (size_t i = 0; i < param->annotations.num; i++)
		param_free(&param->annotations.array[i]);
	da_free(param->annotations);
}

void var_free(struct effect_parser_var *var)
{
	bfree(var->type);
	bfree(var->name);
	bfree(var->mapping);
}

template <typename List> void free_vars(List &vars)
{
	for (size_t i = 0; i < vars.num; i++)
		var_free(&vars.array[i]);
	da_free(vars);
}

void sampler_free(struct effect_parser_sampler *s)
{
	bfree(s->name);
	for (size_t i = 0; i < s->states.num; i++)
		bfree(s->states.array[i]);
	for (size_t i = 0; i < s->values.num; i++)
		bfree(s->values.array[i]);
	da_free(s->states);
	da_free(s->values);
}

void func_free(struct effect_parser_func *f)
{
	bfree(f->name);
	bfree(f->ret_type);
	bfree(f->mapping);
	dstr_free(&f->contents);
	free_vars(f->param_vars);
	da_free(f->func_deps);
	da_free(f->struct_deps);
	da_free(f->param_deps);
	da_free(f->sampler_deps);
}

// The stage lists hold tokens by value and those own no text, so releasing the arrays is enough.
// The compiled pass in pass->pass stays with the effect.
void pass_free(struct effect_parser_pass *pass)
{
	bfree(pass->name);
	da_free(pass->vertex_program);
	da_free(pass->fragment_program);
}

void technique_free(struct effect_parser_technique *t)
{
	bfree(t->name);
	for (size_t i = 0; i < t->passes.num; i++)
		pass_free(&t->passes.array[i]);
	da_free(t->passes);
}

// Moves grammar records (members and function parameters) into effect records.
void vars_from_grammar(struct darray *grammar_vars, struct darray *out)
{
	// The strings change owner without being copied, which is why just the grammar list's array is
	// released at the end. Calling grammar_vars_free there would free strings the new records now
	// hold.
	struct grammar_var *items = (struct grammar_var *)grammar_vars->array;
	for (size_t i = 0; i < grammar_vars->num; i++) {
		struct effect_parser_var var = {};
		var.type = items[i].type;
		var.name = items[i].name;
		var.mapping = items[i].mapping;
		// The grammar's kind numbers line up with effect_var_kind: 2 from "out" becomes
		// EFFECT_VAR_OUT. Renumbering either side breaks this cast.
		var.var_type = (enum effect_var_kind)items[i].kind;
		darray_push_back(sizeof(var), out, &var);
	}
	darray_free(grammar_vars);
}

/* --- structures and samplers ----------------------------------------------------------- */

void parse_struct(struct effect_parser *ep)
{
	char *name;
	struct darray members;
	// name and members have no valid content unless the reader answers PARSE_OK, so the early
	// return must not free them.
	if (grammar_read_struct(&ep->cfp, &name, &members) != PARSE_OK)
		return;
	struct effect_parser_struct es = {};
	es.name = name;
	vars_from_grammar(&members, &es.vars.da);
	da_push_back(ep->structs, &es);
}

void parse_sampler(struct effect_parser *ep)
{
	struct grammar_sampler gs;
	if (grammar_read_sampler(&ep->cfp, true, &gs) != PARSE_OK)
		return;
	struct effect_parser_sampler s = {};
	s.name = gs.name;
	// Copying the list headers passes the arrays and their strings to the record. Freeing gs
	// afterwards as well would release them twice.
	s.states.da = gs.states;
	s.values.da = gs.values;
	da_push_back(ep->samplers, &s);
}

/* --- functions ------------------------------------------------------------------------- */

// Records which earlier declaration a body token names: structure, function, sampler or
// parameter, first hit wins.
void add_body_dependency(struct effect_parser *ep, struct effect_parser_func *f,
			 const struct cf_token *t)
{
	struct dstr name = {};
	dstr_copy_strref(&name, &t->str);
	// find_named compares with strcmp and needs a real string, so a token that yields none is left
	// out.
	if (!name.array)
		return;

	// The lists store the found record's name pointer, not the record's address: a later push may
	// move the records of a list, but their name strings stay where they are. The names are
	// borrowed, so func_free releases only the arrays.
	if (auto *s = ep_getstruct(ep, name.array))
		da_push_back(f->struct_deps, &s->name);
	else if (auto *fn = ep_getfunc(ep, name.array))
		da_push_back(f->func_deps, &fn->name);
	else if (auto *smp = ep_getsampler(ep, name.array))
		da_push_back(f->sampler_deps, &smp->name);
	else if (auto *prm = ep_getparam(ep, name.array))
		da_push_back(f->param_deps, &prm->name);
	dstr_free(&name);
}

// Copies the body from the current "{" to its closing "}" and collects dependencies.
bool copy_body(struct effect_parser *ep, struct effect_parser_func *f)
{
	struct cf_parser *p = &ep->cfp;
	int depth = 0;
	// Stepping the pointer directly, rather than through the parser's advance function, visits
	// blanks too, so contents keeps the spacing between words.
	for (; p->cur_token->type != CF_TOKEN_NONE; p->cur_token++) {
		const struct cf_token *t = p->cur_token;
		dstr_cat_strref(&f->contents, &t->str);

		// For "{ a { b } c }" depth goes 1, 2, 1, 0, so the inner brace does not end the copy. The
		// final "}" is already in contents when it is stepped over. The walk must begin on "{" for
		// this count to work.
		if (token_equals(t, "{")) {
			depth++;
		} else if (token_equals(t, "}")) {
			if (--depth == 0) {
				p->cur_token++;
				return true;
			}
		} else if (!token_is_blank(t)) {
			add_body_dependency(ep, f, t);
		}
	}
	// The end-of-text token was reached with a brace still open; the caller drops the function.
	return false;
}

// Takes ownership of type and name. They go into the record at once, so func_free releases them on
// the drop path too.
void parse_function(struct effect_parser *ep, char *type, char *name)
{
	struct cf_parser *p = &ep->cfp;
	struct effect_parser_func f = {};
	f.ret_type = type;
	f.name = name;

	if (auto *s = ep_getstruct(ep, type))
		da_push_back(f.struct_deps, &s->name);

	struct darray params = {};
	int code = grammar_read_func_params(p, &params);
	struct grammar_var *items = (struct grammar_var *)params.array;
	// This loop has to run before vars_from_grammar, which frees the array that items points to.
	for (size_t i = 0; i < params.num; i++) {
		if (auto *s = ep_getstruct(ep, items[i].type))
			da_push_back(f.struct_deps, &s->name);
		else if (auto *smp = ep_getsampler(ep, items[i].type))
			da_push_back(f.sampler_deps, &smp->name);
	}
	vars_from_grammar(&params, &f.param_vars.da);
	// The result is tested only after the parameters have moved into f, so that func_free also
	// releases those read before the text ended.
	if (code != PARSE_OK)
		goto drop;
	if (grammar_read_func_tail(p, "mapping specifier", &f.mapping) != PARSE_OK)
		goto drop;
	if (!copy_body(ep, &f))
		goto drop;

	// The function joins the list after its body was read, so a call to itself in the body finds
	// no entry of its own and adds no dependency.
	da_push_back(ep->funcs, &f);
	return;
drop:
	func_free(&f);
}

/* --- parameters and annotations -------------------------------------------------------- */

// One annotation entry; PARSE_BREAK ends the list, PARSE_CONTINUE drops the entry.
int parse_annotation(struct effect_parser *ep, struct effect_parser_param *out)
{
	struct cf_parser *p = &ep->cfp;
	*out = {};
	if (!cf_parser_advance_token(p))
		return PARSE_EOF;
	// An empty entry, such as the second ";" in "int a = 1;;", is skipped without an error.
	if (cf_token_is(p, ";"))
		return PARSE_CONTINUE;
	if (cf_token_is(p, ">"))
		return PARSE_BREAK;

	int code = cf_parser_expect_type(p, CF_TOKEN_NAME, "type name", ";");
	if (code != PARSE_OK)
		return code;
	out->type = cf_parser_copy_token(p);

	if (!cf_parser_advance_token(p))
		goto eof;
	// The type stands without a name. "int;" loses this entry and the list goes on, while "int>"
	// also ends the list, so the token decides which code is returned.
	if (cf_token_is(p, ";") || cf_token_is(p, ">")) {
		bool ends = cf_token_is(p, ">");
		cf_adderror_expecting(p, "variable name");
		add_error(p, "Syntax error");
		param_free(out);
		return ends ? PARSE_BREAK : PARSE_CONTINUE;
	}
	if ((code = cf_parser_expect_type(p, CF_TOKEN_NAME, "variable name", ";")) != PARSE_OK) {
		param_free(out);
		return code;
	}
	out->name = cf_parser_copy_token(p);

	if (!cf_parser_advance_token(p))
		goto eof;
	// PARSE_BREAK leaves the token in place. On ">" the list then closes normally; on ":" the
	// closing check in parse_annotations fails and the whole parameter is dropped.
	if (cf_token_is(p, ":") || cf_token_is(p, ">")) {
		cf_adderror_expecting(p, "= or ;");
		add_error(p, "Syntax error");
		param_free(out);
		return PARSE_BREAK;
	}
	if (cf_token_is(p, "=")) {
		if (grammar_read_value(p, out->type, false, true, &out->default_val.da) != PARSE_OK) {
			cf_adderror_expecting(p, "assignment value");
			add_error(p, "Syntax error");
			param_free(out);
			return PARSE_BREAK;
		}
		// grammar_read_value stops on the value's last token, so one more step is needed to reach
		// the ";".
		if (!cf_parser_advance_token(p))
			goto eof;
	}
	if (cf_token_is(p, ";"))
		return PARSE_OK;

	// Anything else: drop the entry and resynchronise on the next ";" or ">".
	param_free(out);
	if (!cf_parser_skip_to_token(p, ";", ">")) {
		cf_adderror_unexpected_eof(p);
		cf_adderror_expecting(p, "; or >");
		return PARSE_EOF;
	}
	return cf_token_is(p, ">") ? PARSE_BREAK : PARSE_CONTINUE;

eof:
	param_free(out);
	return PARSE_EOF;
}

// Starts on "<" and, on success, ends on the token after ">". Entries pushed before a failure stay
// in param->annotations and are released when parse_param frees the parameter.
bool parse_annotations(struct effect_parser *ep, struct effect_parser_param *param)
{
	struct cf_parser *p = &ep->cfp;
	if (!cf_token_is(p, "<")) {
		cf_adderror_expecting(p, "<");
		return false;
	}
	for (;;) {
		struct effect_parser_param annotation;
		int code = parse_annotation(ep, &annotation);
		if (code == PARSE_EOF)
			return false;
		// PARSE_CONTINUE matches neither branch and simply loops; the dropped entry owns nothing
		// by then.
		if (code == PARSE_OK)
			da_push_back(param->annotations, &annotation);
		else if (code == PARSE_BREAK)
			break;
	}
	if (!cf_token_is(p, ">")) {
		cf_adderror_expecting(p, ">");
		return false;
	}
	return cf_parser_advance_token(p);
}

// Starts on the token after the name and takes ownership of type and name. The optional parts are
// tried in a fixed order: array count, annotations, default value. One that comes out of order is
// still unread at the ";" check, which drops the parameter.
void parse_param(struct effect_parser *ep, char *type, char *name, const bool *flags)
{
	struct cf_parser *p = &ep->cfp;
	struct effect_parser_param param = {};
	param.type = type;
	param.name = name;
	// The indexes follow the words list in parse_declaration: property, const, uniform. Reordering
	// that list means changing these lines too.
	param.is_property = flags[0];
	param.is_const = flags[1];
	param.is_uniform = flags[2];
	// A prefix test, so "texture2d" counts as a texture type just as "texture" does.
	param.is_texture = starts_with(type, "texture");

	if (cf_token_is(p, "[")) {
		if (!cf_parser_advance_token(p) || p->cur_token->type != CF_TOKEN_NUMBER)
			goto drop;
		char *count = cf_parser_copy_token(p);
		// The text is checked before conversion because strtoul stops at the first character it
		// cannot use and would turn "2.5" into 2.
		bool valid = valid_int_str(count, 0);
		param.array_count = valid ? (unsigned int)strtoul(count, nullptr, 10) : 0;
		bfree(count);
		if (!valid)
			goto drop;
		int code = cf_parser_require_next(p, "]", ";", nullptr);
		if (code == PARSE_EOF)
			goto drop;
		if (code == PARSE_OK && !cf_parser_advance_token(p))
			goto drop;
	}
	if (cf_token_is(p, "<") && !parse_annotations(ep, &param))
		goto drop;
	if (cf_token_is(p, "=")) {
		if (grammar_read_value(p, type, param.is_texture, true, &param.default_val.da) !=
		    PARSE_OK)
			goto drop;
		if (!cf_parser_advance_token(p))
			goto drop;
	}
	// The ";" stays the current token; the main loop steps over it.
	if (!cf_token_is(p, ";"))
		goto drop;

	da_push_back(ep->params, &param);
	return;
drop:
	param_free(&param);
}

// type and name come back owned by this function and pass straight to the one called next, which
// stores or frees them. Nothing is left to release here.
void parse_declaration(struct effect_parser *ep)
{
	struct cf_parser *p = &ep->cfp;
	static const char *const words[] = {"property", "const", "uniform", nullptr};
	bool flags[3] = {false, false, false};
	char *type, *name;
	if (!grammar_read_decl_head(p, words, flags, &type, &name))
		return;

	if (cf_token_is(p, "(")) {
		parse_function(ep, type, name);
	} else {
		parse_param(ep, type, name, flags);
	}
}

/* --- techniques and passes ------------------------------------------------------------- */

// STAGE "=" ["compile"] CALL ";"
int parse_pass_command(struct effect_parser *ep, struct effect_parser_pass *pass)
{
	// When a command is dropped with PARSE_CONTINUE, the current token is the ";" or "}" where
	// reading stopped. parse_pass looks at it to tell whether the pass is over.
	struct cf_parser *p = &ep->cfp;
	if (!cf_parser_advance_token(p))
		return PARSE_EOF;

	effect_call_tokens *call;
	if (cf_token_is(p, "vertex_shader") || cf_token_is(p, "vertex_program")) {
		call = &pass->vertex_program;
	} else if (cf_token_is(p, "pixel_shader") || cf_token_is(p, "pixel_program")) {
		call = &pass->fragment_program;
	} else {
		add_error(p, "Syntax error");
		return cf_parser_skip_to_token(p, ";", "}") ? PARSE_CONTINUE : PARSE_EOF;
	}

	struct cf_token peek;
	if (!cf_parser_peek_token(p, &peek))
		return PARSE_EOF;
	if (!token_equals(&peek, "=")) {
		if (!cf_parser_skip_to_token(p, ";", "}"))
			return PARSE_EOF;
		cf_adderror_expecting(p, "=");
		return PARSE_CONTINUE;
	}
	// The peek has already seen "=", so this step lands on it and needs no check.
	cf_parser_advance_token(p);

	if (!cf_parser_advance_token(p))
		return PARSE_EOF;
	if (cf_token_is(p, "compile")) {
		cf_adderror(p, "compile keyword not necessary", ERROR_LEVEL_WARNING, nullptr,
			    nullptr, nullptr);
		if (!cf_parser_advance_token(p))
			return PARSE_EOF;
	}

	// Marks where this command's tokens begin. A failure cuts the list back to here and keeps what
	// an earlier command stored for the same stage.
	size_t start = call->num;
	for (;;) {
		if (cf_token_is(p, "}")) {
			cf_adderror_expecting(p, ";");
			da_resize(*call, start);
			return PARSE_CONTINUE;
		}
		// For "VS(v);" the list gains VS, (, v, ), and ; followed by the end token, six entries in
		// all. The ";" is stored before it ends the loop.
		da_push_back(*call, p->cur_token);
		if (cf_token_is(p, ";"))
			break;
		if (!cf_parser_advance_token(p)) {
			da_resize(*call, start);
			return PARSE_EOF;
		}
	}
	// The zeroed token is the CF_TOKEN_NONE end mark, which lets a reader walk the call without
	// its length.
	struct cf_token end = {};
	da_push_back(*call, &end);
	return PARSE_OK;
}

// "pass" [NAME] "{" commands "}"; the current token is "pass".
int parse_pass(struct effect_parser *ep, struct effect_parser_pass *pass)
{
	struct cf_parser *p = &ep->cfp;
	*pass = {};
	// PARSE_EOF is the one failure code here. The caller then frees pass, so a half-read pass
	// needs no cleanup in this function.
	if (!cf_parser_advance_token(p))
		return PARSE_EOF;
	if (!cf_token_is(p, "{")) {
		pass->name = cf_parser_copy_token(p);
		if (!cf_parser_advance_token(p))
			return PARSE_EOF;
	}

	for (;;) {
		struct cf_token peek;
		// The peek leaves the current token on "{" or the last ";", because parse_pass_command
		// makes the step onto its stage word itself.
		if (!cf_parser_peek_token(p, &peek))
			return PARSE_EOF;
		if (token_equals(&peek, "}"))
			return cf_parser_advance_token(p) ? PARSE_OK : PARSE_EOF;

		int code = parse_pass_command(ep, pass);
		if (code == PARSE_EOF)
			return PARSE_EOF;
		// A dropped command that stopped on the closing brace ends the pass.
		if (code != PARSE_OK && cf_token_is(p, "}"))
			return PARSE_OK;
	}
}

// There are two failure exits. drop_one first steps past the token where reading stopped, so the
// main loop does not meet it again; drop is taken where the text has run out.
void parse_technique(struct effect_parser *ep)
{
	struct cf_parser *p = &ep->cfp;
	struct effect_parser_technique tech = {};

	if (cf_parser_next_name(p, &tech.name, "name", ";") != PARSE_OK)
		goto drop_one;
	if (!cf_parser_advance_token(p))
		goto drop;
	if (!cf_token_is(p, "{")) {
		if (!cf_parser_skip_to_token(p, ";", nullptr)) {
			cf_adderror_expecting(p, ";");
			goto drop;
		}
		cf_adderror_expecting(p, "{");
		goto drop_one;
	}
	if (!cf_parser_advance_token(p))
		goto drop;

	while (!cf_token_is(p, "}")) {
		if (!cf_token_is(p, "pass")) {
			// Not a pass: the technique ends at the next "}" with what it has.
			if (!cf_parser_skip_to_token(p, "}", nullptr))
				goto drop;
			break;
		}
		struct effect_parser_pass pass;
		if (parse_pass(ep, &pass) != PARSE_OK) {
			pass_free(&pass);
			goto drop;
		}
		da_push_back(tech.passes, &pass);
		// Leaves the pass's own "}" behind; otherwise the loop condition would take it for the end
		// of the technique.
		if (!cf_parser_advance_token(p))
			goto drop;
	}

	// Steps over the closing brace. The result is ignored because the technique is complete even
	// when nothing follows it.
	cf_parser_next_token(p);
	da_push_back(ep->techniques, &tech);
	return;

drop_one:
	cf_parser_next_token(p);
drop:
	technique_free(&tech);
}

} // namespace

// Zeroing comes first, since it would wipe what cf_parser_init sets up. It also leaves each list
// empty, ready for the first push.
void ep_init(struct effect_parser *ep)
{
	memset(ep, 0, sizeof(*ep));
	cf_parser_init(&ep->cfp);
}

void effect_parser_free(struct effect_parser *ep)
{
	for (size_t i = 0; i < ep->params.num; i++)
		param_free(&ep->params.array[i]);
	for (size_t i = 0; i < ep->structs.num; i++) {
		bfree(ep->structs.array[i].name);
		free_vars(ep->structs.array[i].vars);
	}
	for (size_t i = 0; i < ep->funcs.num; i++)
		func_free(&ep->funcs.array[i]);
	for (size_t i = 0; i < ep->samplers.num; i++)
		sampler_free(&ep->samplers.array[i]);
	for (size_t i = 0; i < ep->techniques.num; i++)
		technique_free(&ep->techniques.array[i]);
	da_free(ep->params);
	da_free(ep->structs);
	da_free(ep->funcs);
	da_free(ep->samplers);
	da_free(ep->techniques);
	cf_parser_free(&ep->cfp);
	// The effect was passed in by the caller of effect_parser_parse and is not freed here; only
	// the reference goes.
	ep->effect = nullptr;
}

bool effect_parser_parse(struct effect_parser *ep, gs_effect_t *effect, const char *effect_string,
			 const char *file)
{
	struct cf_parser *p = &ep->cfp;

	// The backend's name becomes a macro before the text is preprocessed, so an effect can choose
	// code for it with #ifdef. Added after cf_parser_parse, it would come too late.
	const char *backend = gs_preprocessor_name();
	if (backend) {
		struct cf_def def;
		cf_def_init(&def);
		def.name.str.array = backend;
		def.name.str.len = strlen(backend);
		def.name.unmerged_str = def.name.str;
		def.name.type = CF_TOKEN_NAME;
		cf_preprocessor_add_def(&p->pp, &def);
	}

	ep->effect = effect;
	if (!effect_string || !cf_parser_parse(p, effect_string, file))
		return false;

	while (p->cur_token && p->cur_token->type != CF_TOKEN_NONE) {
		if (cf_token_is(p, ";") || token_starts_blank(p->cur_token)) {
			p->cur_token++;
		} else if (cf_token_is(p, "struct")) {
			parse_struct(ep);
		} else if (cf_token_is(p, "technique")) {
			parse_technique(ep);
		} else if (cf_token_is(p, "sampler_state")) {
			parse_sampler(ep);
		} else if (cf_token_is(p, "{")) {
			// Passing over the whole brace pair yields one error for the block instead of reading
			// its contents as declarations.
			add_error(p, "Unexpected code segment");
			cf_pass_pair(p, '{', '}');
		} else {
			parse_declaration(ep);
		}
	}

	// Warnings, such as the one for "compile", let compiling go ahead; a single error prevents it.
	if (error_data_has_errors(&p->error_list))
		return false;
	return effect_parser_compile(ep);
}

// The result points into the list's array, which a later push to that list may move. Use it at
// once, or keep the name instead, as the dependency lists do.
struct effect_parser_param *ep_getparam(struct effect_parser *ep, const char *name)
{
	return find_named(ep->params, name);
}

struct effect_parser_struct *ep_getstruct(struct effect_parser *ep, const char *name)
{
	return find_named(ep->structs, name);
}

struct effect_parser_sampler *ep_getsampler(struct effect_parser *ep, const char *name)
{
	return find_named(ep->samplers, name);
}

struct effect_parser_func *ep_getfunc(struct effect_parser *ep, const char *name)
{
	return find_named(ep->funcs, name);
}
