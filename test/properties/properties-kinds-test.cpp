// Property kinds and their data, the unique-name and group rules, list items and
// frame-rate options.
#include "properties-test-util.h"

#include <gmock/gmock.h>
#include <functional>

using ::testing::ElementsAre;

namespace
{

// One property kind: a function that adds it to a given list, and the type code that the new
// property must report.
struct KindCase {
	const char *label;
	std::function<zub_property_t *(zub_properties_t *)> add;
	enum zub_property_type type;
};

// The names are turned into std::string, so each item must have a name that is not null.
std::vector<std::string> ListNames(zub_property_t *list)
{
	std::vector<std::string> names;
	for (size_t i = 0; i < zub_property_list_item_count(list); i++)
		names.push_back(zub_property_list_item_name(list, i));
	return names;
}

// Meant for integer lists, since the integer getter answers 0 for items of another format.
std::vector<long long> ListInts(zub_property_t *list)
{
	std::vector<long long> values;
	for (size_t i = 0; i < zub_property_list_item_count(list); i++)
		values.push_back(zub_property_list_item_int(list, i));
	return values;
}

} // namespace

TEST_F(PropertiesTest, EveryKindStartsVisibleEnabledWithItsTypeAndCopiedTexts)
{
	const std::vector<KindCase> cases = {
	    {"bool", [](zub_properties_t *l) { return zub_properties_add_bool(l, "p", "D"); },
	     ZUB_PROPERTY_BOOL},
	    {"int",
	     [](zub_properties_t *l) { return zub_properties_add_int(l, "p", "D", 0, 9, 1); },
	     ZUB_PROPERTY_INT},
	    {"float",
	     [](zub_properties_t *l) { return zub_properties_add_float(l, "p", "D", 0, 1, .1); },
	     ZUB_PROPERTY_FLOAT},
	    {"text",
	     [](zub_properties_t *l) {
		     return zub_properties_add_text(l, "p", "D", ZUB_TEXT_DEFAULT);
	     },
	     ZUB_PROPERTY_TEXT},
	    {"path",
	     [](zub_properties_t *l) {
		     return zub_properties_add_path(l, "p", "D", ZUB_PATH_FILE, "*", "/tmp");
	     },
	     ZUB_PROPERTY_PATH},
	    {"list",
	     [](zub_properties_t *l) {
		     return zub_properties_add_list(l, "p", "D", ZUB_COMBO_TYPE_LIST,
						    ZUB_COMBO_FORMAT_INT);
	     },
	     ZUB_PROPERTY_LIST},
	    {"color", [](zub_properties_t *l) { return zub_properties_add_color(l, "p", "D"); },
	     ZUB_PROPERTY_COLOR},
	    {"button",
	     [](zub_properties_t *l) { return zub_properties_add_button(l, "p", "D", nullptr); },
	     ZUB_PROPERTY_BUTTON},
	    {"font", [](zub_properties_t *l) { return zub_properties_add_font(l, "p", "D"); },
	     ZUB_PROPERTY_FONT},
	    {"editable list",
	     [](zub_properties_t *l) {
		     return zub_properties_add_editable_list(
			 l, "p", "D", ZUB_EDITABLE_LIST_TYPE_FILES, "*.png", "/tmp");
	     },
	     ZUB_PROPERTY_EDITABLE_LIST},
	    {"frame rate",
	     [](zub_properties_t *l) { return zub_properties_add_frame_rate(l, "p", "D"); },
	     ZUB_PROPERTY_FRAME_RATE},
	    {"group",
	     [](zub_properties_t *l) {
		     // A group needs a content list; the new one passes to the group and is freed along
		     // with the outer list.
		     return zub_properties_add_group(l, "p", "D", ZUB_GROUP_NORMAL,
						     zub_properties_create());
	     },
	     ZUB_PROPERTY_GROUP},
	    {"color alpha",
	     [](zub_properties_t *l) { return zub_properties_add_color_alpha(l, "p", "D"); },
	     ZUB_PROPERTY_COLOR_ALPHA},
	};
	for (const KindCase &c : cases) {
		SCOPED_TRACE(c.label);
		// Every case uses the name "p", so each needs its own list or the second one would be
		// refused as a duplicate.
		zub_properties_t *props = zub_properties_create();
		zub_property_t *p = c.add(props);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(zub_property_get_type(p), c.type);
		EXPECT_STREQ(zub_property_name(p), "p");
		EXPECT_STREQ(zub_property_description(p), "D");
		// A missing long description reads as null, not as an empty string.
		EXPECT_EQ(zub_property_long_description(p), nullptr);
		EXPECT_TRUE(zub_property_visible(p));
		EXPECT_TRUE(zub_property_enabled(p));
		zub_properties_destroy(props);
	}
}

