// The C-family preprocessor: definitions, macros with arguments, conditionals, includes
// and the error texts with their positions.
#include "text-test-util.h"
#include "util/bmem.h"
#include "util/cf-lexer.h"

#include <gtest/gtest.h>

using texttest::dump;
using texttest::ScratchDir;
using texttest::significant;
using texttest::TokenList;

namespace {

// Lexes a text, preprocesses it and compares the remaining tokens and the error messages. The
// struct here runs that sequence in its constructor and frees all three parts at the end of the
// scope. Faulty directives, macro calls and includes are collected in the error list while the
// result stays true; an empty text or an unclosed comment makes it false. Tokens refer to the
// lexer of the file they came from, and the error list is also used by later calls on the
// preprocessor, so all parts must live equally long.
struct Processed {
	cf_lexer lex;
	cf_preprocessor pp;
	error_data ed;
	bool lexed = false, ok = false;

	explicit Processed(const std::string &text, const std::string &file = "test.effect")
	{
		cf_lexer_init(&lex);
		cf_preprocessor_init(&pp);
		error_data_init(&ed);
		lexed = cf_lexer_lex(&lex, text.c_str(), file.c_str());
		// Called even when lexing failed, so that tests can see how the preprocessor treats an
		// incomplete token list.
		ok = cf_preprocess(&pp, &lex, &ed);
	}
	~Processed()
	{
		cf_preprocessor_free(&pp);
		cf_lexer_free(&lex);
		error_data_free(&ed);
	}
	// Only the meaningful tokens are returned, without blanks, line breaks and the end token,
	// which keeps the expected lists short.
	std::vector<std::string> out() { return significant(cf_preprocessor_get_tokens(&pp)); }
	std::vector<std::string> messages()
	{
		std::vector<std::string> m;
		for (size_t i = 0; i < ed.errors.num; i++)
			m.push_back(ed.errors.array[i].message);
		return m;
	}
	// Refers straight into the error array, so it must not be held across a call that may add
	// another error.
	const error_item &item(size_t i) { return ed.errors.array[i]; }
};

using Strings = std::vector<std::string>;

} // namespace

