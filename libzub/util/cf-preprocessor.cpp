// The C-family preprocessor: directives, includes and macro expansion over cf_lexer
// tokens.
#include "cf-lexer.h"
#include "dstr.h"
#include "platform.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

// Turns the tokens of a lexed text into one flat output array, obeying conditionals, definitions
// and quoted includes and replacing macro names. cf_preprocess starts token_pass on the top text;
// token_pass gives directives to run_directive and other tokens to add_token. Conditional blocks
// and includes re-enter token_pass, and macro bodies and arguments re-enter add_token, so the
// recursion mirrors the nesting of the text. Walks advance the caller's cursor through p_cur and
// rely on a CF_TOKEN_NONE token to stop. Errors are added to pp->ed and the walk goes on.
struct cf_macro_arg {
	struct cf_token name;
	DARRAY(struct cf_token) tokens;
};

// The arguments of one macro use, in parameter order. It owns their token lists, so
// free_macro_args must run even when gathering stopped early.
struct cf_macro_args {
	DARRAY(struct cf_macro_arg) args;
};

enum class pass_end { eof, else_token, endif_token };

// Text of the tokens the preprocessor makes itself (argument and body separators).
const char space_text[] = " ";

void add_error(struct cf_preprocessor *pp, const struct cf_token *token, const char *msg,
	       const char *a1, int level)
{
	uint32_t row = 0, col = 0;
	const char *file = NULL;
	if (token && token->lex) {
		file = token->lex->file;
		lexer_getstroffset(&token->lex->base_lexer, token->unmerged_str.array, &row, &col);
	}

	if (a1) {
		struct dstr text;
		dstr_init(&text);
		dstr_safe_printf(&text, msg, a1, NULL, NULL, NULL);
		error_data_add(pp->ed, file, row, col, text.array, level);
		dstr_free(&text);
	} else {
		error_data_add(pp->ed, file, row, col, msg, level);
	}
}

void add_error_ref(struct cf_preprocessor *pp, const struct cf_token *token, const char *msg,
		   const struct strref *a1, int level)
{
	// A strref carries a length rather than a closing zero, so its text is copied to a C string
	// for formatting.
	char *text = bstrdup_n(a1->array ? a1->array : "", a1->len);
	add_error(pp, token, msg, text, level);
	bfree(text);
}

inline bool is_sym(const struct cf_token *t, const char *sym)
{
	return t->type == CF_TOKEN_OTHER && strref_cmp(&t->str, sym) == 0;
}

inline struct cf_token *skip_spacetab(struct cf_token *t)
{
	// Newlines are not skipped, which keeps a directive from taking its operand from the next
	// line.
	while (t->type == CF_TOKEN_SPACETAB)
		t++;
	return t;
}

inline void go_to_newline(struct cf_token **p_cur)
{
	struct cf_token *t = *p_cur;
	// Stops on the newline, not after it, because token_pass must still see it to clear
	// expect_newline.
	while (t->type != CF_TOKEN_NEWLINE && t->type != CF_TOKEN_NONE)
		t++;
	*p_cur = t;
}

// A token the preprocessor inserts; it carries the position of the token it stands for.
struct cf_token made_token(const struct cf_token *at, enum cf_token_type type)
{
	// The text points into the static space_text, so nobody has to free it. The position is
	// borrowed from at, which lets error messages about an inserted token name a real place.
	struct cf_token t;
	cf_token_clear(&t);
	t.lex = at ? at->lex : NULL;
	if (at)
		strref_set(&t.unmerged_str, at->unmerged_str.array, 0);
	if (type == CF_TOKEN_SPACETAB)
		strref_set(&t.str, space_text, 1);
	else
		strref_set(&t.str, space_text + 1, 0);
	t.type = type;
	return t;
}

struct cf_def *find_def(struct cf_preprocessor *pp, const struct strref *name, size_t *idx)
{
	// The first match wins. The returned pointer goes into pp->defines and holds only until that
	// array changes; idx is not written when nothing matches.
	for (size_t i = 0; i < pp->defines.num; i++) {
		struct cf_def *def = pp->defines.array + i;
		if (strref_cmp_strref(&def->name.str, name) == 0) {
			if (idx)
				*idx = i;
			return def;
		}
	}
	return NULL;
}

