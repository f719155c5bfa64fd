// The C-family lexer: token classes, splices, comments, literals and escapes.
#include "text-test-util.h"
#include "util/bmem.h"
#include "util/cf-lexer.h"

#include <gtest/gtest.h>

using texttest::dump;
using texttest::TokenList;

namespace {

// Runs the C-family lexer over short texts and compares the tokens by type and text, then decodes
// quoted literals with cf_literal_to_str. The struct here ties initialising, lexing and freeing to
// one scope. Tokens refer back to the lexer and its text, so they may be read only while the
// struct lives. A failed run still leaves the tokens found up to that point, which is why the
// result flag and the token list are checked separately.
struct Lexed {
	cf_lexer lex;
	bool ok;
	explicit Lexed(const char *text, const char *file = "test.effect")
	{
		cf_lexer_init(&lex);
		ok = cf_lexer_lex(&lex, text, file);
	}
	~Lexed() { cf_lexer_free(&lex); }
	TokenList tokens() { return dump(cf_lexer_get_tokens(&lex)); }
};

constexpr cf_token_type N = CF_TOKEN_NAME, NUM = CF_TOKEN_NUMBER, SP = CF_TOKEN_SPACETAB,
			NL = CF_TOKEN_NEWLINE, STR = CF_TOKEN_STRING, O = CF_TOKEN_OTHER;

} // namespace

// A comment becomes one space and joins the blanks around it: two blanks, a comment and one more
// blank give a single token of four spaces. A backslash before a line break vanishes together with
// the break, even between the two characters that open a comment.
TEST(CfLexer, TokenTable)
{
	// A sign ends a number, so 1e-3 becomes 1e, - and 3. The pairs \r\n and \n\r are one newline
	// each, while \r\r is two. An unclosed string ends at the line break without failing the run.
	struct {
		const char *text;
		// Lists every token except the closing CF_TOKEN_NONE. Angle brackets form one string only
		// after an include directive that starts its line; elsewhere they are separate tokens.
		TokenList expected;
	} cases[] = {
		{"float4 a=1.5e3;",
		 {{N, "float4"}, {SP, " "}, {N, "a"}, {O, "="}, {NUM, "1.5e3"}, {O, ";"}}},
		{"1e-3", {{NUM, "1e"}, {O, "-"}, {NUM, "3"}}},
		{".5f+x", {{NUM, ".5f"}, {O, "+"}, {N, "x"}}},
		{"a.b", {{N, "a"}, {O, "."}, {N, "b"}}},
		{"_tmp9 \t x", {{N, "_tmp9"}, {SP, " \t "}, {N, "x"}}},
		{"a\r\nb\n\rc\r\rd",
		 {{N, "a"}, {NL, "\r\n"}, {N, "b"}, {NL, "\n\r"}, {N, "c"}, {NL, "\r"}, {NL, "\r"},
		  {N, "d"}}},
		{"ab\\\ncd", {{N, "abcd"}}},
		{"ab\\\r\n\\\ncd+", {{N, "abcd"}, {O, "+"}}},
		{"a // note\n  /* more */ b", {{N, "a"}, {SP, "  "}, {NL, "\n"}, {SP, "    "}, {N, "b"}}},
		{"a// one \\\n still comment\nb", {{N, "a"}, {SP, " "}, {NL, "\n"}, {N, "b"}}},
		{"a/\\\n* c */b", {{N, "a"}, {SP, " "}, {N, "b"}}},
		{"x = \"a b\" + 'c'", {{N, "x"}, {SP, " "}, {O, "="}, {SP, " "}, {STR, "\"a b\""},
				       {SP, " "}, {O, "+"}, {SP, " "}, {STR, "'c'"}}},
		{"\"ab\\\"cd\" e", {{STR, "\"ab\\\"cd\""}, {SP, " "}, {N, "e"}}},
		// A backslash does not cancel another one: the quote after two stays escaped.
		{"\"a\\\\\" b\"", {{STR, "\"a\\\\\" b\""}}},
		{"\"open\nx", {{STR, "\"open"}, {NL, "\n"}, {N, "x"}}},
		{"\"sp\\\nlit\"", {{STR, "\"split\""}}},
		{"#include \"dir\\name.h\"\n",
		 {{O, "#"}, {N, "include"}, {SP, " "}, {STR, "\"dir\\name.h\""}, {NL, "\n"}}},
		{"#include <sys.h>", {{O, "#"}, {N, "include"}, {SP, " "}, {STR, "<sys.h>"}}},
		{"a <b> c", {{N, "a"}, {SP, " "}, {O, "<"}, {N, "b"}, {O, ">"}, {SP, " "}, {N, "c"}}},
		{"x #include <a>", {{N, "x"}, {SP, " "}, {O, "#"}, {N, "include"}, {SP, " "},
				    {O, "<"}, {N, "a"}, {O, ">"}}},
		{"\xc3\xa9", {{O, "\xc3"}, {O, "\xa9"}}},
	};
	for (const auto &c : cases) {
		Lexed l(c.text);
		EXPECT_TRUE(l.ok) << c.text;
		EXPECT_EQ(l.tokens(), c.expected) << c.text;
	}
}

