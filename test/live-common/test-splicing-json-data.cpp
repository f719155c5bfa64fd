/* The companion's command builder: the printed texts of the seven commands, replacing a
 * member, and the builder before and after parsing. */
#include "splicing-json-data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Print hands over a malloc'd text that the caller frees. A null result becomes "(null)", so a
// failed print shows up as a mismatch, and free accepts null.
std::string print(const splicing_json_data &builder)
{
	char *text = builder.Print();
	std::string out = text ? text : "(null)";
	free(text);
	return out;
}

TEST(SplicingJsonDataTest, CommandsPrintAsTheCompanionReadsThem)
{
	struct Case {
		const char *type;
		// A list of pairs and not a map, because the members are printed in the order they were
		// set and the expected text depends on it.
		std::vector<std::pair<const char *, int>> numbers;
		const char *golden;
	};
	const std::vector<Case> cases = {
	    {"plug_add_packets",
	     {{"teams", 2}, {"packets", 10}},
	     "{\"Message.Control.data\":{\"teams\":2,\"packets\":10},\"type\":\"plug_add_"
	     "packets\"}"},
	    {"plug_sub_packets",
	     {{"teams", 1}, {"packets", -3}},
	     "{\"Message.Control.data\":{\"teams\":1,\"packets\":-3},\"type\":\"plug_sub_"
	     "packets\"}"},
	    {"plug_note_color",
	     {{"plug_note_color", 16711680}},
	     "{\"Message.Control.data\":{\"plug_note_color\":16711680},\"type\":\"plug_note_"
	     "color\"}"},
	    {"plug_timer_start",
	     {{"max_time", 300}},
	     "{\"Message.Control.data\":{\"max_time\":300},\"type\":\"plug_timer_start\"}"},
	    {"plug_clear", {}, "{\"Message.Control.data\":{},\"type\":\"plug_clear\"}"},
	    {"plug_stop", {}, "{\"Message.Control.data\":{},\"type\":\"plug_stop\"}"},
	    {"plug_timer_stop", {}, "{\"Message.Control.data\":{},\"type\":\"plug_timer_stop\"}"},
	};
	for (const Case &c : cases) {
		splicing_json_data builder;
		// Parse creates the tree with its "Message.Control.data" object, which is why that member
		// is printed first even though "type" is set before any number.
		ASSERT_TRUE(builder.Parse());
		builder.SetString("type", c.type);
		for (const auto &n : c.numbers)
			builder.SetControlNumber(n.first, n.second);
		EXPECT_EQ(print(builder), c.golden);
	}
}

TEST(SplicingJsonDataTest, SettingAgainReplacesAndMovesTheMemberToTheEnd)
{
	splicing_json_data builder;
	ASSERT_TRUE(builder.Parse());
	builder.SetString("type", "plug_add_packets");
	builder.SetControlNumber("teams", 1);
	builder.SetControlNumber("packets", 5);
	// Setting "teams" again removes the old member and appends the new one: teams 1, packets 5,
	// teams 3 prints as packets 5, teams 3.
	builder.SetControlNumber("teams", 3);
	EXPECT_EQ(
	    print(builder),
	    "{\"Message.Control.data\":{\"packets\":5,\"teams\":3},\"type\":\"plug_add_packets\"}");
	// Names are matched without regard to case, so "PACKETS" replaces "packets" and "Type"
	// replaces "type", each keeping its new spelling.
	builder.SetControlNumber("PACKETS", 7);
	builder.SetString("Type", "plug_sub_packets");
	EXPECT_EQ(
	    print(builder),
	    "{\"Message.Control.data\":{\"teams\":3,\"PACKETS\":7},\"Type\":\"plug_sub_packets\"}");
}

TEST(SplicingJsonDataTest, NothingBeforeParseAndASecondParseKeepsTheTree)
{
	splicing_json_data builder;
	// Without a tree both setters do nothing. The values are not kept for later either: after
	// Parse the print shows only the empty control object.
	builder.SetString("type", "plug_stop");
	builder.SetControlNumber("teams", 1);
	EXPECT_EQ(builder.Print(), nullptr);

	ASSERT_TRUE(builder.Parse());
	EXPECT_EQ(print(builder), "{\"Message.Control.data\":{}}");
	builder.SetString("type", "plug_timer_start");
	builder.SetControlNumber("max_time", 60);
	// Succeeds again without starting over, so the type and number set before it are still
	// printed.
	ASSERT_TRUE(builder.Parse());
	EXPECT_EQ(print(builder),
		  "{\"Message.Control.data\":{\"max_time\":60},\"type\":\"plug_timer_start\"}");
}

} // namespace
