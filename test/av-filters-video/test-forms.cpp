/* The video filters' forms: lists and their values, and what the modified callbacks show,
 * hide and relabel. */
#include "filter-test.h"

namespace
{

// Each test fetches a filter type's property form by id, without creating a filter, and checks
// what a user would see in it. A form may first have one property's modified callback run on it
// with settings parsed from JSON; after that the tests read visibility, labels or list entries
// from it. The test that asked for a form owns it and destroys it after its checks. Video is
// started first at 1920x1080, since the expected resolution list depends on the canvas size.
class FormTest : public FilterTest
{
      public:
	/* The form of type id after setting json and running the callback of `changed`. */
	zub_properties_t *form(const char *id, const std::string &json, const char *changed)
	{
		zub_properties_t *props = zub_get_source_properties(id);
		// EXPECT and not ASSERT, because ASSERT needs a void function; a null form is therefore
		// guarded again below and returned to the caller.
		EXPECT_NE(props, nullptr) << id;
		// With a null changed the form stays as it was built and json is not even parsed.
		if (props && changed) {
			Settings settings(json);
			zub_property_modified(zub_properties_get(props, changed), settings);
		}
		return props;
	}

	static std::vector<std::string> values(zub_properties_t *props, const char *name)
	{
		std::vector<std::string> out;
		zub_property_t *p = zub_properties_get(props, name);
		// An unknown property name gives an empty vector here, which then fails the caller's
		// comparison.
		for (size_t i = 0; p && i < zub_property_list_item_count(p); i++)
			out.push_back(zub_property_list_item_string(p, i));
		return out;
	}

	static bool visible(zub_properties_t *props, const char *name)
	{
		return zub_property_visible(zub_properties_get(props, name));
	}
};

TEST_F(FormTest, ModifiedCallbacksShowHideAndRelabel)
{
	ASSERT_TRUE(start_video(1920, 1080));
	const struct {
		const char *id;
		// The "Lanczos" row must show undistort although the list value is "lanczos", so the
		// callback has to ignore case. The scroll row runs limit_cx's callback alone, yet checks
		// cy as well as cx.
		const char *settings;
		const char *changed;
		// A null in shown or hidden means that side is not checked.
		const char *shown;
		const char *hidden;
	} cases[] = {
	    {"crop_filter", "{\"relative\": true}", "relative", "right", "cx"},
	    {"crop_filter", "{\"relative\": false}", "relative", "cy", "bottom"},
	    {"scale_filter", "{\"sampling\": \"Lanczos\"}", "sampling", "undistort", nullptr},
	    {"scale_filter", "{\"sampling\": \"AREA\"}", "sampling", nullptr, "undistort"},
	    {"scale_filter", "{\"sampling\": \"point\"}", "sampling", nullptr, "undistort"},
	    {"scroll_filter", "{\"limit_cx\": true, \"limit_cy\": false}", "limit_cx", "cx", "cy"},
	    {"chroma_key_filter_v2", "{\"key_color_type\": \"custom\"}", "key_color_type",
	     "key_color", nullptr},
	    {"color_key_filter", "{\"key_color_type\": \"red\"}", "key_color_type", nullptr,
	     "key_color"},
	};
	for (const auto &c : cases) {
		// A fresh form per row keeps one callback's hiding from leaking into the next row.
		zub_properties_t *props = form(c.id, c.settings, c.changed);
		if (c.shown)
			EXPECT_TRUE(visible(props, c.shown)) << c.id << " " << c.settings;
		if (c.hidden)
			EXPECT_FALSE(visible(props, c.hidden)) << c.id << " " << c.settings;
		zub_properties_destroy(props);
	}

	// With relative off, left and top are a position and no longer amounts cut away, so the labels
	// must read X and Y.
	zub_properties_t *crop = form("crop_filter", "{\"relative\": false}", "relative");
	EXPECT_STREQ(zub_property_description(zub_properties_get(crop, "left")), "X");
	EXPECT_STREQ(zub_property_description(zub_properties_get(crop, "top")), "Y");
	zub_properties_destroy(crop);
}

TEST_F(FormTest, ListValues)
{
	// The plain sizes expected below are this canvas scaled down with fractions dropped: 1920 /
	// 2.75 = 698.2 and 1080 / 2.75 = 392.7 give 698x392. Another canvas size here would need
	// another list.
	ASSERT_TRUE(start_video(1920, 1080));
	const struct {
		const char *id;
		const char *list;
		std::vector<std::string> values;
	} cases[] = {
	    {"scale_filter",
	     "resolution",
	     {"None", "Base (Canvas) Resolution", "16:9", "16:10", "4:3", "1:1", "1920x1080",
	      "1536x864", "1440x810", "1280x720", "1151x647", "1097x617", "960x540", "853x480",
	      "768x432", "698x392", "640x360"}},
	    {"scale_filter", "sampling", {"point", "bilinear", "bicubic", "lanczos", "area"}},
	    {"chroma_key_filter", "key_color_type", {"green", "blue", "magenta", "custom"}},
	    {"color_key_filter_v2",
	     "key_color_type",
	     {"green", "blue", "red", "magenta", "custom"}},
	    {"mask_filter_v2",
	     "type",
	     {"mask_color_filter.effect", "mask_alpha_filter.effect", "blend_mul_filter.effect",
	      "blend_add_filter.effect", "blend_sub_filter.effect"}},
	};
	for (const auto &c : cases) {
		zub_properties_t *props = form(c.id, "{}", nullptr);
		// Compares whole vectors, so order, count and spelling all matter; the chroma key's list,
		// for instance, has no red while the colour key's has.
		EXPECT_EQ(values(props, c.list), c.values) << c.id << " " << c.list;
		zub_properties_destroy(props);
	}
}

} // namespace
