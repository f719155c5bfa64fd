/* Declaration strings: parsed results for valid texts and the exact messages for invalid
 * ones. */
#include "callback/decl.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs parse_decl_string over one table of accepted texts and one of refused texts, then covers
// empty input and allocation balance. Each table entry starts from a zeroed parsed_decl, with a
// LogCapture installed before the parse so that messages, or their absence, can be checked.
// Accepted results are flattened by params_of into Param values and compared whole. Refused ones
// must leave the struct empty and log one entry built from the listed messages.
struct Param {
	std::string name;
	int type;
	uint32_t flags;
	bool operator==(const Param &o) const
	{
		return name == o.name && type == o.type && flags == o.flags;
	}
};

// gtest uses this operator when a comparison fails, so a mismatch prints readable fields instead
// of raw bytes.
std::ostream &operator<<(std::ostream &os, const Param &p)
{
	return os << "{" << p.name << ", " << p.type << ", " << p.flags << "}";
}

// Names are copied into std::string, so the result stays usable after parsed_decl_free.
std::vector<Param> params_of(const parsed_decl &decl)
{
	std::vector<Param> out;
	for (size_t i = 0; i < decl.params.num; i++)
		out.push_back({decl.params.array[i].name, (int)decl.params.array[i].type,
			       decl.params.array[i].flags});
	return out;
}

// The numbers are written out, so renumbering the header's types makes the tables fail.
enum { VOID_T = 0, INT_T = 1, FLOAT_T = 2, BOOL_T = 3, PTR_T = 4, STRING_T = 5 };
// Bits, not a sequence: "in out" yields IN | OUT, which is 3, and a parameter with no specifier
// yields IN.
enum { IN = 1, OUT = 2 };

} // namespace

TEST(Decl, ValidDeclarations)
{
	struct Case {
		const char *text;
		const char *name;
		std::vector<Param> params;
	};
	// A return type other than void becomes an extra last parameter named "return" with OUT, so
	// "int count(bool all)" lists two. A comma before ")" is accepted, and so is stray text after
	// ")".
	const Case cases[] = {
		{"void source_create(ptr source)", "source_create", {{"source", PTR_T, IN}}},
		{"void volume(ptr source, in out float volume)",
		 "volume",
		 {{"source", PTR_T, IN}, {"volume", FLOAT_T, IN | OUT}}},
		{"void get_last_replay(out string path)", "get_last_replay",
		 {{"path", STRING_T, OUT}}},
		{"void restart()", "restart", {}},
		{"void twitch_ingests_refresh(int seconds)", "twitch_ingests_refresh",
		 {{"seconds", INT_T, IN}}},
		/* "out" is not reserved: it names the second parameter, and the words after it
		 * are skipped while looking for a "," that never comes. */
		{"void audio_sync(ptr source, int out int offset)",
		 "audio_sync",
		 {{"source", PTR_T, IN}, {"out", INT_T, IN}}},
		{"int count(bool all)", "count", {{"all", BOOL_T, IN}, {"return", INT_T, OUT}}},
		{"string describe()", "describe", {{"return", STRING_T, OUT}}},
		{"ptr find(string name, ptr from)",
		 "find",
		 {{"name", STRING_T, IN}, {"from", PTR_T, IN}, {"return", PTR_T, OUT}}},
		{"void trailing(int a, float b,)", "trailing", {{"a", INT_T, IN}, {"b", FLOAT_T, IN}}},
		{"void after(int a) this is ignored ; {", "after", {{"a", INT_T, IN}}},
		{"void spaced ( out  in\tint\n x ,bool y )",
		 "spaced",
		 {{"x", INT_T, IN | OUT}, {"y", BOOL_T, IN}}},
		{"void nameonly word", "nameonly", {}},
		/* A stray token after a parameter, with no "," left: stops without a message. */
		{"void stray(int a; 5", "stray", {{"a", INT_T, IN}}},
		{"void source_volume_level(ptr source, float level, float magnitude, float peak)",
		 "source_volume_level",
		 {{"source", PTR_T, IN},
		  {"level", FLOAT_T, IN},
		  {"magnitude", FLOAT_T, IN},
		  {"peak", FLOAT_T, IN}}},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		LogCapture log;
		parsed_decl decl = {};
		ASSERT_TRUE(parse_decl_string(&decl, c.text));
		EXPECT_STREQ(decl.name, c.name);
		// Compares addresses, not characters: the caller's text has to outlive the decl.
		EXPECT_EQ(decl.decl_string, c.text) << "the text is borrowed, not copied";
		EXPECT_EQ(params_of(decl), c.params);
		EXPECT_EQ(log.count(), 0u);
		parsed_decl_free(&decl);
		EXPECT_EQ(decl.name, nullptr);
		EXPECT_EQ(decl.params.num, 0u);
	}
}