// Each row gives a text, the tokens left over and the messages. Nearly all the faulty rows show
// how processing goes on after the error, which callers can see in the output.
TEST(CfPreprocessor, DirectivesTable)
{
	struct {
		// A blank between a macro's name and its parameter list is allowed in the definition but
		// not in the call: F(2) expands, while F (2) reports the missing bracket and puts out the
		// body with x unreplaced, followed by the call's own brackets. A comma inside nested
		// brackets does not separate arguments.
		const char *text;
		// A missing argument leaves the parameter's name in place: with the body b a, the call
		// F(1) gives b and 1. An extra argument is dropped.
		Strings out;
		Strings errors;
	} cases[] = {
		{"#define A 1\n#define A 2\nA\n#undef A\nA\n", {"1", "2"}, {}},
		{"  #define A 1\nA\n", {"1"}, {}},
		{"#define EMPTY\nx EMPTY y\n", {"x", "y"}, {}},
		{"#define F (x) x+1\nF(2)\n", {"2", "+", "1"}, {}},
		{"#define F (x) x+1\nF (2)\n", {"x", "+", "1", "(", "2", ")"}, {"Expected '('"}},
		{"#define F(x) x\nF(1,2)\n", {"1"}, {"Mismatching number of macro parameters"}},
		{"#define F(a, b) b a\nF(1)\n", {"b", "1"}, {"Mismatching number of macro parameters"}},
		{"#define F(x) [x]\nF((a,b))\n", {"[", "(", "a", ",", "b", ")", "]"}, {}},
		{"#define F(x) x\nF(F(F(1)))\n", {"1"}, {}},
		{"#define ONE 1\n#define F(x) x\nF(ONE)\n", {"1"}, {}},
		{"#define G() 7\nG()\n", {"G", "(", ")"}, {"Expected identifier"}},
		{"#define F(x) x\nF()\n", {}, {}},
		{"#define F(x) x\nF(1", {"1"}, {"Unexpected end of file"}},
		{"#ifdef X\na\n", {}, {"Unexpected end of file before #endif"}},
		{"#endif\nz\n", {"z"}, {"#endif outside of #if/#ifdef/#ifndef block"}},
		{"#else\n", {}, {"#else outside of #if/#ifdef/#ifndef block"}},
		{"#ifdef X\n#ifdef Y\na\n#else\nb\n#endif\nc\n#else\nd\n#endif\n", {"d"}, {}},
		{"#define X\n#ifdef X\na\n#else\nb\n#endif\nc\n", {"a", "c"}, {}},
		{"#ifndef X\na\n#else\nb\n#endif\n", {"a"}, {}},
		{"#ifdef X\n#define Y 1\n#endif\nY\n", {"Y"}, {}},
		{"#ifdef X junk\n#endif\n", {}, {"Unexpected token after preprocessor, expected newline"}},
		{"#ifdef X\na\n#else\nb\n#else\nc\n#endif\n", {"b", "c"},
		 {"#endif outside of #if/#ifdef/#ifndef block"}},
		{"#define\n", {}, {"Expected identifier"}},
		{"#define F(a,\nx", {"x"}, {"Expected identifier"}},
		{"#define F()\n", {}, {"Expected identifier"}},
		{"#define F(a b)\nF\n", {"F"}, {"Expected ',' or ')'"}},
		{"#undef\n", {}, {"Expected identifier"}},
		{"#ifdef 1\n", {}, {"Expected identifier"}},
		{"#include\n", {}, {"Expected string"}},
		{"#include \"open\n", {}, {"Invalid or incomplete string"}},
		{"#include <sys.h>\nx\n", {"x"}, {}},
		{"#include \"missing.h\"\n", {}, {"Could not open file 'missing.h'"}},
		{"#pragma once\nx\n", {"x"}, {"Unexpected token after preprocessor, expected newline"}},
		{"#version 330\n", {}, {"Unexpected token after preprocessor, expected newline"}},
		{"#\nx\n", {"x"}, {}},
		{"a # define X 1\nX\n", {"a", "#", "define", "X", "1", "X"}, {}},
		// A macro that reaches itself again is reported and left as it is.
		{"#define A B\n#define B A\nA\n", {"A"}, {"Recursive expansion of macro A"}},
		{"#define F(x) F(x)\nF(1)\n", {"F", "(", "1", ")"}, {"Recursive expansion of macro F"}},
		{"#define A A\nA A\n", {"A", "A"},
		 {"Recursive expansion of macro A", "Recursive expansion of macro A"}},
	};
	for (const auto &c : cases) {
		Processed p(c.text);
		// True for the rows with errors too; the messages, not the result, tell whether something
		// went wrong.
		EXPECT_TRUE(p.ok) << c.text;
		EXPECT_EQ(p.out(), c.out) << c.text;
		EXPECT_EQ(p.messages(), c.errors) << c.text;
	}
}

TEST(CfPreprocessor, MacroArgumentsKeepTheirSpaceTokens)
{
	Processed p("#define F (x) x+1\nF(2)");
	ASSERT_TRUE(p.ok);
	constexpr auto SP = CF_TOKEN_SPACETAB;
	// Compared through the full dump, because blanks from the macro body and the argument stay
	// separate tokens and the shorter form would hide them. The leading newline is left over from
	// the definition's line.
	TokenList expected = {{CF_TOKEN_NEWLINE, "\n"}, {SP, " "}, {SP, " "},
			      {CF_TOKEN_NUMBER, "2"},   {SP, " "}, {CF_TOKEN_OTHER, "+"},
			      {CF_TOKEN_NUMBER, "1"}};
	EXPECT_EQ(dump(cf_preprocessor_get_tokens(&p.pp)), expected);
	EXPECT_EQ(p.pp.tokens.array[p.pp.tokens.num - 1].type, CF_TOKEN_NONE);
}

TEST(CfPreprocessor, ErrorPositionsAndResult)
{
	Processed p("x\n\n  #endif\n#define F(x) x\n  F(1,\n");
	ASSERT_TRUE(p.ok);
	ASSERT_EQ(p.ed.errors.num, 2u);
	EXPECT_STREQ(p.item(0).file, "test.effect");
	EXPECT_EQ(p.item(0).row, 3u);
	// The position is that of the word after the hash sign: two spaces, the sign in column 3, the
	// word in column 4.
	EXPECT_EQ(p.item(0).column, 4u);
	EXPECT_EQ(p.item(0).level, ERROR_LEVEL_ERROR);
	EXPECT_STREQ(p.item(1).message, "Unexpected end of file");
	// The call never closes, so the error is placed at the end of the text, just after the fifth
	// line break: row 6, column 1.
	EXPECT_EQ(p.item(1).row, 6u);
	EXPECT_EQ(p.item(1).column, 1u);

	Processed open_comment("a /* open");
	EXPECT_FALSE(open_comment.lexed);
	EXPECT_FALSE(open_comment.ok);
	// The token in front of the unclosed comment is still put out, although both steps failed.
	EXPECT_EQ(open_comment.out(), Strings({"a"}));

	Processed empty("");
	EXPECT_FALSE(empty.ok);
}

