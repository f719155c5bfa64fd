// The module as the core loads it: description, the seven transition types in their
// order with their names, and the defaults and forms of the types that have settings.
#include "scene-transitions-test.h"

#include "zub-module.h"

#include <cstring>
#include <iterator>
#include <map>

TEST_F(SceneTransitionsTest, RegistersTheSevenTransitionsInOrder)
{
	EXPECT_STREQ(zub_get_module_description(module), "ZUB core transitions");
	const struct {
		const char *id;
		const char *name;
	} expected[] = {
	    {"cut_transition", "Cut"},
	    {"fade_transition", "Fade"},
	    {"swipe_transition", "Swipe"},
	    {"slide_transition", "Slide"},
	    {"zub_stinger_transition", "Stinger"},
	    {"fade_to_color_transition", "Fade to Color"},
	    {"wipe_transition", "Luma Wipe"},
	};
	std::vector<std::string> ids;
	const char *id;
	// The index runs on until the core has no more types. The core is fresh for each test, so only
	// this module's types are expected here.
	for (size_t i = 0; zub_enum_transition_types(i, &id); i++)
		ids.push_back(id);
	// Stops the test on a wrong count, as the loop below indexes both lists with the same i.
	ASSERT_EQ(ids.size(), std::size(expected));
	for (size_t i = 0; i < std::size(expected); i++) {
		EXPECT_EQ(ids[i], expected[i].id);
		EXPECT_STREQ(zub_source_get_display_name(expected[i].id), expected[i].name);
		/* The core completes every transition's flags: composite, custom draw, video. */
		EXPECT_EQ(zub_get_source_output_flags(expected[i].id), 0x49u) << expected[i].id;
	}
}

TEST_F(SceneTransitionsTest, DefaultsOfTheTypesWithSettings)
{
	// The values are long long because 0xFF000000 is 4278190080, more than a signed 32-bit int
	// holds; it must come back positive, not as a negative number.
	struct {
		const char *id, *key;
		long long value;
	} ints[] = {
	    {"fade_to_color_transition", "color", 0xFF000000LL},
	    {"fade_to_color_transition", "switch_point", 50},
	    {"zub_stinger_transition", "tp_type", 0},
	    {"zub_stinger_transition", "audio_fade_style", 0},
	};
	for (const auto &c : ints) {
		// Defaults are asked for by type id, so no source has to be created; the returned data is
		// the caller's to release.
		zub_data_t *d = zub_get_source_defaults(c.id);
		EXPECT_EQ(zub_data_get_int(d, c.key), c.value) << c.id << " " << c.key;
		zub_data_release(d);
	}
	zub_data_t *d = zub_get_source_defaults("wipe_transition");
	EXPECT_STREQ(zub_data_get_string(d, "luma_image"), "linear-h.png");
	// 0.03 has no exact binary form; this comparison allows a few units in the last place.
	EXPECT_DOUBLE_EQ(zub_data_get_double(d, "luma_softness"), 0.03);
	zub_data_release(d);
	d = zub_get_source_defaults("zub_stinger_transition");
	// Checked apart from the table above, which reads its values as integers.
	EXPECT_TRUE(zub_data_get_bool(d, "hw_decode"));
	zub_data_release(d);
}

/* The luma wipe's picture list is the module's wipe list, labelled by its texts. */
TEST_F(SceneTransitionsTest, LumaWipeListsTheModulesWipes)
{
	// Unlike the defaults, the list is read from the properties of a live source.
	zub_source_t *tr = transition("wipe_transition");
	zub_properties_t *props = zub_source_properties(tr);
	zub_property_t *list = zub_properties_get(props, "luma_image");
	ASSERT_NE(list, nullptr);
	// Keyed by label, so the comparison pairs each text with its file and does not depend on the
	// order in which the list shows them. A new wipe in the module needs its pair in `expected`
	// too.
	std::map<std::string, std::string> entries;
	for (size_t i = 0; i < zub_property_list_item_count(list); i++)
		entries[zub_property_list_item_name(list, i)] =
		    zub_property_list_item_string(list, i);
	const std::map<std::string, std::string> expected = {
	    {"Linear Horizontal", "linear-h.png"},
	    {"Linear Vertical", "linear-v.png"},
	    {"Radial", "radial.png"},
	    {"Diamond", "diamond.png"},
	    {"Barn Door Horizontal", "barndoor-h.png"},
	};
	EXPECT_EQ(entries, expected);
	// The properties are destroyed while the source they were asked from is still held.
	zub_properties_destroy(props);
	zub_source_release(tr);
}
