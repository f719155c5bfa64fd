/* The module as the core loads it: its description, texts and the three types with
 * their versions, flags and icons, registered in order. */
#include "picture-test.h"

#include "zub-module.h"
#include "zub-source-object.h"

#include <cstring>
#include <iterator>

namespace
{

using PictureModule = PictureTest;

// Asks the core what it knows once the fixture has loaded the module: the registered types, the
// slideshow's defaults and the texts. The tests only query and create no source. The first finds
// where the module's types begin in the core's list and compares the rest entry by entry, so a
// type that is added, lost or moved fails it.
TEST_F(PictureModule, RegistersImageColourVersionsAndSlideshowInOrder)
{
	EXPECT_STREQ(zub_get_module_description(module), "Image/color/slideshow sources");

	const struct {
		const char *id;
		uint32_t flags;
		uint32_t icon;
		const char *name;
	} expected[] = {
	    {"image_source", 0x8001, 1, "Image"},
	    {"color_source", 0x409, 2, "Color Source"},
	    {"color_source_v2", 0x409, 2, "Color Source"},
	    {"color_source_v3", 0x8009, 2, "Color Source"},
	    {"slideshow", 0x2049, 3, "Image Slide Show"},
	};
	/* The core registers its own types first. */
	size_t first = 0;
	// Without an image_source the search ends at the list's end. The count below is then 0 and the
	// assertion stops the test before the array is read past its end.
	while (first < zub->source_types.num &&
	       strcmp(zub->source_types.array[first].id, "image_source") != 0)
		first++;
	ASSERT_EQ(zub->source_types.num - first, std::size(expected));
	for (size_t i = 0; i < std::size(expected); i++) {
		SCOPED_TRACE(expected[i].id);
		EXPECT_STREQ(zub->source_types.array[first + i].id, expected[i].id);
		EXPECT_EQ(zub_get_source_output_flags(expected[i].id), expected[i].flags);
		EXPECT_EQ(zub_source_get_icon_type(expected[i].id), expected[i].icon);
		EXPECT_STREQ(zub_source_get_display_name(expected[i].id), expected[i].name);
	}
}

TEST_F(PictureModule, SlideshowDefaults)
{
	zub_data_t *defaults = zub_get_source_defaults("slideshow");
	ASSERT_NE(defaults, nullptr);
	// The size default is stored as the word shown to the user, the same text that
	// SlideShow.CustomSize.Auto gives in the next test.
	const struct {
		const char *key;
		const char *text;
	} texts[] = {{"playback_behavior", "always_play"},
		     {"slide_mode", "mode_auto"},
		     {"transition", "fade"},
		     {"use_custom_size", "Automatic"}};
	for (const auto &t : texts)
		EXPECT_STREQ(zub_data_get_string(defaults, t.key), t.text) << t.key;
	EXPECT_EQ(zub_data_get_int(defaults, "slide_time"), 8000);
	EXPECT_EQ(zub_data_get_int(defaults, "transition_speed"), 700);
	EXPECT_TRUE(zub_data_get_bool(defaults, "loop"));
	EXPECT_FALSE(zub_data_get_bool(defaults, "hide"));
	EXPECT_FALSE(zub_data_get_bool(defaults, "randomize"));
	zub_data_release(defaults);
}

TEST_F(PictureModule, TextsFallBackToTheirKeys)
{
	// Only the last row falls back to its key. The first two texts differ from their keys, so
	// missing texts cannot pass by way of the fallback.
	const struct {
		const char *key;
		const char *text;
	} texts[] = {{"SlideShow.CustomSize.Auto", "Automatic"},
		     {"SlideShow.NextSlide", "Next Slide"},
		     {"NoSuchKey", "NoSuchKey"}};
	for (const auto &t : texts)
		EXPECT_STREQ(zub_module_get_locale_text(module, t.key), t.text) << t.key;
}

} // namespace
