// String references, the base lexer and the error list.
#include "lexer.h"
#include "dstr.h"

#include <cctype>

namespace {

// Reads position len as a terminator without touching the byte there, which usually belongs to the
// next token.
inline char ref_char(const struct strref *ref, size_t i)
{
	return i < ref->len ? ref->array[i] : 0;
}

inline int sign_of(int diff)
{
	return diff < 0 ? -1 : (diff > 0 ? 1 : 0);
}

inline int fold(char ch)
{
	// toupper is defined only for unsigned char values and EOF, hence the inner cast. The outer
	// one restores the signed order of the case-sensitive comparison: an unchanged byte 0xE9
	// counts as -23 in both.
	return (signed char)toupper((unsigned char)ch);
}

int cmp_ref_text(const struct strref *ref, const char *str, bool ignore_case)
{
	if (strref_is_empty(ref))
		return (!str || !*str) ? 0 : -1;
	if (!str)
		str = "";

	size_t i = 0;
	// The loop also compares position len, so a difference in length shows up as a character
	// against 0. The reference "ab" against "abc" reaches i = 2, compares 0 with 'c' and gives -1.
	do {
		char a = ref_char(ref, i);
		char b = str[i];
		int diff = ignore_case ? fold(a) - fold(b) : (signed char)a - (signed char)b;
		if (diff)
			return sign_of(diff);
	} while (i < ref->len && str[i++]);

	return 0;
}

int cmp_ref_ref(const struct strref *a, const struct strref *b, bool ignore_case)
{
	if (strref_is_empty(a))
		return strref_is_empty(b) ? 0 : -1;
	// An empty side gives -1 whichever side it is, so the sign does not order the two.
	if (strref_is_empty(b))
		return -1;

	size_t n = a->len < b->len ? a->len : b->len;
	// The bound includes n so that the end of the shorter reference meets the next character of
	// the longer one; equal prefixes alone do not count as a match.
	for (size_t i = 0; i <= n; i++) {
		char ca = ref_char(a, i);
		char cb = ref_char(b, i);
		int diff = ignore_case ? fold(ca) - fold(cb) : (signed char)ca - (signed char)cb;
		if (diff)
			return sign_of(diff);
	}
	return 0;
}

enum base_token_type classify(char ch)
{
	unsigned char uc = (unsigned char)ch;
	// Tested before isalpha, whose answer for high bytes depends on the locale; bytes of a UTF-8
	// sequence thus come out one by one as other.
	if (uc >= 0x80)
		return BASE_TOKEN_OTHER;
	if (isalpha(uc))
		return BASE_TOKEN_ALPHA;
	if (isdigit(uc))
		return BASE_TOKEN_DIGIT;
	if (is_whitespace(ch))
		return BASE_TOKEN_WHITESPACE;
	return BASE_TOKEN_OTHER;
}

} // namespace

int strref_cmp(const struct strref *str1, const char *str2)
{
	return cmp_ref_text(str1, str2, false);
}

int strref_cmpi(const struct strref *str1, const char *str2)
{
	return cmp_ref_text(str1, str2, true);
}

int strref_cmp_strref(const struct strref *str1, const struct strref *str2)
{
	return cmp_ref_ref(str1, str2, false);
}

int strref_cmpi_strref(const struct strref *str1, const struct strref *str2)
{
	return cmp_ref_ref(str1, str2, true);
}

bool lexer_getbasetoken(struct lexer *lex, struct base_token *token, bool ignore_whitespace)
{
	if (!lex->offset)
		return false;

	const char *p = lex->offset;
	if (ignore_whitespace) {
		while (*p && is_whitespace(*p))
			p++;
	}
	if (!*p) {
		// Skipped white space stays consumed even though no token is returned.
		lex->offset = p;
		return false;
	}

	const char *start = p;
	enum base_token_type type = classify(*p);
	if (type == BASE_TOKEN_ALPHA || type == BASE_TOKEN_DIGIT) {
		// Letters and digits form separate runs: "ab12" gives "ab", then "12".
		while (*p && classify(*p) == type)
			p++;
	} else if (type == BASE_TOKEN_WHITESPACE) {
		p += newline_size(p) == 2 ? 2 : 1;
	} else {
		p++;
	}

	lex->offset = p;
	strref_set(&token->text, start, (size_t)(p - start));
	token->type = type;
	return true;
}

void lexer_getstroffset(const struct lexer *lex, const char *str, uint32_t *row, uint32_t *col)
{
	if (!str)
		return;

	uint32_t cur_row = 1, cur_col = 1;
	const char *p = lex->text;
	// Counts from the start of the text on each call, so the cost grows with the position. For
	// "a\r\nb" and str at 'b', the 'a' moves to column 2 and the pair to row 2, column 1. Without
	// a text the result is 1, 1.
	while (p && p < str && *p) {
		int nl = newline_size(p);
		if (nl) {
			// A pair that straddles the position still counts as one break.
			p += nl;
			cur_row++;
			cur_col = 1;
		} else {
			p++;
			cur_col++;
		}
	}

	*row = cur_row;
	*col = cur_col;
}

void error_data_free(struct error_data *data)
{
	// Only the messages are owned by the items; the file names are borrowed and left alone.
	for (size_t i = 0; i < data->errors.num; i++)
		bfree(data->errors.array[i].message);
	da_free(data->errors);
}

void error_data_add(struct error_data *ed, const char *file, uint32_t row, uint32_t column,
		    const char *msg, int level)
{
	if (!ed)
		return;

	struct error_item item;
	item.message = msg ? bstrdup(msg) : NULL;
	item.file = file;
	item.row = row;
	item.column = column;
	item.level = level;
	da_push_back(ed->errors, &item);
}

char *error_data_buildstring(struct error_data *ed)
{
	if (!ed->errors.num)
		return NULL;

	struct dstr str;
	dstr_init(&str);
	for (size_t i = 0; i < ed->errors.num; i++) {
		const struct error_item *item = ed->errors.array + i;
		// Null strings are replaced because passing null for %s is undefined.
		dstr_catf(&str, "%s (%u, %u): %s\n", item->file ? item->file : "", item->row,
			  item->column, item->message ? item->message : "");
	}
	// The buffer passes to the caller, so the string is not freed here.
	return str.array;
}