TEST(CfLexer, EndTokenAndUnmergedSpans)
{
	Lexed l("a /*x*/ \\\nbc");
	ASSERT_TRUE(l.ok);
	cf_token *t = cf_lexer_get_tokens(&l.lex);
	// Four tokens: a, the merged blank, bc and the end token. The indexing below depends on this
	// count.
	ASSERT_EQ(l.lex.tokens.num, 4u);
	// The merged text replaces comments and splices, while the unmerged span still covers the
	// source as written. The splice before bc belongs to the blank token, so the name's own span
	// starts clean.
	EXPECT_EQ(texttest::ref_str(t[1].unmerged_str), " /*x*/ \\\n");
	EXPECT_EQ(texttest::ref_str(t[2].str), "bc");
	EXPECT_EQ(texttest::ref_str(t[2].unmerged_str), "bc");
	EXPECT_EQ(t[3].type, CF_TOKEN_NONE);
	EXPECT_EQ(t[3].str.len, 0u);
	// The end token points at the terminating null of the lexer's text, so it still marks a
	// position in the source.
	EXPECT_EQ(t[3].unmerged_str.array, l.lex.base_lexer.text + strlen(l.lex.base_lexer.text));
	for (size_t i = 0; i < l.lex.tokens.num; i++)
		EXPECT_EQ(t[i].lex, &l.lex);
}

TEST(CfLexer, FailuresAndReuse)
{
	Lexed open("a /* never closed\n b");
	EXPECT_FALSE(open.ok);
	// The blank and the unclosed comment still merge into two spaces; nothing after the comment's
	// opening is turned into tokens.
	EXPECT_EQ(open.tokens(), (TokenList{{N, "a"}, {SP, "  "}}));

	Lexed empty("");
	EXPECT_FALSE(empty.ok);
	// An empty text yields no tokens at all, not even an end token, so the array must not be
	// indexed after this failure.
	EXPECT_EQ(empty.lex.tokens.num, 0u);

	Lexed null_text(nullptr);
	EXPECT_FALSE(null_text.ok);

	// Lexing again releases the earlier result.
	Lexed reuse("first");
	EXPECT_TRUE(cf_lexer_lex(&reuse.lex, "second third", nullptr));
	EXPECT_EQ(reuse.tokens(), (TokenList{{N, "second"}, {SP, " "}, {N, "third"}}));
	// The file name is replaced along with the tokens, here by null.
	EXPECT_EQ(reuse.lex.file, nullptr);
}

TEST(CfLiteral, Escapes)
{
	struct {
		std::string literal;
		// False stands for a null result: the text must begin and end with the same kind of quote
		// and hold at least both of them.
		bool valid;
		// The hex rows show that the value comes from all the digits, cut to one byte, while only
		// two digits are consumed. For \x4142 the low byte is 0x42, the letter B, and the text 42
		// follows. Octal \101 is 65, the letter A. An unknown escape such as \q disappears.
		std::string expected;
	} cases[] = {
		{"\"a\\nb\"", true, "a\nb"},
		{"'x'", true, "x"},
		{"\"\"", true, ""},
		{"'a\"", false, ""},
		{"\"a'", false, ""},
		{"x", false, ""},
		{"\"", false, ""},
		{"abca", false, ""},
		{"\"\\\"\\'\\?\\\\\"", true, "\"'?\\"},
		{"\"\\a\\b\\f\\n\\r\\t\\v\"", true, "\a\b\f\n\r\t\v"},
		{"\"\\x41B\"", true, "\x1b" "B"},
		{"\"\\x4142\"", true, "B42"},
		{"\"\\101x\"", true, "Ax"},
		{"\"\\q!\"", true, "!"},
		// Escapes at the end stop at the closing quote.
		{"\"ab\\\"", true, "ab"},
		{"\"\\x\"", true, ""},
		{"\"\\x4\"", true, "\x04"},
		{"\"\\7\"", true, "\x07"},
	};
	for (const auto &c : cases) {
		// A length of 0 makes the call measure the string itself.
		char *out = cf_literal_to_str(c.literal.c_str(), 0);
		if (!c.valid) {
			EXPECT_EQ(out, nullptr) << c.literal;
		} else {
			ASSERT_NE(out, nullptr) << c.literal;
			EXPECT_EQ(std::string(out), c.expected) << c.literal;
		}
		// Also reached for the invalid rows, so it relies on bfree accepting null.
		bfree(out);
	}

	char *zero = cf_literal_to_str("\"a\\0b\"", 0);
	ASSERT_NE(zero, nullptr);
	// The result holds a zero byte in the middle, so the length of 3 is given; a plain conversion
	// would stop after the a.
	EXPECT_EQ(std::string(zero, 3), std::string("a\0b", 3));
	bfree(zero);
}

TEST(CfLiteral, LengthLimitsTheLiteral)
{
	// The literal is the first 6 bytes; the hex digits after the closing quote belong to
	// the following text and are never read.
	const char text[] = "\"ab\\x\"41414141";
	// The six bytes are the quote, a, b, the backslash, x and the closing quote. The escape has no
	// digit within them and adds nothing.
	char *out = cf_literal_to_str(text, 6);
	ASSERT_NE(out, nullptr);
	EXPECT_STREQ(out, "ab");
	bfree(out);
}