TEST(CfPreprocessor, PredefinedNames)
{
	Processed p("#define _OPENGL 1\nx\n");
	ASSERT_TRUE(p.ok);

	cf_def def;
	cf_def_init(&def);
	// The name is a pointer with a length, here the 7 characters of _OPENGL.
	def.name.str = {"_OPENGL", 7};
	def.name.unmerged_str = def.name.str;
	def.name.type = CF_TOKEN_NAME;
	// Only the preprocessor is passed in, yet the warnings arrive in p.ed: it keeps using the
	// error list given to cf_preprocess, which therefore has to stay alive.
	cf_preprocessor_add_def(&p.pp, &def);

	EXPECT_EQ(p.messages(), Strings({"Token _OPENGL already defined",
					 "Previous definition of _OPENGL is here"}));
	EXPECT_EQ(p.item(0).level, ERROR_LEVEL_WARNING);
	EXPECT_EQ(p.item(1).level, ERROR_LEVEL_WARNING);
	EXPECT_EQ(p.item(1).row, 1u);
	// The name in the earlier definition follows the eight characters of the directive and its
	// blank.
	EXPECT_EQ(p.item(1).column, 9u);
	EXPECT_FALSE(error_data_has_errors(&p.ed));
	ASSERT_EQ(p.pp.defines.num, 1u);
	// The new definition has replaced the old one, whose body held the 1, so a single entry
	// without tokens remains.
	EXPECT_EQ(p.pp.defines.array[0].tokens.num, 0u);

	cf_preprocessor_remove_def(&p.pp, "_OPENGL");
	EXPECT_EQ(p.pp.defines.num, 0u);
	// Removing a name that is no longer defined does nothing.
	cf_preprocessor_remove_def(&p.pp, "_OPENGL");
}

TEST(CfPreprocessor, PredefinedNameSelectsBranch)
{
	// Set up by hand because the definition has to be added between initialising and
	// preprocessing, which the helper struct does in one go.
	cf_lexer lex;
	cf_preprocessor pp;
	error_data ed;
	cf_lexer_init(&lex);
	cf_preprocessor_init(&pp);
	error_data_init(&ed);

	cf_def def;
	cf_def_init(&def);
	def.name.str = {"_D3D11", 6};
	def.name.type = CF_TOKEN_NAME;
	// Added before cf_preprocess runs; later would be too late to influence the #ifdef.
	cf_preprocessor_add_def(&pp, &def);

	ASSERT_TRUE(cf_lexer_lex(&lex, "#ifdef _D3D11\nd3d\n#else\ngl\n#endif\n", "x.effect"));
	ASSERT_TRUE(cf_preprocess(&pp, &lex, &ed));
	EXPECT_EQ(significant(cf_preprocessor_get_tokens(&pp)), Strings({"d3d"}));
	EXPECT_EQ(ed.errors.num, 0u);

	cf_preprocessor_free(&pp);
	cf_lexer_free(&lex);
	error_data_free(&ed);
}

