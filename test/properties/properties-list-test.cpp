// Property lists as containers: owner parameter, walking, lookup through groups,
// removal, and the modified and click callbacks.
#include "properties-test-util.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace
{

// The destroy callback receives nothing but the parameter, so it finds its log through the static
// current pointer. A test must point current at a live log before a list can run the callback,
// because destroy dereferences it unchecked.
struct DestroyLog {
	std::vector<void *> destroyed;
	static DestroyLog *current;
	static void destroy(void *param) { current->destroyed.push_back(param); }
};
DestroyLog *DestroyLog::current = nullptr;

/* Builds   a, g{ b, h{ c } }, d   and returns the top list. */
zub_properties_t *NestedTree()
{
	zub_properties_t *inner = zub_properties_create();
	zub_properties_add_bool(inner, "c", "C");
	zub_properties_t *content = zub_properties_create();
	zub_properties_add_bool(content, "b", "B");
	// Adding a group hands the content list over to it. Afterwards the tests destroy only the top
	// list, and removing a group takes its content along.
	zub_properties_add_group(content, "h", "H", ZUB_GROUP_NORMAL, inner);
	zub_properties_t *top = zub_properties_create();
	zub_properties_add_bool(top, "a", "A");
	zub_properties_add_group(top, "g", "G", ZUB_GROUP_CHECKABLE, content);
	zub_properties_add_bool(top, "d", "D");
	return top;
}

/* Records which property's callback ran, with which list and settings. */
struct CallLog {
	std::vector<std::string> names;
	std::vector<zub_properties_t *> lists;
	std::vector<void *> data;
	// Holds the settings of the latest call alone, while the vectors above gain entries with each
	// run.
	zub_data_t *settings = nullptr;
	bool result = false;
};
// Modified has no private parameter to carry a log, so the callbacks reach the running test's log
// through this pointer. It is null outside the PropertyCallbacks fixture, where a callback that
// ran would dereference null.
CallLog *calls = nullptr;

bool Modified(zub_properties_t *props, zub_property_t *p, zub_data_t *settings)
{
	calls->names.push_back(zub_property_name(p));
	calls->lists.push_back(props);
	calls->settings = settings;
	return calls->result;
}

// Adds its private parameter to data and then logs through Modified. A run of the second kind
// therefore grows data as well as names and lists, while a run of the first kind leaves data
// alone, which is how the tests tell them apart.
bool Modified2(void *priv, zub_properties_t *props, zub_property_t *p, zub_data_t *settings)
{
	calls->data.push_back(priv);
	return Modified(props, p, settings);
}

bool Clicked(zub_properties_t *props, zub_property_t *p, void *data)
{
	calls->names.push_back(zub_property_name(p));
	calls->lists.push_back(props);
	calls->data.push_back(data);
	return calls->result;
}

class PropertyCallbacks : public PropertiesTest
{
      protected:
	void SetUp() override
	{
		PropertiesTest::SetUp();
		// GoogleTest builds a new fixture object for each test, so log starts empty and result
		// starts false.
		calls = &log;
	}
	void TearDown() override
	{
		calls = nullptr;
		PropertiesTest::TearDown();
	}
	CallLog log;
};

} // namespace