TEST_F(PropertiesTest, CommonSettersCopyAndClearTexts)
{
	zub_properties_t *props = zub_properties_create();
	// A writable array, so that changing it after a call shows whether the property kept its own
	// copy or only the pointer.
	char text[] = "Label";
	zub_property_t *p = zub_properties_add_bool(props, "p", text);
	text[0] = 'X';
	EXPECT_STREQ(zub_property_description(p), "Label");

	zub_property_set_long_description(p, text);
	text[0] = 'Y';
	// The text was "Xabel" when it was set; the later 'Y' must not show through.
	EXPECT_STREQ(zub_property_long_description(p), "Xabel");
	zub_property_set_description(p, "");
	// Setting an empty string clears the text just as null does, so the getter gives null in both
	// cases.
	EXPECT_EQ(zub_property_description(p), nullptr);
	zub_property_set_long_description(p, nullptr);
	EXPECT_EQ(zub_property_long_description(p), nullptr);

	zub_property_set_visible(p, false);
	zub_property_set_enabled(p, false);
	EXPECT_FALSE(zub_property_visible(p));
	EXPECT_FALSE(zub_property_enabled(p));
	zub_properties_destroy(props);
}

TEST_F(PropertiesTest, NumbersKeepLimitsTypeAndSuffix)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *i = zub_properties_add_int(props, "i", "I", -5, 5, 2);
	zub_property_t *is = zub_properties_add_int_slider(props, "is", "IS", 0, 100, 1);
	zub_property_t *f = zub_properties_add_float(props, "f", "F", -1.5, 1.5, 0.25);
	zub_property_t *fs = zub_properties_add_float_slider(props, "fs", "FS", 0, 1, 0.1);

	EXPECT_EQ(zub_property_int_min(i), -5);
	EXPECT_EQ(zub_property_int_max(i), 5);
	EXPECT_EQ(zub_property_int_step(i), 2);
	// The add function alone decides between scroller and slider; the limits are stored alike for
	// both.
	EXPECT_EQ(zub_property_int_type(i), ZUB_NUMBER_SCROLLER);
	EXPECT_EQ(zub_property_int_type(is), ZUB_NUMBER_SLIDER);
	EXPECT_DOUBLE_EQ(zub_property_float_min(f), -1.5);
	EXPECT_DOUBLE_EQ(zub_property_float_max(f), 1.5);
	EXPECT_DOUBLE_EQ(zub_property_float_step(f), 0.25);
	EXPECT_EQ(zub_property_float_type(f), ZUB_NUMBER_SCROLLER);
	EXPECT_EQ(zub_property_float_type(fs), ZUB_NUMBER_SLIDER);

	// Replaces the minimum, maximum and step together. The sums below, 1 + 2 + 3 = 6 and 4 + 5 + 6
	// = 15, would be off if just one old number survived.
	zub_property_int_set_limits(i, 1, 2, 3);
	zub_property_float_set_limits(f, 4, 5, 6);
	EXPECT_EQ(zub_property_int_min(i) + zub_property_int_max(i) + zub_property_int_step(i), 6);
	EXPECT_DOUBLE_EQ(zub_property_float_min(f) + zub_property_float_max(f) +
			     zub_property_float_step(f),
			 15.0);

	EXPECT_EQ(zub_property_int_suffix(i), nullptr);
	zub_property_int_set_suffix(i, " px");
	// The second suffix replaces the first.
	zub_property_int_set_suffix(i, " ms");
	zub_property_float_set_suffix(f, " dB");
	EXPECT_STREQ(zub_property_int_suffix(i), " ms");
	EXPECT_STREQ(zub_property_float_suffix(f), " dB");
	zub_property_float_set_suffix(f, nullptr);
	EXPECT_EQ(zub_property_float_suffix(f), nullptr);
	zub_properties_destroy(props);
}

