// Whole collections: the fixture saved again after loading is identical, also after a
// second core loads what the first saved; an old collection upgrades to the golden
// upgraded form; damaged collections load what they can and say what they skipped.
#include "saved-test.h"

#include "zub-missing-files.h"

#include <algorithm>

TEST_F(SavedFormTest, FixtureSavedAfterLoadingIsIdentical)
{
	const std::string json = fixture("collection.json");
	ASSERT_FALSE(json.empty());
	ASSERT_TRUE(collection.load(json.c_str()));
	const std::string saved = save_collection();
	EXPECT_EQ(saved, fixture_sources(json));

	restart();
	ASSERT_TRUE(collection.load(saved.c_str()));
	EXPECT_EQ(save_collection(), saved);
}

/* The upgraded golden form was checked by hand: monitored-by-default types saved before
 * 23.2.2 monitor only on all six mixes, the others keep their values; missing keys take
 * their defaults; item names are read without regard to case and unknown ones fall back;
 * negative crop sides are no crop.  "Note" names its type without the version the type
 * has now, so it stays a source of a missing type and is written back as it was. */
TEST_F(SavedFormTest, OldCollectionUpgradesToTheGoldenForm)
{
	ASSERT_TRUE(collection.load(fixture("old-collection.json").c_str()));
	const std::string saved = save_collection();
	EXPECT_EQ(saved, fixture_sources(fixture("old-collection-upgraded.json")));

	/* Saved now, nothing upgrades a second time. */
	restart();
	ASSERT_TRUE(collection.load(saved.c_str()));
	EXPECT_EQ(save_collection(), saved);
}

namespace
{

struct Damaged {
	const char *what;
	const char *json;
	bool parses;
	/* Public sources afterwards, sorted, and the items of scene "A" bottom first. */
	std::vector<std::string> sources;
	std::vector<std::string> items_of_a;
	/* Lines that must have been logged at warning or error level. */
	std::vector<std::string> logged;
};

std::vector<std::string> public_source_names()
{
	std::vector<std::string> names;
	zub_enum_all_sources(
	    [](void *param, zub_source_t *source) {
		    if (!source->context.private_)
			    static_cast<std::vector<std::string> *>(param)->push_back(
				zub_source_get_name(source));
		    return true;
	    },
	    &names);
	std::sort(names.begin(), names.end());
	return names;
}

} // namespace

TEST_F(SavedFormTest, DamagedCollectionsLoadWhatTheyCanAndSayWhatTheySkipped)
{
	const Damaged cases[] = {
	    {"unknown source id",
	     R"({"sources":[{"name":"X","id":"no_such_type","settings":{"a":1}}]})",
	     true,
	     {"X"},
	     {},
	     {"Source ID 'no_such_type' not found"}},
	    {"item naming a missing source",
	     R"({"sources":[{"name":"A","id":"scene","settings":{"items":[{"name":"Ghost","visible":true}]}}]})",
	     true,
	     {"A"},
	     {},
	     {"[scene_load_item] Source Ghost not found!"}},
	    {"scene inside itself",
	     R"({"sources":[{"name":"A","id":"scene","settings":{"items":[{"name":"A"}]}}]})",
	     true,
	     {"A"},
	     {},
	     {"[scene_load_item] Could not add source 'A' to scene 'A'!"}},
	    {"two scenes inside each other",
	     R"({"sources":[{"name":"A","id":"scene","settings":{"items":[{"name":"B"}]}},)"
	     R"({"name":"B","id":"scene","settings":{"items":[{"name":"A"}]}}]})",
	     true,
	     {"A", "B"},
	     {"B"},
	     {"[scene_load_item] Could not add source 'A' to scene 'B'!"}},
	    {"values of the wrong kinds",
	     R"({"sources":[{"name":"T","id":"test_tone","volume":"loud","mixers":"all",)"
	     R"("balance":[1],"settings":5,"filters":{"x":1},"hotkeys":[1],)"
	     R"("private_settings":"p","monitoring_type":"x","prev_ver":"new"},)"
	     R"({"name":"A","id":"scene","settings":{"items":[{"name":"T","pos":3,)"
	     R"("scale":"big","crop_left":"x","id":"one","show_transition":[],)"
	     R"("hide_transition":{"id":5,"duration":"long"}}],"id_counter":"x"}}]})",
	     true,
	     {"A", "T"},
	     {"T"},
	     {R"(Saved 'T': "volume" is not a number; ignored)",
	      R"(Saved 'T': "settings" is not an object; ignored)",
	      R"(Saved 'T': "filters" is not an array; ignored)",
	      R"(Saved 'A': "pos" is not an object; ignored)",
	      R"(Saved 'A': "id" is not a number; ignored)",
	      R"(Saved 'T': "duration" is not a number; ignored)"}},
	    {"array elements that are not objects",
	     R"({"sources":[1,"x",null,[2],{"name":"A","id":"scene","settings":{"items":)"
	     R"([1,"x",null,[],{"name":"B"}]}},{"name":"B","id":"test_block","filters":[7,null]}]})",
	     true,
	     {"A", "B"},
	     {"B"},
	     {}},
	    {"choices outside their values and sizes out of range",
	     R"({"sources":[{"name":"T","id":"test_tone","monitoring_type":5},)"
	     R"({"name":"A","id":"scene","settings":{"items":[{"name":"Z","bounds_type":99},)"
	     R"({"name":"Z","bounds_type":2,"bounds":{"x":1e300,"y":5.0},)"
	     R"("scale":{"x":1e30,"y":-1e30}}]}},)"
	     R"({"name":"Z","id":"test_block","settings":{"width":0,"height":0}}]})",
	     true,
	     {"A", "T", "Z"},
	     {"Z", "Z"},
	     {"Saved 'T': monitoring_type 5 refused", "Saved 'Z': bounds_type 99 refused"}},
	    {"sources that is no array",
	     R"({"sources":{"name":"X","id":"scene"}})",
	     true,
	     {},
	     {},
	     {}},
	    {"truncated text",
	     R"({"sources":[{"name":"A","id":"scene","settings":{"items":[{"na)",
	     false,
	     {},
	     {},
	     {}},
	};

	for (const Damaged &c : cases) {
		SCOPED_TRACE(c.what);
		restart();
		log.clear();
		EXPECT_EQ(collection.load(c.json), c.parses);
		EXPECT_EQ(public_source_names(), c.sources);
		EXPECT_EQ(item_names(scene_named("A")), c.items_of_a);
		for (const std::string &line : c.logged)
			EXPECT_TRUE(log.has(LOG_WARNING, line) || log.has(LOG_ERROR, line)) << line;
		/* Whatever was loaded saves again and loads in a fresh core. */
		const std::string saved = save_collection();
		restart();
		ASSERT_TRUE(collection.load(saved.c_str()));
		EXPECT_EQ(public_source_names(), c.sources);
	}
}
