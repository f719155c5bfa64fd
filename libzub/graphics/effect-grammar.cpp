// Grammar pieces shared by the effect parser and the shader parser.
#include "effect-grammar.h"

#include <cstdlib>

#include "util/platform.h"

// Reads structures, function signatures, samplers and assigned values from a token stream into
// records that own their strings. The readers share one state, the parser's current token, so each
// must be entered at the position it expects. For a declaration, grammar_read_decl_head stops on
// the token after the name; if that is "(", grammar_read_func_params and then
// grammar_read_func_tail can continue from there. Results steer the caller's loop: PARSE_CONTINUE
// drops an item, PARSE_BREAK ends a list and PARSE_EOF gives up.
void grammar_var_free(struct grammar_var *var)
{
	bfree(var->type);
	bfree(var->name);
	bfree(var->mapping);
	*var = {};
}

// The darray carries no element type, so it must hold grammar_var records, like those pushed by
// grammar_read_struct and grammar_read_func_params.
void grammar_vars_free(struct darray *vars)
{
	struct grammar_var *items = (struct grammar_var *)vars->array;
	for (size_t i = 0; i < vars->num; i++)
		grammar_var_free(&items[i]);
	darray_free(vars);
}

bool token_starts_blank(const struct cf_token *t)
{
	// An empty token has no first character to look at and counts as not blank.
	if (!t->str.len)
		return false;
	char c = *t->str.array;
	return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool token_equals(const struct cf_token *t, const char *text)
{
	return strref_cmp(&t->str, text) == 0;
}

namespace {

void push_bytes(struct darray *bytes, const void *data, size_t size)
{
	// Element size 1 makes the darray a plain byte buffer, so ints, floats and text can share it;
	// four floats add 16 bytes.
	darray_push_back_array(1, bytes, data, size);
}

bool starts_with(const char *text, const char *prefix)
{
	return strncmp(text, prefix, strlen(prefix)) == 0;
}

// A number token after an optional "-": the current token is the one before it.
int read_number(struct cf_parser *p, bool is_float, struct darray *bytes)
{
	if (!cf_parser_advance_token(p))
		return PARSE_EOF;
	// The sign is a token of its own, so it is remembered here and applied after the conversion.
	bool negate = cf_token_is(p, "-");
	if (negate && !cf_parser_advance_token(p))
		return PARSE_EOF;

	int code = cf_parser_expect_type(p, CF_TOKEN_NUMBER, "numeric value", ";");
	if (code != PARSE_OK)
		return code;

	char *text = cf_parser_copy_token(p);
	if (is_float) {
		float value = (float)os_strtod(text);
		if (negate)
			value = -value;
		push_bytes(bytes, &value, sizeof(value));
	} else {
		// Conversion stops at the first character that is not a decimal digit, so "1.5" read as an
		// int gives 1.
		int value = (int)strtol(text, nullptr, 10);
		if (negate)
			value = -value;
		push_bytes(bytes, &value, sizeof(value));
	}
	bfree(text);
	return PARSE_OK;
}

// Row or column count of a shaped type word ("float4x4"); a bad digit is reported but its
// value still decides how many numbers are read.  Characters that are not digits count 0.
int shape_digit(struct cf_parser *p, char c, const char *message)
{
	if (c < '1' || c > '4')
		cf_adderror(p, message, ERROR_LEVEL_ERROR, nullptr, nullptr, nullptr);
	return (c >= '0' && c <= '9') ? c - '0' : 0;
}

// "{" v "," v ... "}" for int/float shaped types; type points after "int" or "float".
int read_shaped(struct cf_parser *p, const char *shape, bool is_float, struct darray *bytes)
{
	// For "float4x4" the shape is "4x4" and the count 4 * 4 = 16; for "int2" it is 2. Testing
	// shape[0] first keeps shape[1] from being read beyond the end of an empty shape.
	int count = shape_digit(p, shape[0], "Invalid row count");
	if (shape[0] && shape[1] == 'x')
		count *= shape_digit(p, shape[2], "Invalid column count");

	int code = cf_parser_require_next(p, "{", ";", nullptr);
	if (code != PARSE_OK)
		return code;

	// With nothing to read, the loop below would never consume the "}", so it is required here.
	if (count == 0)
		return cf_parser_require_next(p, "}", ";", nullptr);

	for (int i = 0; i < count; i++) {
		code = read_number(p, is_float, bytes);
		if (code != PARSE_OK)
			return code;
		// The list must hold exactly count values: for float2, "," is required after the first and
		// "}" after the second. Values read before a failure stay in bytes.
		code = cf_parser_require_next(p, i + 1 < count ? "," : "}", ";", nullptr);
		if (code != PARSE_OK)
			return code;
	}
	return PARSE_OK;
}

// A string literal; its converted text and a zero byte become the value.
int read_literal(struct cf_parser *p, const char *expected, struct darray *bytes)
{
	if (!cf_parser_advance_token(p))
		return PARSE_EOF;
	int code = cf_parser_expect_type(p, CF_TOKEN_STRING, expected, ";");
	if (code != PARSE_OK)
		return code;

	const struct strref *str = &p->cur_token->str;
	char *text = cf_literal_to_str(str->array, str->len);
	// If the conversion yields no text, no bytes are added, yet the result is still PARSE_OK.
	if (text) {
		push_bytes(bytes, text, strlen(text) + 1);
		bfree(text);
	}
	return PARSE_OK;
}

int read_bool(struct cf_parser *p, struct darray *bytes)
{
	if (!cf_parser_advance_token(p))
		return PARSE_EOF;
	// Stored as an int, so a bool takes sizeof(int) bytes in the value, not one.
	int value;
	if (cf_token_is(p, "true")) {
		value = 1;
	} else if (cf_token_is(p, "false")) {
		value = 0;
	} else {
		cf_adderror_expecting(p, "true or false");
		return PARSE_EOF;
	}
	push_bytes(bytes, &value, sizeof(value));
	return PARSE_OK;
}

// Consumes no token, so the parser still stands where the value would have begun.
int invalid_type(struct cf_parser *p, const char *type)
{
	cf_adderror(p, "Invalid type '$1' used for assignment", ERROR_LEVEL_ERROR, type, nullptr,
		    nullptr);
	return PARSE_CONTINUE;
}

// After the type word (or name): ";" means "Syntax error" and the item is dropped, "}"
// means "Syntax error" and the list ends.
int check_premature_end(struct cf_parser *p, const char *end)
{
	if (cf_token_is(p, ";")) {
		cf_adderror(p, "Syntax error", ERROR_LEVEL_ERROR, nullptr, nullptr, nullptr);
		return PARSE_CONTINUE;
	}
	if (cf_token_is(p, end)) {
		cf_adderror(p, "Syntax error", ERROR_LEVEL_ERROR, nullptr, nullptr, nullptr);
		return PARSE_BREAK;
	}
	return PARSE_OK;
}

} // namespace

// Order matters: the exact names "int" and "float" are tested before the prefixes, otherwise a
// bare number would be read as a shaped type with an empty shape. Without extended, only int,
// float and the float shapes are accepted.
int grammar_read_value(struct cf_parser *p, const char *type, bool texture, bool extended,
		       struct darray *bytes)
{
	if (extended && texture)
		return read_literal(p, "texture path string", bytes);
	if (strcmp(type, "int") == 0)
		return read_number(p, false, bytes);
	if (strcmp(type, "float") == 0)
		return read_number(p, true, bytes);
	if (extended && starts_with(type, "int"))
		return read_shaped(p, type + 3, false, bytes);
	if (starts_with(type, "float"))
		return read_shaped(p, type + 5, true, bytes);
	if (extended && starts_with(type, "string"))
		return read_literal(p, "string", bytes);
	if (extended && strcmp(type, "bool") == 0)
		return read_bool(p, bytes);
	return invalid_type(p, type);
}

// Reads one member such as "float4 pos : POSITION;" and stops on its ";". On any result but
// PARSE_OK, var holds no strings, so the caller has nothing to free.
int grammar_read_struct_member(struct cf_parser *p, struct grammar_var *var)
{
	*var = {};
	if (!cf_parser_advance_token(p))
		return PARSE_EOF;
	// A stray ";" is an empty member and is passed over without an error.
	if (cf_token_is(p, ";"))
		return PARSE_CONTINUE;
	if (cf_token_is(p, "}"))
		return PARSE_BREAK;

	int code = cf_parser_expect_type(p, CF_TOKEN_NAME, "type name", ";");
	if (code != PARSE_OK)
		return code;
	var->type = cf_parser_copy_token(p);

	if (!cf_parser_advance_token(p))
		goto eof;
	if ((code = check_premature_end(p, "}")) != PARSE_OK)
		goto fail;
	if ((code = cf_parser_expect_type(p, CF_TOKEN_NAME, "variable name", ";")) != PARSE_OK)
		goto fail;
	var->name = cf_parser_copy_token(p);

	if (!cf_parser_advance_token(p))
		goto eof;
	if (cf_token_is(p, ":")) {
		if (!cf_parser_advance_token(p))
			goto eof;
		if ((code = check_premature_end(p, "}")) != PARSE_OK)
			goto fail;
		code = cf_parser_expect_type(p, CF_TOKEN_NAME, "mapping name", ";");
		if (code != PARSE_OK)
			goto fail;
		var->mapping = cf_parser_copy_token(p);
		if (!cf_parser_advance_token(p))
			goto eof;
	}

	if (cf_token_is(p, ";"))
		return PARSE_OK;

	// A member that does not end in ";" is dropped quietly; reading resumes after it.
	grammar_var_free(var);
	// Handles text such as "float4 uv[2];", where "[" follows the name. Stopping at "}" as well
	// keeps the skip from running past the end of the structure.
	if (!cf_parser_skip_to_token(p, ";", "}")) {
		cf_adderror_unexpected_eof(p);
		return PARSE_EOF;
	}
	return cf_token_is(p, "}") ? PARSE_BREAK : PARSE_CONTINUE;

fail:
	grammar_var_free(var);
	return code;
eof:
	grammar_var_free(var);
	return PARSE_EOF;
}

// Both outputs are reset first and released again on failure, so the caller owns them only after
// PARSE_OK.
int grammar_read_struct(struct cf_parser *p, char **name, struct darray *members)
{
	*name = nullptr;
	darray_init(members);

	int code = cf_parser_next_name(p, name, "name", ";");
	if (code != PARSE_OK)
		return code;
	code = cf_parser_require_next(p, "{", ";", nullptr);
	if (code != PARSE_OK)
		goto fail;

	for (;;) {
		struct grammar_var var;
		// PARSE_CONTINUE matches no branch below, so a bad member is left out and the loop goes on
		// with the next one.
		code = grammar_read_struct_member(p, &var);
		if (code == PARSE_OK)
			darray_push_back(sizeof(var), members, &var);
		else if (code == PARSE_BREAK)
			break;
		else if (code == PARSE_EOF)
			goto fail;
	}

	// If this check fails, the whole structure is discarded, including the members already read.
	code = cf_parser_require_next(p, ";", nullptr, nullptr);
	if (code == PARSE_OK)
		return PARSE_OK;

fail:
	bfree(*name);
	*name = nullptr;
	grammar_vars_free(members);
	return code;
}

// Leaves the parser on the token after the parameter, normally "," or ")", which
// grammar_read_func_params tests next.
int grammar_read_func_param(struct cf_parser *p, struct grammar_var *var)
{
	*var = {};
	if (!cf_parser_advance_token(p))
		return PARSE_EOF;

	// The position in this table is the number stored in var->kind, so the order must not change.
	// Zero stands both for "in" and for no keyword.
	static const char *const kinds[] = {"in", "inout", "out", "uniform"};
	for (int kind = 0; kind < 4; kind++) {
		if (cf_token_is(p, kinds[kind])) {
			var->kind = kind;
			if (!cf_parser_advance_token(p))
				return PARSE_EOF;
			break;
		}
	}

	int code = cf_parser_expect_type(p, CF_TOKEN_NAME, "type", ")");
	if (code != PARSE_OK)
		return code;
	var->type = cf_parser_copy_token(p);

	if ((code = cf_parser_next_name(p, &var->name, "name", ")")) != PARSE_OK)
		goto fail;
	if (!cf_parser_advance_token(p)) {
		code = PARSE_EOF;
		goto fail;
	}
	if (cf_token_is(p, ":")) {
		code = cf_parser_next_name(p, &var->mapping, "mapping specifier", ")");
		if (code != PARSE_OK)
			goto fail;
		if (!cf_parser_advance_token(p)) {
			code = PARSE_EOF;
			goto fail;
		}
	}
	return PARSE_OK;

fail:
	grammar_var_free(var);
	return code;
}

// Expects the parser to stand on "(". Parameters read before an early end stay in params, even on
// PARSE_EOF, and remain the caller's to free.
int grammar_read_func_params(struct cf_parser *p, struct darray *params)
{
	struct cf_token peek;
	if (!cf_parser_peek_token(p, &peek))
		return PARSE_EOF;
	// An empty list is caught by peeking, because the loop would try to read a parameter right
	// after "(".
	if (token_equals(&peek, ")")) {
		cf_parser_advance_token(p);
		return PARSE_OK;
	}

	while (!cf_token_is(p, ")")) {
		if (!cf_token_is(p, "(") && !cf_token_is(p, ","))
			cf_adderror(p, "Syntax error", ERROR_LEVEL_ERROR, nullptr, nullptr, nullptr);

		struct grammar_var var;
		int code = grammar_read_func_param(p, &var);
		if (code == PARSE_EOF)
			return PARSE_EOF;
		// A malformed parameter ends the list but not the function: the result is still PARSE_OK,
		// with the parameters read so far.
		if (code != PARSE_OK)
			break;
		darray_push_back(sizeof(var), params, &var);
	}
	return PARSE_OK;
}

// Takes the optional ": MAPPING" after the parameter list and stops on the "{" without reading the
// body. Unless it returns PARSE_OK, mapping is null.
int grammar_read_func_tail(struct cf_parser *p, const char *mapping_text, char **mapping)
{
	*mapping = nullptr;
	if (!cf_parser_advance_token(p))
		return PARSE_EOF;

	if (cf_token_is(p, ":")) {
		if (!cf_parser_advance_token(p))
			return PARSE_EOF;
		int code = cf_parser_expect_type(p, CF_TOKEN_NAME, mapping_text, "{");
		if (code != PARSE_OK)
			return code;
		*mapping = cf_parser_copy_token(p);
		if (!cf_parser_advance_token(p))
			goto eof;
	}

	if (!cf_token_is(p, "{")) {
		cf_adderror_expecting(p, "{");
		bfree(*mapping);
		*mapping = nullptr;
		return PARSE_CONTINUE;
	}
	return PARSE_OK;

eof:
	bfree(*mapping);
	*mapping = nullptr;
	return PARSE_EOF;
}

// Words must end with a null pointer, and flags needs one initialized entry per word, since
// entries are read before being set. True means the current token is the first one that is not a
// storage word; false means the tokens ran out.
bool grammar_read_storage_words(struct cf_parser *p, const char *const *words, bool *flags)
{
	for (;;) {
		int found = -1;
		for (int i = 0; words[i]; i++) {
			if (cf_token_is(p, words[i])) {
				found = i;
				break;
			}
		}
		if (found < 0)
			return true;

		// A repeated word only earns a warning, so "uniform uniform float x" still reads as one
		// uniform.
		if (flags[found])
			cf_adderror(p, "'$1' keyword already specified", ERROR_LEVEL_WARNING,
				    words[found], nullptr, nullptr);
		flags[found] = true;
		if (!cf_parser_advance_token(p))
			return false;
	}
}

void grammar_sampler_free(struct grammar_sampler *s)
{
	char **states = (char **)s->states.array;
	char **values = (char **)s->values.array;
	for (size_t i = 0; i < s->states.num; i++)
		bfree(states[i]);
	for (size_t i = 0; i < s->values.num; i++)
		bfree(values[i]);
	darray_free(&s->states);
	darray_free(&s->values);
	bfree(s->name);
	s->name = nullptr;
}

namespace {

// The value of one state: one token, or every token up to ";" joined without blanks.
int read_state_value(struct cf_parser *p, bool joined, char **value)
{
	*value = nullptr;
	// A value of several tokens needs joined: "- 1" then becomes "-1", while the single-token form
	// takes "-" and fails when "1" stands where ";" is required.
	if (!joined) {
		if (!cf_parser_advance_token(p))
			return PARSE_EOF;
		*value = cf_parser_copy_token(p);
		int code = cf_parser_require_next(p, ";", ";", nullptr);
		if (code != PARSE_OK) {
			bfree(*value);
			*value = nullptr;
		}
		return code;
	}

	struct dstr text = {};
	for (;;) {
		if (!cf_parser_advance_token(p)) {
			dstr_free(&text);
			return PARSE_EOF;
		}
		if (p->cur_token->str.len && *p->cur_token->str.array == ';')
			break;
		dstr_cat_strref(&text, &p->cur_token->str);
	}
	// Checked so that a state is never stored with a null value, which is what an empty string
	// would hand over.
	if (dstr_is_empty(&text)) {
		dstr_free(&text);
		return PARSE_CONTINUE; // an empty value drops the item quietly
	}
	*value = text.array;
	// The string's buffer now belongs to the caller, so text is not freed on this path.
	return PARSE_OK;
}

// STATE "=" VALUE ";"
int read_sampler_state(struct cf_parser *p, bool joined, struct grammar_sampler *s)
{
	if (!cf_parser_advance_token(p))
		return PARSE_EOF;
	int code = cf_parser_expect_type(p, CF_TOKEN_NAME, "state name", ";");
	if (code != PARSE_OK)
		return code;
	char *state = cf_parser_copy_token(p);
	char *value = nullptr;
	if ((code = cf_parser_require_next(p, "=", ";", nullptr)) == PARSE_OK)
		code = read_state_value(p, joined, &value);
	if (code != PARSE_OK) {
		bfree(state);
		return code;
	}
	// Both lists are extended together, and only once the whole state has been read, so a name and
	// its value share an index.
	darray_push_back(sizeof(char *), &s->states, &state);
	darray_push_back(sizeof(char *), &s->values, &value);
	return PARSE_OK;
}

} // namespace

// Frees everything it collected on any result but PARSE_OK. This works at each stage of the
// reading because out is zeroed first.
int grammar_read_sampler(struct cf_parser *p, bool joined_values, struct grammar_sampler *out)
{
	*out = {};
	int code = cf_parser_next_name(p, &out->name, "name", ";");
	if (code == PARSE_OK)
		code = cf_parser_require_next(p, "{", ";", nullptr);

	while (code == PARSE_OK) {
		struct cf_token peek;
		if (!cf_parser_peek_token(p, &peek)) {
			code = PARSE_EOF;
			break;
		}
		// Only peeked at, so that the "}" is still there for the check after the loop.
		if (token_equals(&peek, "}"))
			break;
		// Other failures drop just that state and the loop carries on with the next.
		if (read_sampler_state(p, joined_values, out) == PARSE_EOF)
			code = PARSE_EOF;
	}

	if (code == PARSE_OK)
		code = cf_parser_require_next(p, "}", ";", nullptr);
	if (code == PARSE_OK)
		code = cf_parser_require_next(p, ";", nullptr, nullptr);
	if (code != PARSE_OK)
		grammar_sampler_free(out);
	return code;
}

// Starts on the current token, not the one after it. For "uniform float4x4 ViewProj;" it sets the
// flag for "uniform", returns the type "float4x4" and the name "ViewProj", and stops on ";".
bool grammar_read_decl_head(struct cf_parser *p, const char *const *words, bool *flags,
			    char **type, char **name)
{
	*type = *name = nullptr;
	if (!grammar_read_storage_words(p, words, flags))
		return false;
	if (cf_parser_expect_type(p, CF_TOKEN_NAME, "type", ";") != PARSE_OK)
		return false;
	*type = cf_parser_copy_token(p);
	if (cf_parser_advance_token(p) &&
	    cf_parser_expect_type(p, CF_TOKEN_NAME, "name", ";") == PARSE_OK) {
		*name = cf_parser_copy_token(p);
		if (cf_parser_advance_token(p)) {
			// Storage words on a function are reported but do not fail the call, so the caller can
			// still read the function.
			if (cf_token_is(p, "(")) {
				for (int i = 0; words[i]; i++) {
					if (flags[i])
						cf_adderror(p,
							    "'$1' keyword cannot be used with a function",
							    ERROR_LEVEL_ERROR, words[i], nullptr, nullptr);
				}
			}
			return true;
		}
	}
	// Reached when the name is bad or the tokens end too early; both outputs go back to null, so a
	// false result leaves nothing to free.
	bfree(*type);
	bfree(*name);
	*type = *name = nullptr;
	return false;
}