TEST_F(PropertiesTest, TextPathEditableListAndButtonData)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *t = zub_properties_add_text(props, "t", "T", ZUB_TEXT_MULTILINE);
	EXPECT_EQ(zub_property_text_type(t), ZUB_TEXT_MULTILINE);
	// Both spellings of this getter exist and must give the same answer, so callers of either one
	// keep working.
	EXPECT_EQ(zub_proprety_text_type(t), ZUB_TEXT_MULTILINE);
	EXPECT_FALSE(zub_property_text_monospace(t));
	zub_property_text_set_monospace(t, true);
	EXPECT_TRUE(zub_property_text_monospace(t));

	zub_property_t *e = zub_properties_add_editable_list(
	    props, "e", "E", ZUB_EDITABLE_LIST_TYPE_FILES_AND_URLS, "Media (*.mp4)", "/media");
	EXPECT_EQ(zub_property_editable_list_type(e), ZUB_EDITABLE_LIST_TYPE_FILES_AND_URLS);
	EXPECT_STREQ(zub_property_editable_list_filter(e), "Media (*.mp4)");
	EXPECT_STREQ(zub_property_editable_list_default_path(e), "/media");

	zub_property_t *b = zub_properties_add_button(props, "b", "B", nullptr);
	EXPECT_EQ(zub_property_button_type(b), ZUB_BUTTON_DEFAULT);
	// A button without an address gives null, whereas a property of another type, or no property,
	// gives an empty string, as checked below. Callers have to allow for both.
	EXPECT_EQ(zub_property_button_url(b), nullptr);
	zub_property_button_set_type(b, ZUB_BUTTON_URL);
	std::string url = "https://example.invalid/help";
	zub_property_button_set_url(b, url.c_str());
	url.assign(url.size(), 'x'); /* the caller's text may change or go away */
	EXPECT_EQ(zub_property_button_type(b), ZUB_BUTTON_URL);
	EXPECT_STREQ(zub_property_button_url(b), "https://example.invalid/help");
	EXPECT_STREQ(zub_property_button_url(t), "");
	EXPECT_STREQ(zub_property_button_url(nullptr), "");
	zub_properties_destroy(props);
}

TEST_F(PropertiesTest, PathFilterIsKeptOnlyForOpenFile)
{
	struct {
		enum zub_path_type type;
		// The filter expected back. EXPECT_STREQ accepts null, so the kinds that drop the filter
		// can be checked by the same line.
		const char *filter;
	} cases[] = {
	    {ZUB_PATH_FILE, "Images (*.png)"},
	    {ZUB_PATH_FILE_SAVE, nullptr},
	    {ZUB_PATH_DIRECTORY, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.type);
		zub_properties_t *props = zub_properties_create();
		// Every kind is given the same filter, so a null result shows that the function dropped
		// it. The default path is kept for all three.
		zub_property_t *p =
		    zub_properties_add_path(props, "p", "P", c.type, "Images (*.png)", "/pics");
		EXPECT_EQ(zub_property_path_type(p), c.type);
		EXPECT_STREQ(zub_property_path_filter(p), c.filter);
		EXPECT_STREQ(zub_property_path_default_path(p), "/pics");
		zub_properties_destroy(props);
	}
}