bool is_expanding(const struct cf_preprocessor *pp, const struct strref *name)
{
	for (size_t i = 0; i < pp->expanding.num; i++) {
		if (strref_cmp_strref(pp->expanding.array + i, name) == 0)
			return true;
	}
	return false;
}

void free_macro_args(struct cf_macro_args *args)
{
	for (size_t i = 0; i < args->args.num; i++)
		da_free(args->args.array[i].tokens);
	da_free(args->args);
}

const struct cf_macro_arg *find_arg(const struct cf_macro_args *args, const struct strref *name)
{
	// Null args means that no parameter names are in force, as at file level or in the body of a
	// plain macro.
	if (!args)
		return NULL;
	for (size_t i = 0; i < args->args.num; i++) {
		if (strref_cmp_strref(&args->args.array[i].name.str, name) == 0)
			return args->args.array + i;
	}
	return NULL;
}

typedef DARRAY(struct cf_token) token_list;

void add_token(struct cf_preprocessor *pp, token_list *dst, struct cf_token **p_cur,
	       const struct cf_token *base, const struct cf_macro_args *args);

// Gathers the arguments of a macro use; *p_cur is on the macro's name and is left on the
// closing ")" (or where gathering stopped).
void gather_args(struct cf_preprocessor *pp, const struct cf_def *def, struct cf_token **p_cur,
		 const struct cf_token *base, const struct cf_macro_args *enclosing,
		 struct cf_macro_args *out)
{
	// Without a "(" directly behind the name, out stays empty and *p_cur stays on the name.
	// expand_def still walks the body then, treating parameter names as ordinary names.
	struct cf_token *cur = *p_cur + 1;
	if (!is_sym(cur, "(")) {
		add_error(pp, cur, "Expected $1", "'('", ERROR_LEVEL_ERROR);
		return;
	}

	size_t count = 0;
	bool last_empty = false;
	for (;;) {
		cur++;
		struct cf_macro_arg arg;
		cf_token_clear(&arg.name);
		da_init(arg.tokens);
		// A surplus argument keeps an empty name but is still gathered, so that the walk reaches
		// the closing ")" and the counts can be compared.
		if (count < def->params.num)
			arg.name = def->params.array[count];

		struct cf_token space = made_token(base, CF_TOKEN_SPACETAB);
		da_push_back(arg.tokens, &space);

		int depth = 0;
		size_t collected = 0;
		// Commas inside nested parentheses belong to the argument: F(a, (b, c)) splits at the
		// first comma, is at depth 1 for the second, and so yields two arguments.
		while (cur->type != CF_TOKEN_NONE) {
			if (depth == 0 && (is_sym(cur, ",") || is_sym(cur, ")")))
				break;
			if (is_sym(cur, "("))
				depth++;
			else if (is_sym(cur, ")"))
				depth--;
			// Macros in an argument are expanded here, before expand_def marks the outer name as
			// expanding, which is why F(F(1)) is not taken for recursion. Passing enclosing lets
			// an argument use the parameters of the macro body it stands in.
			add_token(pp, (token_list *)&arg.tokens, &cur, base, enclosing);
			collected++;
		}

		struct cf_token end = made_token(base, CF_TOKEN_NONE);
		da_push_back(arg.tokens, &space);
		da_push_back(arg.tokens, &end);
		count++;
		last_empty = collected == 0;

		// out takes over the token list; a surplus argument finds no owner and is freed at once.
		if (count <= def->params.num)
			da_push_back(out->args, &arg);
		else
			da_free(arg.tokens);

		if (cur->type == CF_TOKEN_NONE) {
			add_error(pp, cur, "Unexpected end of file", NULL, ERROR_LEVEL_ERROR);
			*p_cur = cur;
			return;
		}
		if (is_sym(cur, ")"))
			break;
		if (!is_sym(cur, ",")) {
			add_error(pp, cur, "Expected $1", "',' or ')'", ERROR_LEVEL_ERROR);
			*p_cur = cur;
			return;
		}
	}

