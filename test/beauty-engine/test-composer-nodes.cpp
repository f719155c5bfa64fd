/* The composer node vocabulary: groups, ids, resource names, keys and enabled flags. */
#include "composer-nodes.h"

#include <gtest/gtest.h>

// Fills an empty registry, checks the total and twelve sample rows field by field, then fills it a
// second time to show that existing entries win over new ones. The sampled makeup rows start
// disabled while the beauty and reshape rows start enabled, and each sampled intensity starts at
// zero.
TEST(ComposerNodes, RegistryHoldsTheThreeGroups)
{
	ComposerNodeRegistry registry;
	composer_nodes_register(registry, "beauty_Android_live");
	// The map is keyed by id, so an id used twice would lower this total of 64.
	EXPECT_EQ(registry.size(), 3u + 22u + 39u);

	struct Row {
		uint32_t id, type;
		const char *resource, *key;
		bool enabled;
	} rows[] = {
	    {0x10001, 0x10000, "beauty_Android_live", "smooth", true},
	    {0x10003, 0x10000, "beauty_Android_live", "sharp", true},
	    {0x20001, 0x20000, "reshape_live", "Internal_Deform_Overall", true},
	    {0x20010, 0x20000, "reshape_live", "Internal_Deform_MovMouth", true},
	    {0x20011, 0x20000, "beauty_4Items", "BEF_BEAUTY_BRIGHTEN_EYE", true},
	    {0x20016, 0x20000, "wocan/ziran", "BEF_BEAUTY_EYE_PLUMP", true},
	    {0x60101, 0x60000, "lip/fuguhong", "Internal_Makeup_Lips", false},
	    {0x6010A, 0x60000, "lip/doushafen", "Internal_Makeup_Lips", false},
	    {0x60207, 0x60000, "blush/shaishang", "Internal_Makeup_Blusher", false},
	    {0x60501, 0x60000, "eyeshadow/dadizong", "Internal_Makeup_Eye", false},
	    {0x60604, 0x60000, "eyebrow/BK03", "Internal_Makeup_Brow", false},
	    {0x60704, 0x60000, "facial/xiurong04", "Internal_Makeup_Facial", false},
	};
	for (const Row &row : rows) {
		// Several rows share a key, so a failure is told apart by its resource.
		SCOPED_TRACE(row.resource);
		auto it = registry.find(row.id);
		// Must stop here on a missing id: the lines below dereference the iterator.
		ASSERT_NE(it, registry.end());
		EXPECT_EQ(it->second.id, row.id);
		EXPECT_EQ(it->second.type, row.type);
		EXPECT_EQ(it->second.resource, row.resource);
		EXPECT_EQ(it->second.key, row.key);
		EXPECT_EQ(it->second.enabled, row.enabled);
		EXPECT_EQ(it->second.intensity, 0.0f);
	}
	/* Category 4 does not exist. */
	EXPECT_EQ(registry.count(0x60401), 0u);

	/* A second fill replaces nothing. */
	registry[0x10001].key = "kept";
	// The different name would show up as a changed or added entry if the second fill overwrote
	// anything.
	composer_nodes_register(registry, "other");
	EXPECT_EQ(registry[0x10001].key, "kept");
	EXPECT_EQ(registry.size(), 64u);
}
