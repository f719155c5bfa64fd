// The C-family lexer: splices, comments, literals and the token classes of the C-like
// texts, written into one reformatted buffer that the tokens reference.
#include "cf-lexer.h"
#include "dstr.h"

#include <cctype>

namespace {

// Turns source text into tokens whose strings point into one reformatted buffer. cf_lexer_lex
// calls next_token until the text is used up, merges neighbouring blanks and closes the list with
// an empty end token. next_token picks a class from the first base token and extends it while
// later ones fit; comments and literals go to their own scanners, which move the shared read
// offset themselves. All output passes through write_piece. cf_literal_to_str stands apart and
// decodes a literal into a new block.
enum class start_class { none, name, number, spacetab, newline, other };

// Length of a splice (backslash + line break) at p, or 0.
inline size_t splice_size(const char *p)
{
	if (p[0] != '\\' || !is_newline(p[1]))
		return 0;
	return 1 + (size_t)newline_size(p + 1);
}

inline const char *skip_splices(const char *p)
{
	size_t n;
	while ((n = splice_size(p)) != 0)
		p += n;
	return p;
}

// No room check is made: the buffer has the source length plus one byte, and output never outgrows
// the input consumed, because splices write nothing and a comment of two or more characters
// becomes one space.
void write_piece(struct cf_lexer *lex, const char *str, size_t len)
{
	memcpy(lex->write_offset, str, len);
	lex->write_offset += len;
	// Every token text is followed by the rest of the reformatted text; the next piece
	// overwrites this terminator.
	*lex->write_offset = 0;
}

inline bool token_starts_blank(const struct cf_token *t)
{
	return t->str.len && is_space_or_tab(*t->str.array);
}

// True when the token about to be made belongs to an #include / #import line.
bool in_include_line(const struct cf_lexer *lex)
{
	// Walks back over finished tokens, skipping blanks: the nearest must be include or import,
	// then #, then a line break or nothing. So < opens a literal in # include <a.h> but stays a
	// single character in a < b.
	size_t i = lex->tokens.num;
	auto prev = [&](void) -> const struct cf_token * {
		while (i > 0) {
			const struct cf_token *t = lex->tokens.array + --i;
			if (!token_starts_blank(t))
				return t;
		}
		return nullptr;
	};

	const struct cf_token *t = prev();
	if (!t || (strref_cmp(&t->str, "include") != 0 && strref_cmp(&t->str, "import") != 0))
		return false;
	t = prev();
	if (!t || strref_cmp(&t->str, "#") != 0)
		return false;
	t = prev();
	return !t || t->type == CF_TOKEN_NEWLINE;
}

void lex_comment(struct cf_lexer *lex, const char *after_slash)
{
	const char *p = after_slash;
	bool block = *p == '*';
	p++;

	if (block) {
		lex->unexpected_eof = true;
		while (*p) {
			if (*p == '*') {
				const char *q = skip_splices(p + 1);
				if (*q == '/') {
					p = q + 1;
					lex->unexpected_eof = false;
					break;
				}
				p++;
			} else {
				size_t n = splice_size(p);
				p += n ? n : 1;
			}
		}
	} else {
		// The line break is left unread so that it becomes its own token; a splice carries the
		// comment onto the next line.
		while (*p) {
			size_t n = splice_size(p);
			if (n)
				p += n;
			else if (is_newline(*p))
				break;
			else
				p++;
		}
	}

	lex->base_lexer.offset = p;
	write_piece(lex, " ", 1);
}

void lex_literal(struct cf_lexer *lex, char delim, bool include_line)
{
	const char *p = lex->base_lexer.offset; // just past the opening delimiter
	char close = delim == '<' ? '>' : delim;
	// In an include line a backslash is an ordinary path character and cannot keep the closing
	// delimiter from ending the name.
	bool escapes = !include_line;
	bool prev_backslash = false;

	write_piece(lex, &delim, 1);
	while (*p) {
		size_t n = splice_size(p);
		if (n) {
			p += n;
			continue;
		}
		if (is_newline(*p))
			break;

		char ch = *p++;
		write_piece(lex, &ch, 1);
		if (ch == close && !prev_backslash)
			break;
		// A backslash escapes the next character even when it is itself escaped.
		prev_backslash = escapes && ch == '\\';
	}
	lex->base_lexer.offset = p;
}

// Letters fit into a number, which keeps 0x1F whole, while 1e-5 splits into 1e, - and 5 because a
// sign does not fit.
bool fits(start_class cls, const struct base_token *bt)
{
	const char ch = *bt->text.array;
	switch (cls) {
	case start_class::name:
		return bt->type == BASE_TOKEN_ALPHA || bt->type == BASE_TOKEN_DIGIT || ch == '_';
	case start_class::number:
		return bt->type == BASE_TOKEN_ALPHA || bt->type == BASE_TOKEN_DIGIT || ch == '_' ||
		       ch == '.';
	case start_class::spacetab:
		return is_space_or_tab(ch);
	default:
		return false;
	}
}

// Scans one token into out; false when the text is used up.
bool next_token(struct cf_lexer *lex, struct cf_token *out)
{
	struct lexer *base = &lex->base_lexer;
	struct base_token bt;
	start_class cls = start_class::none;
	bool other_is_dot = false;

	cf_token_clear(out);
	out->lex = lex;

	while (lexer_getbasetoken(base, &bt, false)) {
		const char ch = *bt.text.array;
		// A splice is dropped without ending the token, so ab, backslash, line break, cd gives the
		// one name abcd.
		if (ch == '\\' && is_newline(*base->offset)) {
			base->offset += newline_size(base->offset);
			continue;
		}

		if (cls == start_class::none) {
			out->unmerged_str.array = bt.text.array;
			out->str.array = lex->write_offset;

			if (ch == '/') {
				const char *q = skip_splices(base->offset);
				if (*q == '/' || *q == '*') {
					lex_comment(lex, q);
					out->type = CF_TOKEN_SPACETAB;
					break;
				}
			}
			if (ch == '"' || ch == '\'' || (ch == '<' && in_include_line(lex))) {
				lex_literal(lex, ch, in_include_line(lex));
				out->type = CF_TOKEN_STRING;
				break;
			}

			if (bt.type == BASE_TOKEN_ALPHA || ch == '_')
				cls = start_class::name;
			else if (bt.type == BASE_TOKEN_DIGIT)
				cls = start_class::number;
			else if (bt.type == BASE_TOKEN_WHITESPACE)
				cls = is_newline(ch) ? start_class::newline : start_class::spacetab;
			else
				cls = start_class::other;
			other_is_dot = ch == '.';
			write_piece(lex, bt.text.array, bt.text.len);
			continue;
		}

		// A dot turns into a number once a digit follows, as in .5; fits cannot do this because it
		// never extends the class other.
		if (cls == start_class::other && other_is_dot && bt.type == BASE_TOKEN_DIGIT) {
			cls = start_class::number;
			write_piece(lex, bt.text.array, bt.text.len);
			continue;
		}
		if (fits(cls, &bt)) {
			write_piece(lex, bt.text.array, bt.text.len);
			continue;
		}

		// The base token that does not fit is handed back by rewinding to its start, and it opens
		// the next token.
		base->offset = bt.text.array;
		break;
	}

	if (!out->unmerged_str.array)
		return false;

	switch (cls) {
	case start_class::name:
		out->type = CF_TOKEN_NAME;
		break;
	case start_class::number:
		out->type = CF_TOKEN_NUMBER;
		break;
	case start_class::spacetab:
		out->type = CF_TOKEN_SPACETAB;
		break;
	case start_class::newline:
		out->type = CF_TOKEN_NEWLINE;
		break;
	case start_class::other:
		out->type = CF_TOKEN_OTHER;
		break;
	case start_class::none:
		break; // comment or literal, typed above
	}

	out->str.len = (size_t)(lex->write_offset - out->str.array);
	out->unmerged_str.len = (size_t)(base->offset - out->unmerged_str.array);
	return true;
}

int hex_value(char ch)
{
	if (ch >= '0' && ch <= '9')
		return ch - '0';
	if (ch >= 'a' && ch <= 'f')
		return ch - 'a' + 10;
	if (ch >= 'A' && ch <= 'F')
		return ch - 'A' + 10;
	return -1;
}

// Reads a number in the given base from p, stopping at end; low 8 bits.
char read_number(const char *p, const char *end, int base)
{
	unsigned int value = 0;
	for (; p < end; p++) {
		int digit = hex_value(*p);
		if (digit < 0 || digit >= base)
			break;
		// The mask keeps the running value small without touching the low 8 bits that are
		// returned; 101 in base 8 goes 1, 8, 65.
		value = (value * (unsigned int)base + (unsigned int)digit) & 0xFFFFFF;
	}
	return (char)(value & 0xFF);
}

} // namespace