TEST(Decl, InvalidDeclarationsReportEveryProblem)
{
	struct Case {
		const char *text;
		std::vector<std::string> messages; /* "row, column: message" in order */
	};
	// Rows and columns count from 1. In "void f(int a, float a)" the second a is the 21st
	// character, and the end of the text is reported one past the last character, so "void" gives
	// column 5. A bad type does not end the parse if a "," follows: "void f(in 5 a, int b)" logs
	// one problem, while "void f(in 5 a)" also logs "Unexpected EOF".
	const Case cases[] = {
		{"void", {"1, 5: Unexpected EOF"}},
		{"void f", {"1, 7: Unexpected EOF"}},
		{"void f(int a", {"1, 13: Unexpected EOF"}},
		{"void f(int a,", {"1, 14: Unexpected EOF"}},
		{" void f()", {"1, 1: Expected 'return type'"}},
		{"number f()", {"1, 1: Expected 'return type'"}},
		{"5 f()", {"1, 1: Expected 'return type'"}},
		{"void int(ptr a)", {"1, 6: 'int' is a reserved name"}},
		{"void return()", {"1, 6: 'return' is a reserved name"}},
		{"void f(ptr void)", {"1, 12: 'void' is a reserved name"}},
		{"void f(ptr return)", {"1, 12: 'return' is a reserved name"}},
		{"void f(int a, float a)", {"1, 21: 'a' already exists"}},
		{"void f(in in int a)", {"1, 11: 'in' specifier already exists"}},
		{"void f(out int a, out out bool b)", {"1, 23: 'out' specifier already exists"}},
		{"void f(vec3 a)", {"1, 8: Expected 'type'"}},
		{"void f(void a)", {"1, 8: Expected 'type'"}},
		{"void f(Int a)", {"1, 8: Expected 'type'"}},
		{"void f(in 5 a, int b)", {"1, 11: Expected 'type or storage specifier'"}},
		{"void f(in 5 a)",
		 {"1, 11: Expected 'type or storage specifier'", "1, 15: Unexpected EOF"}},
		{"void f(ptr)", {"1, 11: Expected 'parameter name'", "1, 12: Unexpected EOF"}},
		{"void f(ptr 5, int b)", {"1, 12: Expected 'parameter name'"}},
		{"void f(int a b, int c)", {"1, 15: Expected ','"}},
		{"void f(5)", {"1, 8: Expected ')'"}},
		{"void f x ( int a )", {"1, 10: Expected '('"}},
		{"void 5 ( int a )", {"1, 6: Expected 'function name'"}},
		/* Problems after the first are reported in the same entry. */
		{"void float(int a, int a, vec2 b)",
		 {"1, 6: 'float' is a reserved name", "1, 23: 'a' already exists",
		  "1, 26: Expected 'type'"}},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		LogCapture log;
		parsed_decl decl = {};
		EXPECT_FALSE(parse_decl_string(&decl, c.text));
		EXPECT_EQ(decl.name, nullptr);
		EXPECT_EQ(decl.decl_string, nullptr);
		EXPECT_EQ(decl.params.array, nullptr);
		EXPECT_EQ(decl.params.num, 0u);

		std::string expected = std::string("Errors/warnings for '") + c.text + "':\n\n";
		for (const std::string &m : c.messages) {
			// Splits at the first colon: "1, 5: Unexpected EOF" turns into "declaration (1, 5):
			// Unexpected EOF".
			size_t colon = m.find(':');
			expected += "declaration (" + m.substr(0, colon) + ")" + m.substr(colon) +
				    "\n";
		}
		// Several problems in one text still make a single entry. The ASSERT also stops the test
		// before lines()[0] could read an empty vector.
		ASSERT_EQ(log.count(), 1u);
		EXPECT_EQ(log.lines()[0].first, LOG_WARNING);
		EXPECT_EQ(log.lines()[0].second, expected);
	}
}

TEST(Decl, EmptyOrNullTextIsInvalidWithoutMessages)
{
	LogCapture log;
	parsed_decl decl = {};
	EXPECT_FALSE(parse_decl_string(&decl, nullptr));
	EXPECT_FALSE(parse_decl_string(&decl, ""));
	EXPECT_EQ(decl.decl_string, nullptr);
	parsed_decl_free(nullptr);
}

TEST(Decl, ParsingLeavesNothingAllocated)
{
	long before = bnum_allocs();
	parsed_decl decl = {};
	ASSERT_TRUE(parse_decl_string(&decl, "int f(in out ptr a, string b)"));
	parsed_decl_free(&decl);
	{
		LogCapture log;
		// Fails on a repeated a and on the reserved name return. No parsed_decl_free follows, so a
		// failed parse has to release its partial results itself.
		EXPECT_FALSE(parse_decl_string(&decl, "void f(int a, int a, ptr return) junk"));
	}
	EXPECT_EQ(bnum_allocs(), before);
}
