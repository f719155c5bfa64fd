// The shared token operations of the C-family parsers and their result codes.
#include "text-test-util.h"
#include "util/bmem.h"
#include "util/cf-parser.h"

#include <gtest/gtest.h>

using texttest::ref_str;

namespace {

// Drives the token operations shared by the C-family parsers and checks the result code, the token
// the parser stops on and the messages collected. Parsing leaves cur_token on the first token, and
// each operation then moves it or leaves it in place. PARSE_OK means the wanted token was there,
// PARSE_CONTINUE that an error was reported but parsing can go on, and PARSE_EOF that the text ran
// out. The struct keeps the parser alive for one scope; cur_token points into its tokens and must
// not be used afterwards.
struct Parser {
	cf_parser p;
	bool ok;
	explicit Parser(const char *text)
	{
		cf_parser_init(&p);
		ok = cf_parser_parse(&p, text, "parse.effect");
	}
	~Parser() { cf_parser_free(&p); }
	std::string cur() { return ref_str(p.cur_token->str); }
	// Copies the texts into strings, so the list can be compared as a whole and does not depend on
	// the parser's storage.
	std::vector<std::string> messages()
	{
		std::vector<std::string> m;
		for (size_t i = 0; i < p.error_list.errors.num; i++)
			m.push_back(p.error_list.errors.array[i].message);
		return m;
	}
};

using Strings = std::vector<std::string>;

} // namespace

TEST(CfParser, ParseFailsForEmptyOrOpenComment)
{
	Parser empty("");
	EXPECT_FALSE(empty.ok);
	Parser open("a /*");
	EXPECT_FALSE(open.ok);
	Parser good("  a");
	ASSERT_TRUE(good.ok);
	// The starting token may be a blank. Code that wants the first real token has to step there
	// with cf_parser_next_token.
	EXPECT_EQ(good.p.cur_token->type, CF_TOKEN_SPACETAB);
}

TEST(CfParser, AdvanceAtTheEndReportsEachTime)
{
	Parser t("a");
	ASSERT_TRUE(t.ok);
	EXPECT_EQ(t.cur(), "a");
	EXPECT_FALSE(cf_parser_advance_token(&t.p));
	EXPECT_FALSE(cf_parser_advance_token(&t.p));
	EXPECT_EQ(t.messages(), Strings({"Unexpected EOF", "Unexpected EOF"}));
	EXPECT_EQ(t.p.cur_token->type, CF_TOKEN_NONE);
	// Stepping to the next token fails here without adding a message, unlike the two advances
	// above, so the count stays at 2.
	EXPECT_FALSE(cf_parser_next_token(&t.p));
	EXPECT_EQ(t.p.error_list.errors.num, 2u);
}

TEST(CfParser, AdvanceSkipsBlanksFromABlankStart)
{
	// Line breaks are skipped like spaces, both at the very start and between the two names.
	Parser t(" \n a \n b");
	ASSERT_TRUE(t.ok);
	ASSERT_TRUE(cf_parser_next_token(&t.p));
	EXPECT_EQ(t.cur(), "a");
	ASSERT_TRUE(cf_parser_next_token(&t.p));
	EXPECT_EQ(t.cur(), "b");
}

TEST(CfParser, RequireNextResults)
{
	struct {
		const char *text;
		// The token required next, then up to two tokens at which skipping may stop after a
		// mismatch. With neither given, the parser stays on the offending token, as with y in the
		// third row.
		const char *want, *goto1, *goto2;
		int result;
		const char *stop_on;
		// Running out of text is not always reported. For x y z the search for a semicolon reaches
		// the end and leaves no message, not even for the missing bracket, while a lone x gives
		// Unexpected EOF.
		Strings errors;
	} cases[] = {
		{"x ;", ";", nullptr, nullptr, PARSE_OK, ";", {}},
		{"x y ;", ")", ";", nullptr, PARSE_CONTINUE, ";", {"Expected ')'"}},
		{"x y ;", ")", nullptr, nullptr, PARSE_CONTINUE, "y", {"Expected ')'"}},
		{"x y z", ")", ";", nullptr, PARSE_EOF, "", {}},
		{"x", ";", ";", nullptr, PARSE_EOF, "", {"Unexpected EOF"}},
		{"x y } ;", ")", ";", "}", PARSE_CONTINUE, "}", {"Expected ')'"}},
		// A braced block is passed over while skipping.
		{"x y { ; } ;", ")", ";", nullptr, PARSE_CONTINUE, ";", {"Expected ')'"}},
	};
	for (const auto &c : cases) {
		Parser t(c.text);
		ASSERT_TRUE(t.ok);
		EXPECT_EQ(cf_parser_require_next(&t.p, c.want, c.goto1, c.goto2), c.result)
			<< c.text;
		EXPECT_EQ(t.cur(), c.stop_on) << c.text;
		EXPECT_EQ(t.messages(), c.errors) << c.text;
	}
}