TEST_F(PropertiesTest, AccessorsOfAnotherTypeAreNeutralAndChangeNothing)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *b = zub_properties_add_bool(props, "b", "B");
	// Three different limits, so that any write into the wrong data would be visible in at least
	// one of them.
	zub_property_t *f = zub_properties_add_float(props, "f", "F", 1, 2, 3);

	// The neutral answer here is a real path type, so this getter alone cannot tell a wrong
	// property from a directory path; check the property's type first.
	EXPECT_EQ(zub_property_path_type(b), ZUB_PATH_DIRECTORY);
	EXPECT_EQ(zub_property_path_type(nullptr), ZUB_PATH_DIRECTORY);
	EXPECT_EQ(zub_property_int_max(f), 0);
	EXPECT_EQ(zub_property_int_suffix(f), nullptr);
	EXPECT_EQ(zub_property_text_type(f), ZUB_TEXT_DEFAULT);
	EXPECT_EQ(zub_property_list_type(b), ZUB_COMBO_TYPE_INVALID);
	EXPECT_EQ(zub_property_list_format(b), ZUB_COMBO_FORMAT_INVALID);
	EXPECT_EQ(zub_property_list_item_count(b), 0u);
	EXPECT_EQ(zub_property_group_content(b), nullptr);
	EXPECT_EQ(zub_property_group_type(b), ZUB_GROUP_INVALID);
	EXPECT_EQ(zub_property_editable_list_filter(b), nullptr);
	EXPECT_EQ(zub_property_frame_rate_options_count(b), 0u);

	/* Setters of another type must not write into the float's data. */
	zub_property_int_set_limits(f, 7, 8, 9);
	// These calls look at the property's type before touching its data. Otherwise a suffix, a flag
	// or an array operation would be applied to memory laid out for a float.
	zub_property_int_set_suffix(f, "x");
	zub_property_text_set_monospace(f, true);
	zub_property_button_set_url(f, "x");
	zub_property_list_clear(f);
	zub_property_frame_rate_clear(f);
	EXPECT_DOUBLE_EQ(zub_property_float_min(f), 1);
	EXPECT_DOUBLE_EQ(zub_property_float_max(f), 2);
	EXPECT_DOUBLE_EQ(zub_property_float_step(f), 3);
	EXPECT_EQ(zub_property_float_suffix(f), nullptr);
	zub_properties_destroy(props);
}

TEST_F(PropertiesTest, NamesAreUniqueAcrossTheWholeTree)
{
	LogRecorder rec;
	zub_properties_t *top = zub_properties_create();
	zub_properties_t *content = zub_properties_create();
	// The group is attached while still empty, so the later additions must search the joined tree
	// and not just the list they are called on.
	ASSERT_NE(zub_properties_add_group(top, "g", "G", ZUB_GROUP_NORMAL, content), nullptr);

	/* Top first, then the same name inside the group; and the reverse order. */
	ASSERT_NE(zub_properties_add_int(top, "width", "W", 0, 10, 1), nullptr);
	// Added to the inner list, this must still find the name in the list above it.
	EXPECT_EQ(zub_properties_add_int(content, "width", "W", 0, 10, 1), nullptr);
	ASSERT_NE(zub_properties_add_bool(content, "height", "H"), nullptr);
	EXPECT_EQ(zub_properties_add_bool(top, "height", "H"), nullptr);
	// A group's own name is taken as well, both beside the group and inside it.
	EXPECT_EQ(zub_properties_add_bool(top, "g", "G"), nullptr);
	EXPECT_EQ(zub_properties_add_bool(content, "g", "G"), nullptr);
	EXPECT_EQ(rec.count_containing("Property 'width' exists", LOG_WARNING), 1u);
	EXPECT_EQ(rec.count_containing("Property 'height' exists", LOG_WARNING), 1u);
	// One warning for each of the two refused additions of "g".
	EXPECT_EQ(rec.count_containing("Property 'g' exists", LOG_WARNING), 2u);

	EXPECT_NE(zub_properties_add_bool(content, "Width", "W"), nullptr) << "case matters";
	// A property without a name is refused too.
	EXPECT_EQ(zub_properties_add_bool(top, nullptr, "N"), nullptr);
	// Lists direct members in the order they were added; refused additions have left no trace in
	// either list.
	EXPECT_THAT(PropertyNames(top), ElementsAre("g", "width"));
	EXPECT_THAT(PropertyNames(content), ElementsAre("height", "Width"));
	zub_properties_destroy(top);
}