	// "()" on a macro without parameters counts as no argument.
	if (def->params.num == 0 && count == 1 && last_empty)
		count = 0;
	// The gathered arguments are used despite a mismatch: with one given for two parameters, the
	// second parameter's name is treated as an ordinary name in the body.
	if (count != def->params.num)
		add_error(pp, cur, "Mismatching number of macro parameters", NULL, ERROR_LEVEL_ERROR);
	*p_cur = cur;
}

void expand_def(struct cf_preprocessor *pp, token_list *dst, struct cf_token **p_cur,
		const struct cf_def *def, const struct cf_token *base,
		const struct cf_macro_args *enclosing)
{
	struct cf_macro_args args;
	da_init(args.args);
	struct strref name = def->name.str;

	// Taken before gather_args moves *p_cur, so inserted tokens carry the position of the macro's
	// name. Nested expansions keep the base of the outermost use.
	if (!base)
		base = *p_cur;
	if (def->macro)
		gather_args(pp, def, p_cur, base, enclosing, &args);

	// The name is on the stack just while the body is walked; the arguments are already complete
	// by now.
	da_push_back(pp->expanding, &name);
	struct cf_token *t = def->tokens.array;
	while (t && t->type != CF_TOKEN_NONE)
		add_token(pp, dst, &t, base, def->macro ? &args : NULL);
	da_pop_back(pp->expanding);

	free_macro_args(&args);
}

void add_token(struct cf_preprocessor *pp, token_list *dst, struct cf_token **p_cur,
	       const struct cf_token *base, const struct cf_macro_args *args)
{
	struct cf_token *cur = *p_cur;

	// Dropped tokens still advance the cursor at done, so walks through an off block or after an
	// overflow come to an end.
	if (pp->ignore_state || pp->overflow)
		goto done;

	if (cur->type == CF_TOKEN_NAME) {
		const struct cf_macro_arg *arg = find_arg(args, &cur->str);
		if (arg) {
			// The null args keep a name inside the argument from being mistaken for a parameter of
			// the body. With "#define F(a, b) a b", F(b, 1) gives "b 1", not "1 1".
			struct cf_token *t = arg->tokens.array;
			while (t->type != CF_TOKEN_NONE)
				add_token(pp, dst, &t, base, NULL);
			goto done;
		}

		const struct cf_def *def = find_def(pp, &cur->str, NULL);
		if (def) {
			if (is_expanding(pp, &cur->str)) {
				// A macro that reaches itself again stays unexpanded.
				add_error_ref(pp, cur, "Recursive expansion of macro $1", &cur->str,
					      ERROR_LEVEL_ERROR);
			} else if (pp->nesting >= CF_MAX_NESTING) {
				// As with recursion, the name then falls through to the output unexpanded.
				add_error_ref(pp, cur, "Macro $1 nested too deeply", &cur->str,
					      ERROR_LEVEL_ERROR);
			} else {
				// nesting counts macro expansions and conditional blocks together, which bounds
				// the depth of the native call stack.
				pp->nesting++;
				expand_def(pp, dst, &cur, def, base, args);
				pp->nesting--;
				goto done;
			}
		}
	}

	// Counts tokens put into argument lists as well as the output, which bounds macros that
	// multiply: with A defined as "B B" and B as "C C", one A already makes four C. Once overflow
	// is set, later tokens are dropped before this point, so the error appears once.
	if (++pp->produced > CF_MAX_TOKENS) {
		add_error(pp, cur, "Preprocessed text too large", NULL, ERROR_LEVEL_ERROR);
		pp->overflow = true;
		goto done;
	}
	da_push_back(*dst, cur);

done:
	// After a macro use cur is on its name or closing ")", which is stepped over here. If
	// gathering ran out of tokens, cur stays on the end.
	if (cur->type != CF_TOKEN_NONE)
		cur++;
	*p_cur = cur;
}

pass_end token_pass(struct cf_preprocessor *pp, bool if_block, struct cf_token **p_cur);