TEST_F(PropertiesTest, OwnerParameterIsDestroyedOnceWhenReplacedOrWithTheList)
{
	DestroyLog log;
	DestroyLog::current = &log;
	int first = 0, second = 0, third = 0;

	zub_properties_t *props = zub_properties_create_param(&first, DestroyLog::destroy);
	EXPECT_EQ(zub_properties_get_param(props), &first);
	// Replacing the parameter runs the old callback on the old parameter at once: first is logged
	// here, before the list is destroyed.
	zub_properties_set_param(props, &second, DestroyLog::destroy);
	EXPECT_THAT(log.destroyed, ElementsAre(&first));
	EXPECT_EQ(zub_properties_get_param(props), &second);

	/* The replaced pair had a destroy callback; the new one has none, so nothing runs at
	 * the end for third. */
	zub_properties_set_param(props, &third, nullptr);
	EXPECT_THAT(log.destroyed, ElementsAre(&first, &second));
	zub_properties_destroy(props);
	EXPECT_THAT(log.destroyed, ElementsAre(&first, &second));

	// The log is not cleared in between, so destroying this second list adds first again as the
	// third entry.
	props = zub_properties_create_param(&first, DestroyLog::destroy);
	zub_properties_destroy(props);
	EXPECT_THAT(log.destroyed, ElementsAre(&first, &second, &first));
	// The log is a local of this test, so the static pointer must not outlive it.
	DestroyLog::current = nullptr;
}

TEST_F(PropertiesTest, FlagsAreStored)
{
	zub_properties_t *props = zub_properties_create();
	EXPECT_EQ(zub_properties_get_flags(props), 0u);
	zub_properties_set_flags(props, ZUB_PROPERTIES_DEFER_UPDATE);
	EXPECT_EQ(zub_properties_get_flags(props), (uint32_t)ZUB_PROPERTIES_DEFER_UPDATE);
	zub_properties_destroy(props);
}

TEST_F(PropertiesTest, NullHandlesGiveNeutralResults)
{
	zub_properties_destroy(nullptr);
	zub_properties_set_param(nullptr, nullptr, nullptr);
	zub_properties_set_flags(nullptr, 1);
	zub_properties_remove_by_name(nullptr, "a");
	zub_properties_apply_settings(nullptr, nullptr);
	EXPECT_EQ(zub_properties_get_param(nullptr), nullptr);
	EXPECT_EQ(zub_properties_get_flags(nullptr), 0u);
	EXPECT_EQ(zub_properties_first(nullptr), nullptr);
	EXPECT_EQ(zub_properties_get(nullptr, "a"), nullptr);
	EXPECT_EQ(zub_properties_get_parent(nullptr), nullptr);
	EXPECT_EQ(zub_properties_add_bool(nullptr, "a", "A"), nullptr);

	// The walk takes the address of a property pointer, so two cases count as null: no address at
	// all, and an address holding a null property.
	EXPECT_FALSE(zub_property_next(nullptr));
	zub_property_t *none = nullptr;
	EXPECT_FALSE(zub_property_next(&none));
	EXPECT_EQ(zub_property_name(nullptr), nullptr);
	EXPECT_EQ(zub_property_get_type(nullptr), ZUB_PROPERTY_INVALID);
	EXPECT_FALSE(zub_property_visible(nullptr));
	EXPECT_FALSE(zub_property_enabled(nullptr));
	EXPECT_FALSE(zub_property_modified(nullptr, nullptr));
	EXPECT_FALSE(zub_property_button_clicked(nullptr, nullptr));
	zub_property_set_visible(nullptr, true);
	zub_property_set_description(nullptr, "x");
	zub_property_set_modified_callback(nullptr, Modified);
}

TEST_F(PropertiesTest, WalkKeepsInsertionOrderAndEndsWithNull)
{
	zub_properties_t *props = zub_properties_create();
	for (const char *name : {"z", "a", "m"})
		zub_properties_add_bool(props, name, name);
	EXPECT_THAT(PropertyNames(props), ElementsAre("z", "a", "m"));

	// Starting at the last property, the step returns false and also writes null into p.
	// PropertyNames ends its loop on that null, not on the return value.
	zub_property_t *p = zub_properties_get(props, "m");
	EXPECT_FALSE(zub_property_next(&p));
	EXPECT_EQ(p, nullptr);
	zub_properties_destroy(props);
}

