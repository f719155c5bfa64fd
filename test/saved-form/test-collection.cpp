// Whole collections: the fixture saved again after loading is identical, also after a
// second core loads what the first saved; an old collection upgrades to the golden
// upgraded form; damaged collections load what they can and say what they skipped.
#include "saved-test.h"

#include "zub-missing-files.h"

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
