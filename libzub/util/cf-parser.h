/* The shared record and token operations of the recursive-descent parsers that read
 * preprocessed C-family texts (effects, shaders, declaration strings).
 *
 * A parser walks the preprocessor's output with cur_token.  "Significant" tokens are all
 * but CF_TOKEN_SPACETAB and CF_TOKEN_NEWLINE; the operations below never stop on the
 * others.  Mismatches are reported with cf_adderror at the current token and answered
 * with a cf_parse_result code; nothing is thrown.  A parser belongs to one thread. */
#pragma once

#include "c99defs.h"
#include "cf-lexer.h"
#include "dstr.h"

ZUB_EXTERN_C_BEGIN

enum cf_parse_result {
	PARSE_OK = 0,                   /* the expected token is there */
	PARSE_CONTINUE = -1,            /* mismatch reported; the caller goes on */
	PARSE_BREAK = -2,               /* mismatch; the caller leaves its loop */
	PARSE_UNEXPECTED_CONTINUE = -3, /* unexpected token; go on */
	PARSE_UNEXPECTED_BREAK = -4,    /* unexpected token; leave */
	PARSE_EOF = -5,                 /* the end of the tokens was reached */
};

struct cf_parser {
	struct cf_lexer lex;
	struct cf_preprocessor pp;
	struct error_data error_list;
	struct cf_token *cur_token; /* into pp's output; valid until cf_parser_free */
};

static inline void cf_parser_init(struct cf_parser *parser)
{
	cf_lexer_init(&parser->lex);
	cf_preprocessor_init(&parser->pp);
	error_data_init(&parser->error_list);
	parser->cur_token = NULL;
}

static inline void cf_parser_free(struct cf_parser *parser)
{
	cf_lexer_free(&parser->lex);
	cf_preprocessor_free(&parser->pp);
	error_data_free(&parser->error_list);
	parser->cur_token = NULL;
}

/* Lexes and preprocesses str (file may be null) and puts cur_token on the first output
 * token.  False when lexing or preprocessing failed; the grammar then decides by
 * error_data_has_errors(&parser->error_list). */
static inline bool cf_parser_parse(struct cf_parser *parser, const char *str, const char *file)
{
	if (!cf_lexer_lex(&parser->lex, str, file))
		return false;
	if (!cf_preprocess(&parser->pp, &parser->lex, &parser->error_list))
		return false;
	parser->cur_token = cf_preprocessor_get_tokens(&parser->pp);
	return true;
}

/* Adds msg at the current token (its lexer's file, row and column).  When any of val1 to
 * val3 is set, "$1" to "$3" in msg are replaced by them. */
EXPORT void cf_adderror(struct cf_parser *p, const char *msg, int level, const char *val1,
			const char *val2, const char *val3);

static inline void cf_adderror_expecting(struct cf_parser *p, const char *expected)
{
	cf_adderror(p, "Expected '$1'", ERROR_LEVEL_ERROR, expected, NULL, NULL);
}

static inline void cf_adderror_unexpected_eof(struct cf_parser *p)
{
	cf_adderror(p, "Unexpected EOF", ERROR_LEVEL_ERROR, NULL, NULL, NULL);
}

static inline bool cf_token_is(const struct cf_parser *p, const char *str)
{
	return strref_cmp(&p->cur_token->str, str) == 0;
}

/* Passes over a block opened by the current token (a CF_TOKEN_OTHER equal to in) up to
 * its matching out, nested blocks included, leaving cur_token just after it.  True at
 * once, without moving, when the current token does not open a block (false when it is
 * the end); false when the end is reached inside the block. */
EXPORT bool cf_pass_pair(struct cf_parser *p, char in, char out);

/* Moves past the current token (unless it is blank or the end) and then past blank
 * tokens; false at the end, with no message. */
EXPORT bool cf_parser_next_token(struct cf_parser *p);

/* cf_parser_next_token that reports "Unexpected EOF" at the end. */
EXPORT bool cf_parser_advance_token(struct cf_parser *p);

/* Advances until a significant token equals str or alt (alt may be null), passing over
 * braced blocks; the starting token itself is not compared.  False at the end. */
EXPORT bool cf_parser_skip_to_token(struct cf_parser *p, const char *str, const char *alt);

/* Advances once and requires the token to be str; otherwise reports "Expected '$1'" and,
 * with a resume text, skips to goto1 or goto2 first.  PARSE_OK, PARSE_CONTINUE or
 * PARSE_EOF. */
EXPORT int cf_parser_require_next(struct cf_parser *p, const char *str, const char *goto1,
				  const char *goto2);

/* Requires the current token to have the given type; otherwise reports "Expected '$1'"
 * with type_expected and, with a resume text, advances to it.  PARSE_OK, PARSE_CONTINUE
 * or PARSE_EOF. */
EXPORT int cf_parser_expect_type(struct cf_parser *p, enum cf_token_type type,
				 const char *type_expected, const char *goto_token);

/* Copies the next significant token into peek without moving; reports "Unexpected EOF"
 * and returns false at the end. */
EXPORT bool cf_parser_peek_token(struct cf_parser *p, struct cf_token *peek);

/* A new text (bfree) with the current token's text, null when it has none. */
static inline char *cf_parser_copy_token(const struct cf_parser *p)
{
	const struct strref *str = &p->cur_token->str;
	return (str->array && str->len) ? bstrdup_n(str->array, str->len) : NULL;
}

/* Advances, requires a CF_TOKEN_NAME (reporting with name and resuming at goto_token),
 * and sets *dst to a copy of its text.  A cf_parse_result code; *dst is untouched on
 * failure. */
EXPORT int cf_parser_next_name(struct cf_parser *p, char **dst, const char *name,
			       const char *goto_token);

ZUB_EXTERN_C_END