TEST(CfPreprocessorInclude, FilesAreResolvedBesideTheTopFile)
{
	ScratchDir dir("pp-include");
	// Included twice below. Its text appears both times, and the repeated definition causes no
	// message.
	dir.write("inc.h", "#define FROM_INC 5\ninc FROM_INC\n");
	// An empty included file simply adds nothing, unlike an empty top text, which fails.
	dir.write("empty.h", "");
	dir.write("bad.h", "ok\n#endif\n");
	// The name passed for the top text sits in the scratch folder, and the folder of that name is
	// where the includes are looked up.
	Processed p("#include \"inc.h\"\nmain\n#include \"inc.h\"\n#include \"empty.h\"\n"
		    "#include \"bad.h\"\n",
		    dir.path("main.effect"));
	ASSERT_TRUE(p.ok);
	EXPECT_EQ(p.out(), Strings({"inc", "5", "main", "inc", "5", "ok"}));
	ASSERT_EQ(p.messages(), Strings({"#endif outside of #if/#ifdef/#ifndef block"}));
	// The error names the included file, and its row and column count within that file, not within
	// the text that includes it.
	EXPECT_EQ(std::string(p.item(0).file), dir.path("bad.h"));
	EXPECT_EQ(p.item(0).row, 2u);
	EXPECT_EQ(p.item(0).column, 2u);
	// Each file is read once and kept.
	EXPECT_EQ(p.pp.dependencies.num, 3u);
}

TEST(CfPreprocessorInclude, SelfAndMutualIncludesEndWithAnError)
{
	ScratchDir dir("pp-cycle");
	dir.write("self.h", "self\n#include \"self.h\"\n");
	dir.write("a.h", "a\n#include \"b.h\"\n");
	dir.write("b.h", "b\n#include \"a.h\"\n");
	// Exists on disk without content, while the text under that name comes from memory. If the
	// cycle were not recognised, the third row would include nothing and show no error.
	dir.write("main.effect", "");

	// The message names the file that is met a second time. With a.h and b.h including each other,
	// the start decides: from a.h the output is a, b and the error names a.h; from b.h both are
	// reversed.
	struct {
		std::string text;
		Strings out;
		Strings errors;
	} cases[] = {
		{"#include \"self.h\"\n", {"self"}, {"File 'self.h' includes itself"}},
		{"#include \"a.h\"\n", {"a", "b"}, {"File 'a.h' includes itself"}},
		{"m\n#include \"main.effect\"\n", {"m"}, {"File 'main.effect' includes itself"}},
		{"#include \"b.h\"\n", {"b", "a"}, {"File 'b.h' includes itself"}},
		// A folder is no file to include.
		{"#include \"\"\nx\n", {"x"}, {"Could not open file ''"}},
	};
	for (const auto &c : cases) {
		Processed p(c.text, dir.path("main.effect"));
		EXPECT_TRUE(p.ok) << c.text;
		EXPECT_EQ(p.out(), c.out) << c.text;
		EXPECT_EQ(p.messages(), c.errors) << c.text;
	}
}

TEST(CfPreprocessorInclude, DepthLimit)
{
	ScratchDir dir("pp-depth");
	// Ten files more than the limit, so the chain is cut before the last file could ask for one
	// that does not exist.
	const int files = CF_MAX_INCLUDE_DEPTH + 10;
	for (int i = 0; i < files; i++)
		dir.write("f" + std::to_string(i) + ".h",
			  "#include \"f" + std::to_string(i + 1) + ".h\"\n");
	Processed p("#include \"f0.h\"\n", dir.path("main.effect"));
	ASSERT_TRUE(p.ok);
	ASSERT_EQ(p.ed.errors.num, 1u);
	// Searching backwards from position 0 tests for a prefix, which leaves the number of the file
	// at the cut open.
	EXPECT_EQ(std::string(p.item(0).message).rfind("Includes nested too deeply at 'f", 0), 0u);
}

TEST(CfPreprocessorInclude, TokensStayValidWhileMoreFilesAreIncluded)
{
	ScratchDir dir("pp-stable");
	std::string main;
	// Enough files to make the storage for included files grow several times if it grows step by
	// step. Tokens of the first ones must survive that.
	const int files = 40;
	for (int i = 0; i < files; i++) {
		std::string name = "part" + std::to_string(i) + ".h";
		dir.write(name, "#define P" + std::to_string(i) + " v" + std::to_string(i) +
					"\ntok" + std::to_string(i) + "\n");
		main += "#include \"" + name + "\"\n";
	}
	// The macros are used only after all files have been included, so each expansion reaches back
	// into a file read earlier.
	for (int i = 0; i < files; i++)
		main += "P" + std::to_string(i) + "\n";

	Processed p(main, dir.path("main.effect"));
	ASSERT_TRUE(p.ok);
	EXPECT_EQ(p.ed.errors.num, 0u);

	Strings expected;
	for (int i = 0; i < files; i++)
		expected.push_back("tok" + std::to_string(i));
	for (int i = 0; i < files; i++)
		expected.push_back("v" + std::to_string(i));
	EXPECT_EQ(p.out(), expected);

	// Every output token still names the file it came from.
	for (const cf_token *t = cf_preprocessor_get_tokens(&p.pp); t->type != CF_TOKEN_NONE; t++) {
		// The file name is read through this pointer, so it must still lead to a living lexer.
		ASSERT_NE(t->lex, nullptr);
		std::string text = texttest::ref_str(t->str);
		if (text.rfind("tok", 0) == 0 || text.rfind("v", 0) == 0) {
			// Cuts the prefix of three letters or one: both tok12 and v12 give 12 and must come
			// from part12.h. A macro's tokens thus name the file that defines the macro, not the
			// one that uses it.
			std::string n = text.substr(text[0] == 't' ? 3 : 1);
			EXPECT_EQ(std::string(t->lex->file), dir.path("part" + n + ".h"));
		}
	}
}