TEST(CfParser, SkippingAfterABlockStepsOverTheNextToken)
{
	// The search resumes with an advance, so the token right after a block is passed.
	Parser t("x {a}; ;");
	ASSERT_TRUE(t.ok);
	EXPECT_TRUE(cf_parser_skip_to_token(&t.p, ";", nullptr));
	// Counts the semicolons in front of the stopping point. Both look alike as text, so the count
	// of one is what shows that the parser stopped on the second.
	size_t semis_before = 0;
	for (cf_token *c = cf_preprocessor_get_tokens(&t.p.pp); c != t.p.cur_token; c++)
		semis_before += ref_str(c->str) == ";";
	EXPECT_EQ(semis_before, 1u);

	Parser open("x { a");
	ASSERT_TRUE(open.ok);
	// A block that never closes uses up the rest of the text, so the search fails.
	EXPECT_FALSE(cf_parser_skip_to_token(&open.p, ";", nullptr));
}

TEST(CfParser, ExpectType)
{
	Parser ok("name");
	ASSERT_TRUE(ok.ok);
	// The type is tested on the current token, not on the one after it as in
	// cf_parser_require_next.
	EXPECT_EQ(cf_parser_expect_type(&ok.p, CF_TOKEN_NAME, "name", ";"), PARSE_OK);

	Parser resume("1 2 { ; } ; x");
	ASSERT_TRUE(resume.ok);
	EXPECT_EQ(cf_parser_expect_type(&resume.p, CF_TOKEN_NAME, "name", ";"), PARSE_CONTINUE);
	EXPECT_EQ(resume.cur(), ";");
	EXPECT_EQ(resume.messages(), Strings({"Expected 'name'"}));

	// Without a token to resume at, the parser reports the error and does not move.
	Parser no_resume("1");
	ASSERT_TRUE(no_resume.ok);
	EXPECT_EQ(cf_parser_expect_type(&no_resume.p, CF_TOKEN_NAME, "name", nullptr),
		  PARSE_CONTINUE);
	EXPECT_EQ(no_resume.cur(), "1");

	Parser eof("1 2");
	ASSERT_TRUE(eof.ok);
	EXPECT_EQ(cf_parser_expect_type(&eof.p, CF_TOKEN_NAME, "name", ";"), PARSE_EOF);
	// Both messages are kept here, the mismatch and then the end of text.
	EXPECT_EQ(eof.messages(), Strings({"Expected 'name'", "Unexpected EOF"}));

	// The semicolon sits inside an unclosed block, so it does not count as a place to resume.
	Parser unclosed("1 { ;");
	ASSERT_TRUE(unclosed.ok);
	EXPECT_EQ(cf_parser_expect_type(&unclosed.p, CF_TOKEN_NAME, "name", ";"), PARSE_EOF);
	EXPECT_EQ(unclosed.messages(), Strings({"Expected 'name'", "Unexpected EOF"}));
}

