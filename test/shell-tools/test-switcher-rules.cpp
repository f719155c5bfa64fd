/* Which scene the rules choose for a window title. */
#include "tools-fixture.h"

namespace
{

// Checks which scene name target_for gives for a window title, with the rules put straight into
// the switcher rather than loaded from settings. The first test runs a table in which each row
// replaces the whole rule list, and the second uses the fallback scene before and after it is
// deleted. Both hold the switcher's mutex while they change its state and ask for a target.
struct RuleCase {
	const char *what;
	std::vector<std::pair<const char *, const char *>> rules; /* scene, window text */
	const char *title;
	const char *expected; /* scene name, or "" for none */
};

} // namespace

TEST_F(ToolsTest, RulesChooseTheirSceneExactMatchesFirstAndWholeTitles)
{
	scene("S1");
	scene("S2");
	const RuleCase cases[] = {
	    {"exact pass runs before expressions",
	     {{"S1", ".*pad"}, {"S2", "Notepad"}},
	     "Notepad",
	     "S2"},
	    {"the whole title must match", {{"S1", "Note"}}, "Notepad", ""},
	    {"a pattern covering the title", {{"S1", "Note"}, {"S2", "Note.*"}}, "Notepad", "S2"},
	    {"own window: empty title, only .* matches",
	     {{"S1", "Note.*"}, {"S2", ".*"}},
	     "",
	     "S2"},
	    {"first expression in rule order wins",
	     {{"S2", "N.*"}, {"S1", "Note.*"}},
	     "Notepad",
	     "S2"},
	    {"rule with a gone scene is dropped",
	     {{"Gone", "Notepad"}, {"S1", "Note.*"}},
	     "Notepad",
	     "S1"},
	};
	for (const RuleCase &c : cases) {
		SCOPED_TRACE(c.what);
		std::lock_guard<std::mutex> lock(switcher->mutex);
		switcher->rules.clear();
		for (auto &r : c.rules) {
			SwitchRule rule;
			// make_rule has to accept the scene "Gone" too, though by_name finds no such scene:
			// that row expects the rule to be passed over later, when the target is chosen.
			ASSERT_TRUE(
			    SwitcherState::make_rule(rule, WeakSource::by_name(r.first), r.second));
			switcher->rules.push_back(rule);
		}
		EXPECT_EQ(switcher->target_for(c.title).name(), c.expected);
	}
}

TEST_F(ToolsTest, NonMatchingSceneIsTheFallbackAndADeletedOneClearsTheFlag)
{
	scene("S1");
	zub_source_t *other = scene("Other");
	std::lock_guard<std::mutex> lock(switcher->mutex);
	SwitchRule rule;
	SwitcherState::make_rule(rule, WeakSource::by_name("S1"), "Notepad");
	switcher->rules.push_back(rule);
	switcher->switch_if_not_matching = true;
	switcher->non_matching_scene = WeakSource(other);
	EXPECT_EQ(switcher->target_for("Calculator").name(), "Other");

	// The mutex is still held here, so nothing that deleting a scene runs on this thread may lock
	// it.
	delete_scene(other);
	EXPECT_TRUE(switcher->target_for("Calculator").empty());
	EXPECT_FALSE(switcher->switch_if_not_matching);
	EXPECT_TRUE(switcher->non_matching_scene.empty());
	EXPECT_EQ(switcher->rules.size(), 1u);
}