TEST(CfPreprocessor, DeepNestingIsReportedNotRecursedInto)
{
	std::string macros = "#define F(x) x\n";
	// Deep enough to hit the nesting limit, which has to stop the descent before the call stack
	// runs out.
	for (int i = 0; i < 3000; i++)
		macros += "F(";
	macros += "1";
	for (int i = 0; i < 3000; i++)
		macros += ")";
	Processed deep_macros(macros);
	ASSERT_TRUE(deep_macros.ok);
	ASSERT_FALSE(deep_macros.messages().empty());
	// Only the first message is fixed; how many follow while the remaining brackets are read is
	// left open.
	EXPECT_EQ(deep_macros.messages()[0], "Macro F nested too deeply");

	std::string blocks;
	// X is never defined, so each block is taken and the nesting really grows.
	for (int i = 0; i < 3000; i++)
		blocks += "#ifndef X\n";
	blocks += "inner\n";
	for (int i = 0; i < 3000; i++)
		blocks += "#endif\n";
	Processed deep_blocks(blocks);
	ASSERT_TRUE(deep_blocks.ok);
	ASSERT_FALSE(deep_blocks.messages().empty());
	EXPECT_EQ(deep_blocks.messages()[0], "Conditional blocks nested too deeply");
	// The text inside survives even though the limit was exceeded.
	EXPECT_EQ(deep_blocks.out(), Strings({"inner"}));

	// Nesting within the limit works as before.
	Processed fine("#define F(x) x\nF(F(F(F(7))))\n#ifndef A\n#ifndef B\nok\n#endif\n#endif\n");
	EXPECT_EQ(fine.messages(), Strings());
	EXPECT_EQ(fine.out(), Strings({"7", "ok"}));
}

TEST(CfPreprocessor, ExpansionIsBounded)
{
	// Each level doubles the text: 2^40 tokens if nothing stopped it.
	std::string text = "#define L0 x x\n";
	// Each macro names the one below it twice: L0 gives 2 tokens, L1 gives 4 and L2 gives 8.
	// Nesting is only about 40 deep, so the size limit has to stop this, not the nesting limit.
	for (int i = 1; i <= 40; i++)
		text += "#define L" + std::to_string(i) + " L" + std::to_string(i - 1) + " L" +
			std::to_string(i - 1) + "\n";
	text += "L40\nafter\n";
	Processed p(text);
	ASSERT_TRUE(p.ok);
	// Reported once, although many expansions are still open when the limit is reached.
	EXPECT_EQ(p.messages(), Strings({"Preprocessed text too large"}));
	// The one token above the limit leaves room for the end token.
	EXPECT_LE(p.pp.tokens.num, (size_t)CF_MAX_TOKENS + 1);

	ScratchDir dir("pp-fanout");
	// The same doubling through files: each includes the next one twice, so f40.h would be reached
	// 2^40 times. Few files and little depth are involved, so only the bound on the output ends
	// it.
	for (int i = 0; i < 40; i++) {
		std::string next = "#include \"f" + std::to_string(i + 1) + ".h\"\n";
		dir.write("f" + std::to_string(i) + ".h", next + next);
	}
	dir.write("f40.h", "leaf\n");
	Processed fanout("#include \"f0.h\"\n", dir.path("main.effect"));
	ASSERT_TRUE(fanout.ok);
	EXPECT_EQ(fanout.messages(), Strings({"Preprocessed text too large"}));
}