bool include_on_stack(const struct cf_preprocessor *pp, const char *name)
{
	// Holds the paths of the open files, with a null entry for a top text that has no file name.
	// Paths are compared as exact text.
	for (size_t i = 0; i < pp->include_stack.num; i++) {
		const char *open = pp->include_stack.array[i];
		if (open && strcmp(open, name) == 0)
			return true;
	}
	return false;
}

void run_included(struct cf_preprocessor *pp, struct cf_lexer *lex)
{
	if (!lex->tokens.num)
		return; // an empty file contributes nothing

	const char *name = lex->file;
	da_push_back(pp->include_stack, &name);
	struct cf_token *t = lex->tokens.array;
	// if_block is false, so an #else or #endif in this file cannot close a block of the file that
	// includes it.
	token_pass(pp, false, &t);
	da_pop_back(pp->include_stack);
}

void include_file(struct cf_preprocessor *pp, struct cf_token *str_token)
{
	// After an overflow no token can be added, so further files are not opened.
	if (pp->overflow)
		return;

	struct dstr name, path;
	dstr_init(&name);
	dstr_init(&path);
	dstr_ncopy(&name, str_token->str.array + 1, str_token->str.len - 2);

	// Paths start from the folder of the top text, not of the file holding the #include. With
	// fx/main.fx on top, "sub/a.h" gives fx/sub/a.h, and "b.h" inside that file gives fx/b.h.
	const char *top = pp->lex->file;
	const char *slash = top ? strrchr(top, '/') : NULL;
	if (slash)
		dstr_ncopy(&path, top, (size_t)(slash - top) + 1);
	dstr_cat_dstr(&path, &name);
	const char *resolved = path.array ? path.array : "";

	if (include_on_stack(pp, resolved)) {
		add_error(pp, str_token, "File '$1' includes itself", name.array ? name.array : "",
			  ERROR_LEVEL_ERROR);
		goto out;
	}
	// The top text takes one entry, so a limit of 2 admits includes at stack sizes 1 and 2 and
	// refuses one at size 3.
	if (pp->include_stack.num > CF_MAX_INCLUDE_DEPTH) {
		add_error(pp, str_token, "Includes nested too deeply at '$1'",
			  name.array ? name.array : "", ERROR_LEVEL_ERROR);
		goto out;
	}

	// A file lexed earlier is run again from its stored tokens instead of being read again. Its
	// directives take effect anew, so an #ifndef guard sees the current defines.
	for (size_t i = 0; i < pp->dependencies.num; i++) {
		struct cf_lexer *dep = pp->dependencies.array[i];
		if (dep->file && strcmp(dep->file, resolved) == 0) {
			run_included(pp, dep);
			goto out;
		}
	}

	{
		// These variables sit in a block of their own because C++ does not let the jumps to out
		// above cross their initialisation.
		FILE *file = os_fopen(resolved, "rb");
		struct stat st;
		// A folder opens like a file here but has no text to read.
		if (file && (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))) {
			fclose(file);
			file = NULL;
		}
		if (!file) {
			add_error(pp, str_token, "Could not open file '$1'",
				  name.array ? name.array : "", ERROR_LEVEL_ERROR);
			goto out;
		}
		char *text = NULL;
		os_fread_utf8(file, &text);
		fclose(file);

		// Allocated separately and kept until cf_preprocessor_free, because tokens point to their
		// lexer through lex; growth of the dependencies array moves just the pointers.
		struct cf_lexer *lex = (struct cf_lexer *)bmalloc(sizeof(struct cf_lexer));
		cf_lexer_init(lex);
		cf_lexer_lex(lex, text, resolved);
		bfree(text);
		// The include stack and the search above compare this path, so it is set even if lexing
		// left it null.
		if (!lex->file)
			lex->file = bstrdup(resolved);
		da_push_back(pp->dependencies, &lex);
		run_included(pp, lex);
	}

out:
	dstr_free(&name);
	dstr_free(&path);
}