TEST_F(PropertiesTest, GroupTakesOwnershipOnlyWhenAllowed)
{
	LogRecorder rec;
	zub_properties_t *top = zub_properties_create();
	zub_properties_add_bool(top, "width", "W");

	/* Refusals leave the content list with the caller. */
	zub_properties_t *own_tree = zub_properties_create();
	// Three reasons to refuse: no content, the list given as its own content, and a group name
	// that is already taken.
	EXPECT_EQ(zub_properties_add_group(top, "g", "G", ZUB_GROUP_NORMAL, nullptr), nullptr);
	EXPECT_EQ(zub_properties_add_group(top, "g", "G", ZUB_GROUP_NORMAL, top), nullptr);
	EXPECT_EQ(zub_properties_add_group(top, "width", "G", ZUB_GROUP_NORMAL, own_tree), nullptr);

	zub_properties_t *clashing = zub_properties_create();
	zub_properties_add_bool(clashing, "width", "W");
	// "ok" does not clash, but a single clashing name is enough to refuse the whole group; nothing
	// is merged in part.
	zub_properties_add_bool(clashing, "ok", "O");
	// Forgets the warnings so far, since the refused group named "width" would otherwise blur the
	// count.
	rec.lines.clear();
	EXPECT_EQ(zub_properties_add_group(top, "g", "G", ZUB_GROUP_NORMAL, clashing), nullptr);
	EXPECT_EQ(rec.count_containing("Property 'width' exists", LOG_WARNING), 1u);
	// A refused list must not be left pointing at the parent, which does not own it.
	EXPECT_EQ(zub_properties_get_parent(clashing), nullptr);
	// Still the caller's to free after the refusal.
	zub_properties_destroy(clashing);

	// The same list was refused above under a taken name; that it is accepted now shows that the
	// refusal left it unchanged.
	zub_property_t *g = zub_properties_add_group(top, "g", "G", ZUB_GROUP_CHECKABLE, own_tree);
	ASSERT_NE(g, nullptr);
	EXPECT_EQ(zub_property_group_type(g), ZUB_GROUP_CHECKABLE);
	EXPECT_EQ(zub_property_group_content(g), own_tree);
	// The parent link is what lets name checks and cycle checks climb from a content list to the
	// lists above it.
	EXPECT_EQ(zub_properties_get_parent(own_tree), top);
	zub_properties_destroy(top); /* frees own_tree too; the fixture checks */
}

