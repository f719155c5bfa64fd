/* The pieces every text reader of the core shares: string references into a larger text,
 * the base lexer that cuts a text into letter runs, digit runs, white space and single
 * other bytes, and the error list that lexers and parsers fill with file, row and column.
 *
 * None of these types locks; a lexer and its error list belong to the thread that
 * parses.  Tokens and references never copy text: they stay valid while the text they
 * point into lives. */
#pragma once

#include "c99defs.h"
#include "bmem.h"
#include "darray.h"
#include <string.h>

ZUB_EXTERN_C_BEGIN

/* --- string references ---------------------------------------------------------------- */

/* A run of len characters starting at array; not owned and not terminated at its end. */
struct strref {
	const char *array;
	size_t len;
};

static inline void strref_clear(struct strref *dst)
{
	dst->array = NULL;
	dst->len = 0;
}

static inline void strref_set(struct strref *dst, const char *array, size_t len)
{
	dst->array = array;
	dst->len = len;
}

static inline void strref_copy(struct strref *dst, const struct strref *src)
{
	dst->array = src->array;
	dst->len = src->len;
}

/* Extends dst by str, which must follow dst directly in the same text (joins adjacent
 * tokens into one name or value).  An unset dst takes str over. */
static inline void strref_add(struct strref *dst, const struct strref *str)
{
	if (!dst->array)
		strref_copy(dst, str);
	else
		dst->len += str->len;
}

/* Empty when unset, of length 0, or when its first character is the terminator. */
static inline bool strref_is_empty(const struct strref *str)
{
	return !str || !str->array || !str->len || !*str->array;
}

/* Compares the referenced characters with a terminated text (null reads as ""); -1, 0 or
 * 1, bytes compared as signed.  Equal exactly when the text has the same characters and
 * ends right after them.  An empty reference gives 0 against a null or empty text and
 * -1 against anything else. */
EXPORT int strref_cmp(const struct strref *str1, const char *str2);
/* The same, ignoring the case of ASCII letters. */
EXPORT int strref_cmpi(const struct strref *str1, const char *str2);
/* Compares two references; meant for equality tests. */
EXPORT int strref_cmp_strref(const struct strref *str1, const struct strref *str2);
EXPORT int strref_cmpi_strref(const struct strref *str1, const struct strref *str2);

/* --- character classes ------------------------------------------------------------------ */

static inline bool is_whitespace(char ch)
{
	return ch == ' ' || ch == '\r' || ch == '\t' || ch == '\n';
}

static inline bool is_newline(char ch)
{
	return ch == '\r' || ch == '\n';
}

static inline bool is_space_or_tab(const char ch)
{
	return ch == ' ' || ch == '\t';
}

/* True for the two-byte line breaks CR LF and LF CR. */
static inline bool is_newline_pair(char ch1, char ch2)
{
	return (ch1 == '\r' && ch2 == '\n') || (ch1 == '\n' && ch2 == '\r');
}

/* Length of the line break at str: 0 when none, 2 for CR LF / LF CR, else 1. */
static inline int newline_size(const char *str)
{
	if (!is_newline(*str))
		return 0;
	return is_newline_pair(str[0], str[1]) ? 2 : 1;
}

/* --- base lexer ---------------------------------------------------------------------------- */

enum base_token_type {
	BASE_TOKEN_NONE = 0,
	BASE_TOKEN_ALPHA = 1,      /* run of ASCII letters */
	BASE_TOKEN_DIGIT = 2,      /* run of decimal digits */
	BASE_TOKEN_WHITESPACE = 3, /* one space, tab, CR or LF; CR LF and LF CR are one token */
	BASE_TOKEN_OTHER = 4,      /* any other single byte (also '_' and bytes >= 0x80) */
};

struct base_token {
	struct strref text;
	enum base_token_type type;
};

static inline void base_token_clear(struct base_token *t)
{
	memset(t, 0, sizeof(*t));
}

static inline void base_token_copy(struct base_token *dst, const struct base_token *src)
{
	memcpy(dst, src, sizeof(*dst));
}

/* text: the owned terminated text (bfree on release); offset: the read position in it,
 * null before a text is set.  Readers look ahead by saving and restoring offset, and
 * give back a single-byte token by moving offset back one byte. */
struct lexer {
	char *text;
	const char *offset;
};

static inline void lexer_init(struct lexer *lex)
{
	memset(lex, 0, sizeof(*lex));
}

static inline void lexer_free(struct lexer *lex)
{
	bfree(lex->text);
	memset(lex, 0, sizeof(*lex));
}

/* Copies text (null: no text) and starts reading at its beginning. */
static inline void lexer_start(struct lexer *lex, const char *text)
{
	char *copy = NULL;
	if (text) {
		size_t len = strlen(text);
		copy = (char *)bmemdup(text, len + 1);
	}
	lexer_free(lex);
	lex->text = copy;
	lex->offset = copy;
}

/* Takes over text, a block allocated with bmalloc, and starts reading at its beginning. */
static inline void lexer_start_move(struct lexer *lex, char *text)
{
	lexer_free(lex);
	lex->text = text;
	lex->offset = text;
}

static inline void lexer_reset(struct lexer *lex)
{
	lex->offset = lex->text;
}

/* Reads the next base token into token.  ignore_whitespace skips white space before the
 * token instead of returning it.  False at the end of the text or without a text. */
EXPORT bool lexer_getbasetoken(struct lexer *lex, struct base_token *t, bool ignore_whitespace);

/* Row and column (both from 1, columns in bytes, a CR LF or LF CR pair counting as one
 * line break) of str, which must lie inside the lexer's text.  A null str leaves the
 * outputs untouched. */
EXPORT void lexer_getstroffset(const struct lexer *lex, const char *str, uint32_t *row,
			       uint32_t *col);

/* --- error list ----------------------------------------------------------------------------- */

enum {
	ERROR_LEVEL_ERROR = 0,
	ERROR_LEVEL_WARNING = 1,
};

struct error_item {
	char *message;    /* owned copy, may be null */
	const char *file; /* borrowed from the lexer that owns the text */
	uint32_t row, column;
	int level;
};

struct error_data {
	DARRAY(struct error_item) errors;
};

static inline void error_data_init(struct error_data *data)
{
	da_init(data->errors);
}

/* Releases every message and the list. */
EXPORT void error_data_free(struct error_data *data);

static inline const struct error_item *error_data_item(const struct error_data *ed, size_t idx)
{
	return ed->errors.array + idx;
}

/* Appends an item holding a copy of msg; a null list is ignored. */
EXPORT void error_data_add(struct error_data *ed, const char *file, uint32_t row, uint32_t column,
			   const char *msg, int level);

/* One new text (bfree) with every item as "file (row, column): message\n" in list order,
 * or null for an empty list.  The level is not shown. */
EXPORT char *error_data_buildstring(struct error_data *ed);

/* True when at least one item has error level; warnings never fail a parse. */
static inline bool error_data_has_errors(const struct error_data *ed)
{
	for (size_t i = 0; i < ed->errors.num; i++) {
		if (ed->errors.array[i].level == ERROR_LEVEL_ERROR)
			return true;
	}
	return false;
}

ZUB_EXTERN_C_END
