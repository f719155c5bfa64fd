// Token operations shared by the C-family recursive-descent parsers.
#include "cf-parser.h"

namespace {

// Moves a cursor, p->cur_token, over a token array that ends in a CF_TOKEN_NONE token, and reports
// mismatches at the cursor's position. Forward steps go through next_significant, which hides
// blanks, while cf_pass_pair walks raw tokens to cross a whole block. The require, expect and name
// operations build on these steps and turn their outcome into cf_parse_result codes, so cur_token
// must be set before they run.
inline bool is_blank(const struct cf_token *t)
{
	return t->type == CF_TOKEN_SPACETAB || t->type == CF_TOKEN_NEWLINE;
}

inline struct cf_token *next_significant(struct cf_token *t)
{
	// The end token is neither stepped over here nor blank below, so repeated calls stay on it
	// instead of running past the array.
	if (t->type != CF_TOKEN_NONE && !is_blank(t))
		t++;
	while (is_blank(t))
		t++;
	return t;
}

inline bool starts_with(const struct cf_token *t, char ch)
{
	return t->str.len && *t->str.array == ch;
}

} // namespace

void cf_adderror(struct cf_parser *p, const char *msg, int level, const char *val1,
		 const char *val2, const char *val3)
{
	uint32_t row = 0, col = 0;
	const char *file = NULL;
	const struct cf_token *t = p->cur_token;
	if (t && t->lex) {
		file = t->lex->file;
		lexer_getstroffset(&t->lex->base_lexer, t->unmerged_str.array, &row, &col);
	}

	// Without values msg is used as it stands, so a "$1" in it stays literal.
	if (!val1 && !val2 && !val3) {
		error_data_add(&p->error_list, file, row, col, msg, level);
		return;
	}

	struct dstr text;
	dstr_init(&text);
	dstr_safe_printf(&text, msg, val1, val2, val3, NULL);
	error_data_add(&p->error_list, file, row, col, text.array, level);
	dstr_free(&text);
}

bool cf_pass_pair(struct cf_parser *p, char in, char out)
{
	struct cf_token *cur = p->cur_token;
	if (cur->type != CF_TOKEN_OTHER || !starts_with(cur, in))
		return cur->type != CF_TOKEN_NONE;

	p->cur_token = ++cur;
	while (p->cur_token->type != CF_TOKEN_NONE) {
		cur = p->cur_token;
		if (cur->type == CF_TOKEN_OTHER && starts_with(cur, in)) {
			// The nested call consumes the inner block and leaves cur_token behind it, so the loop
			// goes on from there without a step of its own.
			if (!cf_pass_pair(p, in, out))
				return false;
			continue;
		}

		// Stepping before the test is what leaves cur_token just after the closing token.
		p->cur_token = cur + 1;
		if (starts_with(cur, out))
			return true;
	}
	return false;
}

bool cf_parser_next_token(struct cf_parser *p)
{
	p->cur_token = next_significant(p->cur_token);
	return p->cur_token->type != CF_TOKEN_NONE;
}

bool cf_parser_advance_token(struct cf_parser *p)
{
	if (cf_parser_next_token(p))
		return true;
	cf_adderror_unexpected_eof(p);
	return false;
}

bool cf_parser_skip_to_token(struct cf_parser *p, const char *str, const char *alt)
{
	for (;;) {
		if (!cf_parser_next_token(p))
			return false;
		if (cf_token_is(p, str) || (alt && cf_token_is(p, alt)))
			return true;
		if (starts_with(p->cur_token, '{') && !cf_pass_pair(p, '{', '}'))
			return false;
	}
}

int cf_parser_require_next(struct cf_parser *p, const char *str, const char *goto1,
			   const char *goto2)
{
	if (!cf_parser_advance_token(p))
		return PARSE_EOF;
	if (cf_token_is(p, str))
		return PARSE_OK;

	// Without goto1 the mismatching token stays current, so the caller can examine it again.
	if (goto1 && !cf_parser_skip_to_token(p, goto1, goto2))
		return PARSE_EOF;

	cf_adderror_expecting(p, str);
	return PARSE_CONTINUE;
}

int cf_parser_expect_type(struct cf_parser *p, enum cf_token_type type, const char *type_expected,
			  const char *goto_token)
{
	if (p->cur_token->type == type)
		return PARSE_OK;

	cf_adderror_expecting(p, type_expected);
	if (!goto_token)
		return PARSE_CONTINUE;

	for (;;) {
		if (!cf_parser_advance_token(p))
			return PARSE_EOF;
		if (cf_token_is(p, goto_token))
			return PARSE_CONTINUE;
		// A goto_token inside a braced block does not count, as the block is passed over whole.
		if (starts_with(p->cur_token, '{') && !cf_pass_pair(p, '{', '}')) {
			cf_adderror_unexpected_eof(p);
			return PARSE_EOF;
		}
	}
}

bool cf_parser_peek_token(struct cf_parser *p, struct cf_token *peek)
{
	struct cf_token *t = next_significant(p->cur_token);
	if (t->type == CF_TOKEN_NONE) {
		cf_adderror_unexpected_eof(p);
		return false;
	}
	cf_token_copy(peek, t);
	return true;
}

// Any earlier text in *dst is overwritten, not freed.
int cf_parser_next_name(struct cf_parser *p, char **dst, const char *name, const char *goto_token)
{
	if (!cf_parser_advance_token(p))
		return PARSE_EOF;

	int code = cf_parser_expect_type(p, CF_TOKEN_NAME, name, goto_token);
	if (code != PARSE_OK)
		return code;

	*dst = cf_parser_copy_token(p);
	return PARSE_OK;
}