TEST_F(PropertiesTest, GroupContentMayNotHoldTheListItIsAddedTo)
{
	/* outer{ g1{ middle{ g2{ inner } } } }: adding outer or middle as a group of inner or
	 * middle would make the tree a cycle. */
	zub_properties_t *inner = zub_properties_create();
	zub_properties_t *middle = zub_properties_create();
	zub_properties_t *outer = zub_properties_create();
	// Builds the tree from the inside out, so that each list joins its group with its own content
	// already in place.
	zub_properties_add_group(middle, "g2", "G2", ZUB_GROUP_NORMAL, inner);
	zub_properties_add_group(outer, "g1", "G1", ZUB_GROUP_NORMAL, middle);

	zub_properties_t *detached = zub_properties_create();
	zub_properties_t *holder = zub_properties_create();
	zub_properties_add_group(detached, "gh", "GH", ZUB_GROUP_NORMAL, holder);
	/* detached holds holder directly: holder may not take detached as content. */
	EXPECT_EQ(zub_properties_add_group(holder, "x", "X", ZUB_GROUP_NORMAL, detached), nullptr);
	// The name "x" is free everywhere, so only the cycle can cause the refusal. From inner, outer
	// is two levels up, so looking at the direct parent is not enough.
	EXPECT_EQ(zub_properties_add_group(inner, "x", "X", ZUB_GROUP_NORMAL, outer), nullptr);
	EXPECT_EQ(zub_properties_add_group(middle, "x", "X", ZUB_GROUP_NORMAL, outer), nullptr);
	EXPECT_EQ(zub_properties_get(outer, "x"), nullptr);

	// Frees middle and inner as well, since each belongs to a group further up; destroying them
	// separately would free them twice.
	zub_properties_destroy(outer);
	zub_properties_destroy(detached);
}

TEST_F(PropertiesTest, ContentListOfOneGroupCannotJoinAnother)
{
	LogRecorder rec;
	zub_properties_t *shared = zub_properties_create();
	zub_properties_t *first = zub_properties_create();
	zub_properties_t *second = zub_properties_create();
	ASSERT_NE(zub_properties_add_group(first, "g", "G", ZUB_GROUP_NORMAL, shared), nullptr);
	/* Two owners would free the same list twice. */
	EXPECT_EQ(zub_properties_add_group(second, "h", "H", ZUB_GROUP_NORMAL, shared), nullptr);
	// The failed attempt must leave the existing owner in place, so that destroying the first list
	// still frees the shared one.
	EXPECT_EQ(zub_properties_get_parent(shared), first);
	// The warning names the group that already holds the list, not the one that was refused.
	EXPECT_EQ(rec.count_containing("already belongs to group 'g'", LOG_WARNING), 1u);
	zub_properties_destroy(first);
	zub_properties_destroy(second);
}

TEST_F(PropertiesTest, EditableComboMustUseTheStringFormat)
{
	LogRecorder rec;
	zub_properties_t *props = zub_properties_create();
	// An editable combo box lets the user type free text, which has no place in an integer or
	// float list.
	EXPECT_EQ(
	    zub_properties_add_list(props, "c", "C", ZUB_COMBO_TYPE_EDITABLE, ZUB_COMBO_FORMAT_INT),
	    nullptr);
	EXPECT_EQ(zub_properties_add_list(props, "c", "C", ZUB_COMBO_TYPE_EDITABLE,
					  ZUB_COMBO_FORMAT_FLOAT),
		  nullptr);
	EXPECT_EQ(
	    rec.count_containing(
		"List 'c', error: Editable combo boxes must be of the 'string' type", LOG_WARNING),
	    2u);
	// The refusals did not reserve the name "c", so it can still be used.
	zub_property_t *p = zub_properties_add_list(props, "c", "C", ZUB_COMBO_TYPE_EDITABLE,
						    ZUB_COMBO_FORMAT_STRING);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(zub_property_list_type(p), ZUB_COMBO_TYPE_EDITABLE);
	EXPECT_EQ(zub_property_list_format(p), ZUB_COMBO_FORMAT_STRING);
	zub_properties_destroy(props);
}