TEST_F(PropertiesTest, LookupDescendsIntoGroupsButNotUpwards)
{
	zub_properties_t *top = NestedTree();
	for (const char *name : {"a", "g", "b", "h", "c", "d"})
		EXPECT_STREQ(zub_property_name(zub_properties_get(top, name)), name);
	EXPECT_EQ(zub_properties_get(top, "C"), nullptr) << "names compare with case";
	EXPECT_EQ(zub_properties_get(top, nullptr), nullptr);

	// The same lookup started from g's content still goes down into h and finds c, but a lives in
	// the list above and stays out of reach.
	zub_properties_t *content = zub_property_group_content(zub_properties_get(top, "g"));
	EXPECT_NE(zub_properties_get(content, "c"), nullptr);
	EXPECT_EQ(zub_properties_get(content, "a"), nullptr);
	zub_properties_destroy(top);
}

TEST_F(PropertiesTest, ParentOfAContentListIsTheListHoldingItsGroup)
{
	zub_properties_t *top = NestedTree();
	zub_properties_t *content = zub_property_group_content(zub_properties_get(top, "g"));
	zub_properties_t *inner = zub_property_group_content(zub_properties_get(top, "h"));
	EXPECT_EQ(zub_properties_get_parent(top), nullptr);
	EXPECT_EQ(zub_properties_get_parent(content), top);
	EXPECT_EQ(zub_properties_get_parent(inner), content);
	zub_properties_destroy(top);
}

TEST_F(PropertiesTest, RemovalKeepsOrderAndTheAppendPoint)
{
	zub_properties_t *top = NestedTree();
	// This handle stays usable below because g itself is never removed, only properties inside or
	// beside it.
	zub_properties_t *content = zub_property_group_content(zub_properties_get(top, "g"));

	/* The last property of a nested list goes; adding to that list still appends. */
	zub_properties_remove_by_name(top, "h");
	EXPECT_THAT(PropertyNames(content), ElementsAre("b"));
	EXPECT_EQ(zub_properties_get(top, "c"), nullptr) << "a group goes with its content";
	EXPECT_NE(zub_properties_add_bool(content, "e", "E"), nullptr);
	EXPECT_THAT(PropertyNames(content), ElementsAre("b", "e"));

	// d is the tail of the top list and a its head, so both ends are covered. The list goes from
	// a, g, d to a, g, then a, g, f, and finally g, f; the unknown name changes nothing.
	zub_properties_remove_by_name(top, "d");
	EXPECT_NE(zub_properties_add_bool(top, "f", "F"), nullptr);
	zub_properties_remove_by_name(top, "a");
	zub_properties_remove_by_name(top, "missing");
	EXPECT_THAT(PropertyNames(top), ElementsAre("g", "f"));

	/* A removed name is free again. */
	EXPECT_NE(zub_properties_add_bool(top, "d", "D"), nullptr);
	zub_properties_destroy(top);
}

TEST_F(PropertiesTest, RemovingEveryPropertyLeavesAnEmptyListThatStillGrows)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_int(props, "one", "1", 0, 1, 1);
	// The only property is head and tail at once, so its removal has to reset both, or the next
	// add would not show up in the walk.
	zub_properties_remove_by_name(props, "one");
	EXPECT_EQ(zub_properties_first(props), nullptr);
	zub_properties_add_int(props, "two", "2", 0, 1, 1);
	EXPECT_THAT(PropertyNames(props), ElementsAre("two"));
	zub_properties_destroy(props);
}

TEST_F(PropertyCallbacks, ApplySettingsRunsGroupContentsBeforeTheGroup)
{
	zub_properties_t *top = NestedTree();
	for (const char *name : {"a", "g", "b", "h", "c", "d"})
		zub_property_set_modified_callback(zub_properties_get(top, name), Modified);
	zub_properties_t *inner = zub_property_group_content(zub_properties_get(top, "h"));
	zub_data_t *settings = zub_data_create();

	log.result = true; /* results are ignored */
	zub_properties_apply_settings(top, settings);
	// A group's content runs just before the group itself, at each depth: after a come b, then c
	// from inside h, then h, then g, and last d.
	EXPECT_THAT(log.names, ElementsAre("a", "b", "c", "h", "g", "d"));
	EXPECT_THAT(log.lists, ::testing::Each(top));
	EXPECT_EQ(log.settings, settings);

	/* Started from a nested list, only that list runs, still with the topmost list. */
	log.names.clear();
	log.lists.clear();
	// Only c lies in the inner list, yet its callback is handed top, two levels up, rather than
	// the list the call started from.
	zub_properties_apply_settings(inner, settings);
	EXPECT_THAT(log.names, ElementsAre("c"));
	EXPECT_THAT(log.lists, ElementsAre(top));

	zub_data_release(settings);
	zub_properties_destroy(top);
}