void cf_lexer_init(struct cf_lexer *lex)
{
	lex->file = NULL;
	lexer_init(&lex->base_lexer);
	lex->reformatted = NULL;
	lex->write_offset = NULL;
	da_init(lex->tokens);
	lex->unexpected_eof = false;
}

void cf_lexer_free(struct cf_lexer *lex)
{
	bfree(lex->file);
	bfree(lex->reformatted);
	lexer_free(&lex->base_lexer);
	da_free(lex->tokens);
	cf_lexer_init(lex);
}

bool cf_lexer_lex(struct cf_lexer *lex, const char *str, const char *file)
{
	// The old state is freed first, so lex must already be initialised and neither str nor file
	// may point into its earlier buffers.
	cf_lexer_free(lex);
	if (!str || !*str)
		return false;

	size_t len = strlen(str);
	lex->file = file ? bstrdup(file) : NULL;
	lexer_start(&lex->base_lexer, str);
	lex->reformatted = (char *)bzalloc(len + 1);
	lex->write_offset = lex->reformatted;

	struct cf_token token;
	while (next_token(lex, &token)) {
		struct cf_token *last = lex->tokens.num ? &lex->tokens.array[lex->tokens.num - 1]
							: nullptr;
		// A space, a comment and a space arrive as three blank tokens; their texts lie side by
		// side in the buffer, so adding lengths joins them.
		if (last && token_starts_blank(last) && token_starts_blank(&token)) {
			last->str.len += token.str.len;
			if (last->unmerged_str.array)
				last->unmerged_str.len += token.unmerged_str.len;
			else
				last->unmerged_str = token.unmerged_str;
		} else {
			da_push_back(lex->tokens, &token);
		}
	}

	struct cf_token end;
	cf_token_clear(&end);
	end.lex = lex;
	strref_set(&end.str, lex->write_offset, 0);
	strref_set(&end.unmerged_str, lex->base_lexer.offset, 0);
	end.type = CF_TOKEN_NONE;
	da_push_back(lex->tokens, &end);

	return !lex->unexpected_eof;
}