TEST_F(PropertiesTest, ListItemsAddInsertRemoveByIndex)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *p =
	    zub_properties_add_list(props, "l", "L", ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	// Each successful add returns the index of the new item.
	EXPECT_EQ(zub_property_list_add_int(p, "one", 1), 0u);
	EXPECT_EQ(zub_property_list_add_int(p, "two", 2), 1u);
	EXPECT_EQ(zub_property_list_add_int(p, "three", 3), 2u);

	// Inserting at 0 moves the other items up by one, names and values together.
	zub_property_list_insert_int(p, 0, "zero", 0);
	EXPECT_THAT(ListNames(p), ElementsAre("zero", "one", "two", "three"));
	EXPECT_THAT(ListInts(p), ElementsAre(0, 1, 2, 3));

	zub_property_list_item_remove(p, 3);
	EXPECT_THAT(ListNames(p), ElementsAre("zero", "one", "two"));

	zub_property_list_insert_int(p, 3, "end", 9); /* index equal to the count appends */
	zub_property_list_insert_int(p, 5, "far", 8); /* beyond it: nothing */
	// The count is 4 at this point, so index 4 is just past the end and nothing is removed.
	zub_property_list_item_remove(p, 4);
	EXPECT_THAT(ListInts(p), ElementsAre(0, 1, 2, 9));

	EXPECT_FALSE(zub_property_list_item_disabled(p, 1));
	zub_property_list_item_disable(p, 1, true);
	EXPECT_TRUE(zub_property_list_item_disabled(p, 1));
	EXPECT_FALSE(zub_property_list_item_disabled(p, 0));

	/* Indices at or past the count are neutral. */
	EXPECT_EQ(zub_property_list_item_name(p, 4), nullptr);
	EXPECT_EQ(zub_property_list_item_int(p, 4), 0);
	EXPECT_FALSE(zub_property_list_item_disabled(p, 4));
	// Index 4 is past the last item, so this must return without writing anything.
	zub_property_list_item_disable(p, 4, true);

	zub_property_list_clear(p);
	EXPECT_EQ(zub_property_list_item_count(p), 0u);
	// Indexing starts again at 0, and the emptied list can still be used.
	EXPECT_EQ(zub_property_list_add_int(p, "again", 5), 0u);
	zub_properties_destroy(props);
}

TEST_F(PropertiesTest, ListValuesOnlyOfTheListsFormat)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *s =
	    zub_properties_add_list(props, "s", "S", ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	zub_property_t *f =
	    zub_properties_add_list(props, "f", "F", ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_FLOAT);

	zub_property_list_add_string(s, "a", "alpha");
	EXPECT_EQ(zub_property_list_add_string(s, "b", "beta"), 1u);
	// A refused item also returns 0, the same as a first item that was added, so the return value
	// cannot reveal the refusal. The unchanged count below does.
	EXPECT_EQ(zub_property_list_add_int(s, "n", 5), 0u);
	EXPECT_EQ(zub_property_list_add_float(s, "n", 5.0), 0u);
	zub_property_list_insert_int(s, 0, "n", 5);
	EXPECT_EQ(zub_property_list_item_count(s), 2u);

	std::string value = "gamma";
	zub_property_list_insert_string(s, 1, "g", value.c_str());
	// The list keeps its own copy of a string value, so the caller may reuse its buffer.
	value = "changed";
	EXPECT_STREQ(zub_property_list_item_string(s, 1), "gamma");
	// The getters of the other formats answer zero and do not convert the string.
	EXPECT_EQ(zub_property_list_item_int(s, 1), 0);
	EXPECT_DOUBLE_EQ(zub_property_list_item_float(s, 1), 0.0);
	zub_property_list_item_remove(s, 0);
	// Removing the first item moves both later strings down one place with their values intact.
	EXPECT_STREQ(zub_property_list_item_string(s, 0), "gamma");
	EXPECT_STREQ(zub_property_list_item_string(s, 1), "beta");

	EXPECT_EQ(zub_property_list_add_float(f, "half", 0.5), 0u);
	zub_property_list_insert_float(f, 0, "quarter", 0.25);
	EXPECT_DOUBLE_EQ(zub_property_list_item_float(f, 0), 0.25);
	EXPECT_DOUBLE_EQ(zub_property_list_item_float(f, 1), 0.5);
	// For a float list the string getter gives null, not an empty string.
	EXPECT_EQ(zub_property_list_item_string(f, 0), nullptr);
	EXPECT_EQ(zub_property_list_add_string(f, "x", "x"), 0u);
	EXPECT_EQ(zub_property_list_item_count(f), 2u);
	zub_properties_destroy(props); /* string values are freed with the list */
}