TEST(CfParser, PassPair)
{
	Parser nested("{ a { b } c } d");
	ASSERT_TRUE(nested.ok);
	EXPECT_TRUE(cf_pass_pair(&nested.p, '{', '}'));
	// The inner pair is counted, so the walk ends at the outer brace. The position is then the
	// token right after it, which may be a blank.
	EXPECT_EQ(nested.p.cur_token->type, CF_TOKEN_SPACETAB);
	ASSERT_TRUE(cf_parser_next_token(&nested.p));
	EXPECT_EQ(nested.cur(), "d");

	Parser not_open("a { }");
	ASSERT_TRUE(not_open.ok);
	// Kept to show that nothing moves when the current token is not the opening one. That case
	// still answers true, so true alone does not prove that a pair was passed.
	cf_token *before = not_open.p.cur_token;
	EXPECT_TRUE(cf_pass_pair(&not_open.p, '{', '}'));
	EXPECT_EQ(not_open.p.cur_token, before);

	Parser unclosed("{ a { b }");
	ASSERT_TRUE(unclosed.ok);
	EXPECT_FALSE(cf_pass_pair(&unclosed.p, '{', '}'));
	// An unclosed pair leaves the parser on the end token.
	EXPECT_EQ(unclosed.p.cur_token->type, CF_TOKEN_NONE);
	// At the end token nothing opens, and the answer is false.
	EXPECT_FALSE(cf_pass_pair(&unclosed.p, '{', '}'));

	Parser parens("(a(b)c)d");
	ASSERT_TRUE(parens.ok);
	EXPECT_TRUE(cf_pass_pair(&parens.p, '(', ')'));
	EXPECT_EQ(parens.cur(), "d");
}

TEST(CfParser, AddErrorAtCurrentToken)
{
	Parser t("a\n  sampler_state");
	ASSERT_TRUE(t.ok);
	// Moves past the line break and the indentation, so the errors below are placed at the name on
	// the second line.
	ASSERT_TRUE(cf_parser_next_token(&t.p));
	cf_adderror(&t.p, "Expected '$1'", ERROR_LEVEL_ERROR, "sampler", nullptr, nullptr);
	cf_adderror(&t.p, "$1 and $2 but $3", ERROR_LEVEL_WARNING, "x", "y", "z");
	// A null argument leaves its placeholder in the message unchanged.
	cf_adderror(&t.p, "plain $1", ERROR_LEVEL_WARNING, nullptr, nullptr, nullptr);
	EXPECT_EQ(t.messages(), Strings({"Expected 'sampler'", "x and y but z", "plain $1"}));
	const error_item &item = t.p.error_list.errors.array[0];
	EXPECT_STREQ(item.file, "parse.effect");
	EXPECT_EQ(item.row, 2u);
	// Rows and columns count from 1: two spaces of indentation put the name in column 3.
	EXPECT_EQ(item.column, 3u);
}

TEST(CfParser, PeekCopyAndNextName)
{
	Parser t("first second 3");
	ASSERT_TRUE(t.ok);
	cf_token peek;
	// Fills a copy of the following token and leaves the parser where it is.
	ASSERT_TRUE(cf_parser_peek_token(&t.p, &peek));
	EXPECT_EQ(ref_str(peek.str), "second");
	EXPECT_EQ(t.cur(), "first");

	// The copy is the caller's to release with bfree, and so is the name returned below.
	char *copy = cf_parser_copy_token(&t.p);
	EXPECT_STREQ(copy, "first");
	bfree(copy);

	char *name = nullptr;
	// Steps first and then takes the name, so the result is second and not the current token
	// first.
	EXPECT_EQ(cf_parser_next_name(&t.p, &name, "name", ";"), PARSE_OK);
	EXPECT_STREQ(name, "second");
	bfree(name);

	name = nullptr;
	// The next token is a number and no semicolon follows, so the mismatch turns into end of text
	// and the name stays null.
	EXPECT_EQ(cf_parser_next_name(&t.p, &name, "name", ";"), PARSE_EOF);
	EXPECT_EQ(name, nullptr);
	EXPECT_EQ(t.messages(), Strings({"Expected 'name'", "Unexpected EOF"}));

	cf_token at_end;
	EXPECT_FALSE(cf_parser_peek_token(&t.p, &at_end));
	// The failed peek at the end adds a message of its own to the two before it.
	EXPECT_EQ(t.p.error_list.errors.num, 3u);
}