// The operand of a directive: the first token after it, which must have the given type.
// Null, with *p_cur moved to the end of the line, when the directive sits in a block that
// is off (ignored quietly, unless skip_ignored is false) or when the operand is wrong
// (reported as "Expected $1" with what).
struct cf_token *directive_operand(struct cf_preprocessor *pp, struct cf_token **p_cur,
				   enum cf_token_type type, const char *what, bool skip_ignored)
{
	if (skip_ignored && pp->ignore_state) {
		go_to_newline(p_cur);
		return NULL;
	}
	struct cf_token *cur = skip_spacetab(*p_cur + 1);
	if (cur->type != type) {
		add_error(pp, cur, "Expected $1", what, ERROR_LEVEL_ERROR);
		go_to_newline(&cur);
		*p_cur = cur;
		return NULL;
	}
	return cur;
}

void directive_include(struct cf_preprocessor *pp, struct cf_token **p_cur)
{
	struct cf_token *cur = directive_operand(pp, p_cur, CF_TOKEN_STRING, "string", true);
	if (!cur)
		return;

	const char first = *cur->str.array;
	const char last = cur->str.array[cur->str.len - 1];
	if (first == '<') {
		cur++; // system includes are not searched
	} else if (first == '"' && cur->str.len >= 2 && last == '"') {
		// The file runs in place: its tokens precede the rest of this text, and its definitions
		// hold for the lines below. The length test above guarantees the two quotes that
		// include_file strips.
		include_file(pp, cur);
		cur++;
	} else {
		add_error(pp, cur, "Invalid or incomplete string", NULL, ERROR_LEVEL_ERROR);
		go_to_newline(&cur);
	}
	*p_cur = cur;
}

void directive_define(struct cf_preprocessor *pp, struct cf_token **p_cur)
{
	struct cf_token *cur = directive_operand(pp, p_cur, CF_TOKEN_NAME, "identifier", true);
	if (!cur)
		return;

	struct cf_def def;
	cf_def_init(&def);
	def.name = *cur;
	struct cf_token space = made_token(cur, CF_TOKEN_SPACETAB);
	cf_def_addtoken(&def, &space);

	cur = skip_spacetab(cur + 1);
	if (is_sym(cur, "(")) {
		def.macro = true;
		for (;;) {
			cur = skip_spacetab(cur + 1);
			if (cur->type != CF_TOKEN_NAME) {
				add_error(pp, cur, "Expected $1", "identifier", ERROR_LEVEL_ERROR);
				goto drop;
			}
			cf_def_addparam(&def, cur);
			cur = skip_spacetab(cur + 1);
			if (is_sym(cur, ")"))
				break;
			if (!is_sym(cur, ",")) {
				add_error(pp, cur, "Expected $1", "',' or ')'", ERROR_LEVEL_ERROR);
				goto drop;
			}
		}
		cur = skip_spacetab(cur + 1);
	}

	// The body is stored unexpanded and resolved at each use: after "#define A B" and then
	// "#define B 2", A gives 2.
	while (cur->type != CF_TOKEN_NEWLINE && cur->type != CF_TOKEN_NONE) {
		cf_def_addtoken(&def, cur);
		cur++;
	}
	{
		struct cf_token end = made_token(&def.name, CF_TOKEN_NONE);
		cf_def_addtoken(&def, &end);
		cf_def_addtoken(&def, &space);
	}
	// defines receives a copy of the struct and with it the token lists, so def must not be freed
	// on this path.
	da_push_back(pp->defines, &def);
	*p_cur = cur;
	return;

drop:
	// Until the push def owns its lists, so a malformed parameter list discards the whole
	// definition here.
	cf_def_free(&def);
	go_to_newline(&cur);
	*p_cur = cur;
}

void directive_undef(struct cf_preprocessor *pp, struct cf_token **p_cur)
{
	struct cf_token *cur = directive_operand(pp, p_cur, CF_TOKEN_NAME, "identifier", true);
	if (!cur)
		return;

	size_t idx;
	// An unknown name is ignored without a message.
	if (find_def(pp, &cur->str, &idx)) {
		cf_def_free(pp->defines.array + idx);
		da_erase(pp->defines, idx);
	}
	*p_cur = cur + 1;
}