char *cf_literal_to_str(const char *literal, size_t len)
{
	if (!literal)
		return NULL;
	if (!len)
		len = strlen(literal);
	if (len < 2)
		return NULL;

	const char quote = literal[0];
	if (quote != literal[len - 1] || (quote != '"' && quote != '\''))
		return NULL;

	// An escape yields at most one byte from two or more characters, so len - 1 bytes hold content
	// and terminator: "a\n" has length 5, gets 4 bytes and uses 3.
	char *out = (char *)bzalloc(len - 1);
	char *w = out;
	const char *p = literal + 1;
	const char *end = literal + len - 1; // the closing quote

	// Skips n characters but stops at the closing quote, so an escape cut short there cannot carry
	// p past the end.
	auto cover = [&](size_t n) { p += ((size_t)(end - p) < n) ? (size_t)(end - p) : n; };

	while (p < end) {
		if (*p != '\\') {
			*w++ = *p++;
			continue;
		}
		if (p + 1 >= end) { // a lone backslash before the closing quote
			p++;
			continue;
		}

		const char ch = p[1];
		switch (ch) {
		case '"':
		case '\'':
		case '?':
		case '\\':
			*w++ = ch;
			cover(2);
			break;
		case '0':
			*w++ = 0;
			cover(2);
			break;
		case 'a':
			*w++ = 7;
			cover(2);
			break;
		case 'b':
			*w++ = 8;
			cover(2);
			break;
		case 'f':
			*w++ = 12;
			cover(2);
			break;
		case 'n':
			*w++ = 10;
			cover(2);
			break;
		case 'r':
			*w++ = 13;
			cover(2);
			break;
		case 't':
			*w++ = 9;
			cover(2);
			break;
		case 'v':
			*w++ = 11;
			cover(2);
			break;
		case 'x':
		case 'X':
			*w++ = read_number(p + 2, end, 16);
			cover(4);
			break;
		default:
			if (ch >= '1' && ch <= '9') {
				*w++ = read_number(p + 1, end, 8);
				cover(4);
			} else {
				cover(2);
			}
			break;
		}
	}

	*w = 0;
	return out;
}