TEST_F(PropertiesTest, FrameRateOptionsAndRanges)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *p = zub_properties_add_frame_rate(props, "fps", "FPS");
	zub_property_t *b = zub_properties_add_bool(props, "b", "B");
	EXPECT_EQ(zub_property_frame_rate_options_count(p), 0u);
	EXPECT_EQ(zub_property_frame_rate_fps_ranges_count(p), 0u);

	EXPECT_EQ(zub_property_frame_rate_option_add(p, "match", "Match output"), 0u);
	EXPECT_EQ(zub_property_frame_rate_option_add(p, "30", "30 fps"), 1u);
	zub_property_frame_rate_option_insert(p, 0, "auto", "Automatic");
	// There are three options by now, so index 4 lies beyond the end and is ignored.
	zub_property_frame_rate_option_insert(p, 4, "bad", "Past the end");
	EXPECT_EQ(zub_property_frame_rate_options_count(p), 3u);
	EXPECT_STREQ(zub_property_frame_rate_option_name(p, 0), "auto");
	// The insertion at 0 moved "30" from index 1 to 2.
	EXPECT_STREQ(zub_property_frame_rate_option_description(p, 2), "30 fps");
	EXPECT_EQ(zub_property_frame_rate_option_name(p, 3), nullptr);
	// Unlike the list items, a wrong property type gives DARRAY_INVALID here, which cannot be
	// mistaken for the first index.
	EXPECT_EQ(zub_property_frame_rate_option_add(b, "x", "x"), DARRAY_INVALID);

	const zub_frames_per_second f30 = {30, 1}, f60 = {60, 1}, ntsc = {30000, 1001};
	EXPECT_EQ(zub_property_frame_rate_fps_range_add(p, f30, f60), 0u);
	// Inserted in front, this range becomes index 0 and the 30 to 60 range moves to index 1.
	zub_property_frame_rate_fps_range_insert(p, 0, ntsc, f30);
	zub_property_frame_rate_fps_range_insert(p, 3, f30, f30);
	EXPECT_EQ(zub_property_frame_rate_fps_ranges_count(p), 2u);
	EXPECT_EQ(zub_property_frame_rate_fps_range_min(p, 0).numerator, 30000u);
	EXPECT_EQ(zub_property_frame_rate_fps_range_min(p, 0).denominator, 1001u);
	EXPECT_EQ(zub_property_frame_rate_fps_range_max(p, 1).numerator, 60u);
	// A range past the end reads as 0/0, so callers should check the denominator before dividing.
	zub_frames_per_second past = zub_property_frame_rate_fps_range_max(p, 2);
	EXPECT_EQ(past.numerator, 0u);
	EXPECT_EQ(past.denominator, 0u);
	EXPECT_EQ(zub_property_frame_rate_fps_range_add(b, f30, f60), DARRAY_INVALID);

	zub_property_frame_rate_options_clear(p);
	EXPECT_EQ(zub_property_frame_rate_options_count(p), 0u);
	// Clearing the options leaves the ranges alone; the two lists are independent.
	EXPECT_EQ(zub_property_frame_rate_fps_ranges_count(p), 2u);
	// Adds an option again so that the full clear on the next line has both lists to empty.
	zub_property_frame_rate_option_add(p, "again", "Again");
	zub_property_frame_rate_clear(p);
	EXPECT_EQ(zub_property_frame_rate_options_count(p), 0u);
	EXPECT_EQ(zub_property_frame_rate_fps_ranges_count(p), 0u);
	zub_properties_destroy(props);
}