void run_block(struct cf_preprocessor *pp, bool ignore, struct cf_token **p_cur, pass_end *end)
{
	// Being off is inherited: inside an off block, a nested block stays off even when its own
	// condition holds. Restoring the saved value ends this level alone.
	bool was_ignoring = pp->ignore_state;
	pp->ignore_state = was_ignoring || ignore;
	*end = token_pass(pp, true, p_cur);
	pp->ignore_state = was_ignoring;
}

void directive_ifdef(struct cf_preprocessor *pp, struct cf_token **p_cur, bool ifdef)
{
	// skip_ignored is false because a conditional inside an off block must still be walked;
	// otherwise its #endif would close the outer block.
	struct cf_token *cur = directive_operand(pp, p_cur, CF_TOKEN_NAME, "identifier", false);
	if (!cur)
		return;

	if (pp->nesting >= CF_MAX_NESTING) {
		add_error(pp, cur, "Conditional blocks nested too deeply", NULL, ERROR_LEVEL_ERROR);
		go_to_newline(&cur);
		*p_cur = cur;
		return;
	}

	bool defined = find_def(pp, &cur->str, NULL) != NULL;
	bool condition = ifdef ? defined : !defined;

	pass_end end;
	cur = skip_spacetab(cur + 1);
	pp->nesting++;
	// An off block is walked too, since that is how its #else or #endif is found. When the
	// condition holds, this walk outputs and the one after #else is off; otherwise the roles swap.
	run_block(pp, !condition, &cur, &end);
	if (end == pass_end::else_token) {
		cur++;
		run_block(pp, condition, &cur, &end);
	}
	pp->nesting--;

	// Unless the tokens ran out, cur is on the closing directive's name and is stepped over.
	if (end == pass_end::eof)
		add_error(pp, cur, "Unexpected end of file before #endif", NULL, ERROR_LEVEL_ERROR);
	else
		cur++;
	*p_cur = cur;
}

// Runs the directive whose name *p_cur is on; true when it ends the current block.
bool run_directive(struct cf_preprocessor *pp, bool if_block, struct cf_token **p_cur,
		   pass_end *end)
{
	struct cf_token *cur = *p_cur;
	const struct strref *name = &cur->str;

	if (strref_cmp(name, "include") == 0) {
		directive_include(pp, p_cur);
	} else if (strref_cmp(name, "define") == 0) {
		directive_define(pp, p_cur);
	} else if (strref_cmp(name, "undef") == 0) {
		directive_undef(pp, p_cur);
	} else if (strref_cmp(name, "ifdef") == 0) {
		directive_ifdef(pp, p_cur, true);
	} else if (strref_cmp(name, "ifndef") == 0) {
		directive_ifdef(pp, p_cur, false);
	} else if (strref_cmp(name, "else") == 0 || strref_cmp(name, "endif") == 0) {
		// *p_cur stays on the word itself for directive_ifdef to step over. No test of
		// ignore_state here, or an off block could not end.
		if (if_block) {
			*end = strref_cmp(name, "else") == 0 ? pass_end::else_token
							      : pass_end::endif_token;
			return true;
		}
		add_error_ref(pp, cur, "#$1 outside of #if/#ifdef/#ifndef block", name,
			      ERROR_LEVEL_ERROR);
		*p_cur = cur + 1;
	} else if (cur->type != CF_TOKEN_NONE && cur->type != CF_TOKEN_NEWLINE) {
		*p_cur = cur + 1;
	}
	return false;
}