TEST_F(PropertyCallbacks, ModifiedRunsTheFirstKindElseTheSecondWithItsParameter)
{
	zub_properties_t *top = NestedTree();
	// c sits two groups deep, so the list its callback logs shows whether the topmost list is
	// passed or the one holding it.
	zub_property_t *c = zub_properties_get(top, "c");
	int priv = 0;

	EXPECT_FALSE(zub_property_modified(c, nullptr)) << "no callback set";

	zub_property_set_modified_callback2(c, Modified2, &priv);
	log.result = true;
	EXPECT_TRUE(zub_property_modified(c, nullptr));
	EXPECT_THAT(log.data, ElementsAre(&priv));
	EXPECT_THAT(log.lists, ElementsAre(top));

	/* Setting the first kind does not clear the second, but wins over it. */
	zub_property_set_modified_callback(c, Modified);
	log.result = false;
	EXPECT_FALSE(zub_property_modified(c, nullptr));
	EXPECT_THAT(log.data, ElementsAre(&priv)) << "second kind must not run again";
	// One name came from Modified2 and one from Modified, while data still has a single entry.
	EXPECT_EQ(log.names.size(), 2u);

	// Clearing the first kind brings the second back with the parameter it was set with, so priv
	// is logged again.
	zub_property_set_modified_callback(c, nullptr);
	log.result = true;
	EXPECT_TRUE(zub_property_modified(c, nullptr));
	EXPECT_THAT(log.data, ElementsAre(&priv, &priv));
	zub_properties_destroy(top);
}

TEST_F(PropertyCallbacks, ButtonClickPassesItsPrivateParameterWhateverTheObject)
{
	zub_properties_t *top = NestedTree();
	zub_properties_t *inner = zub_property_group_content(zub_properties_get(top, "h"));
	int priv = 0, object = 0;
	// One button is nested and the other is in the top list; both callbacks must be given top.
	zub_property_t *with_priv = zub_properties_add_button2(inner, "b2", "Go", Clicked, &priv);
	zub_property_t *plain = zub_properties_add_button(top, "b1", "Go", Clicked);

	log.result = true;
	// The button's own parameter wins over the object, so this click and the next one without an
	// object both log priv.
	EXPECT_TRUE(zub_property_button_clicked(with_priv, &object));
	EXPECT_TRUE(zub_property_button_clicked(with_priv, nullptr));
	/* Without a private parameter or object there is no data. */
	EXPECT_TRUE(zub_property_button_clicked(plain, nullptr));
	EXPECT_THAT(log.data, ElementsAre(&priv, &priv, nullptr));
	EXPECT_THAT(log.lists, ::testing::Each(top));
	EXPECT_THAT(log.names, ElementsAre("b2", "b2", "b1"));

	/* Not a button, or a button without callback: nothing runs. */
	EXPECT_FALSE(zub_property_button_clicked(zub_properties_get(top, "a"), nullptr));
	zub_property_t *dead = zub_properties_add_button(top, "b3", "Go", nullptr);
	EXPECT_FALSE(zub_property_button_clicked(dead, nullptr));
	// Still the three clicks from above: neither refused click reached Clicked.
	EXPECT_EQ(log.names.size(), 3u);
	zub_properties_destroy(top);
}