pass_end token_pass(struct cf_preprocessor *pp, bool if_block, struct cf_token **p_cur)
{
	struct cf_token *cur = *p_cur;
	// newline stays true while just blanks have been seen on the line, the one place where "#"
	// starts a directive. expect_newline covers the rest of a directive's line; a block starts
	// with it set because it begins on the line of its #ifdef or #else.
	bool newline = true;
	bool expect_newline = if_block;

	while (cur->type != CF_TOKEN_NONE) {
		if (cur->type != CF_TOKEN_SPACETAB && cur->type != CF_TOKEN_NEWLINE) {
			if (expect_newline) {
				add_error(pp, cur,
					  "Unexpected token after preprocessor, expected newline",
					  NULL, ERROR_LEVEL_ERROR);
				// Skipping to the line's end makes one message cover all the stray tokens on it.
				go_to_newline(&cur);
				continue;
			}
			if (newline && is_sym(cur, "#")) {
				pass_end end;
				cur = skip_spacetab(cur + 1);
				if (run_directive(pp, if_block, &cur, &end)) {
					*p_cur = cur;
					return end;
				}
				expect_newline = true;
				continue;
			}
			newline = false;
		} else if (cur->type == CF_TOKEN_NEWLINE) {
			newline = true;
			expect_newline = false;
		}

		// Blanks and newlines are output as well, including the newline that ends a directive.
		// With a null base, a macro used here supplies the position for its own inserted tokens.
		add_token(pp, (token_list *)&pp->tokens, &cur, NULL, NULL);
	}

	*p_cur = cur;
	return pass_end::eof;
}

} // namespace

void cf_preprocessor_init(struct cf_preprocessor *pp)
{
	// All zero means empty arrays, no block off, no nesting and no overflow.
	memset(pp, 0, sizeof(*pp));
}

void cf_preprocessor_free(struct cf_preprocessor *pp)
{
	for (size_t i = 0; i < pp->defines.num; i++)
		cf_def_free(pp->defines.array + i);
	for (size_t i = 0; i < pp->sys_include_dirs.num; i++)
		bfree(pp->sys_include_dirs.array[i]);
	// Output tokens refer to these lexers, so none may be used after this call.
	for (size_t i = 0; i < pp->dependencies.num; i++) {
		cf_lexer_free(pp->dependencies.array[i]);
		bfree(pp->dependencies.array[i]);
	}

	da_free(pp->defines);
	da_free(pp->sys_include_dirs);
	da_free(pp->dependencies);
	da_free(pp->tokens);
	da_free(pp->include_stack);
	da_free(pp->expanding);
	// The caller's lexer and error list are forgotten here, not freed.
	memset(pp, 0, sizeof(*pp));
}

bool cf_preprocess(struct cf_preprocessor *pp, struct cf_lexer *lex, struct error_data *ed)
{
	if (!lex->tokens.num)
		return false;

	pp->lex = lex;
	pp->ed = ed;

	const char *top = lex->file;
	da_push_back(pp->include_stack, &top);
	struct cf_token *cur = lex->tokens.array;
	token_pass(pp, false, &cur);
	da_pop_back(pp->include_stack);

	// Pushed directly rather than through add_token, so the closing token arrives even after an
	// overflow.
	da_push_back(pp->tokens, &lex->tokens.array[lex->tokens.num - 1]);
	// Directive and macro errors do not make the result false; the caller finds them in ed.
	return !lex->unexpected_eof;
}

// Takes over def's lists by copying the struct, so the caller must not free def afterwards. An
// existing definition is replaced in its slot.
void cf_preprocessor_add_def(struct cf_preprocessor *pp, struct cf_def *def)
{
	size_t idx;
	struct cf_def *existing = find_def(pp, &def->name.str, &idx);
	if (existing) {
		add_error_ref(pp, &def->name, "Token $1 already defined", &def->name.str,
			      ERROR_LEVEL_WARNING);
		// Must come before cf_def_free, as it reads the old definition's name token for the
		// position.
		add_error_ref(pp, &existing->name, "Previous definition of $1 is here",
			      &def->name.str, ERROR_LEVEL_WARNING);
		cf_def_free(existing);
		*existing = *def;
	} else {
		da_push_back(pp->defines, def);
	}
}

void cf_preprocessor_remove_def(struct cf_preprocessor *pp, const char *def_name)
{
	struct strref ref;
	strref_set(&ref, def_name, def_name ? strlen(def_name) : 0);
	size_t idx;
	if (find_def(pp, &ref, &idx)) {
		cf_def_free(pp->defines.array + idx);
		da_erase(pp->defines, idx);
	}
}
