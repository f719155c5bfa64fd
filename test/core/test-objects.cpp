// Object naming, lookups by name, enumerations, generic queries and the per-frame
// callback lists.
#include "core-test.h"

#include <vector>

namespace
{

// Drops one reference to an object of whatever kind; when it is the last, the destroy function
// given at creation runs.
void release(void *obj)
{
	zub_object_release(static_cast<zub_object_t *>(obj));
}

// `param` is a vector of strings. The name is copied, so it outlives the source, but it must not
// be null: an unnamed private source cannot be passed here. Returning true continues the walk.
bool collect_names(void *param, zub_source_t *source)
{
	static_cast<std::vector<std::string> *>(param)->push_back(name_of(source));
	return true;
}

bool stop_after_first(void *param, zub_source_t *source)
{
	collect_names(param, source);
	return false;
}

} // namespace

// Null and "" both ask for a generated name, except that a private object with a null name stays
// unnamed and uses up no number. That is why the service made after it gets 0003 and the private
// source with "" gets 0004.
TEST_F(CoreTest, GeneratedNamesShareOneCounterAcrossKinds)
{
	zub_source_t *a = make_source("");
	zub_output_t *b = make_output(nullptr);
	zub_encoder_t *c = make_encoder("");
	zub_source_t *unnamed_private = make_source(nullptr, ZUB_SOURCE_TYPE_FILTER, "f", true);
	zub_service_t *d = make_service(nullptr);
	zub_source_t *empty_private = make_source("", ZUB_SOURCE_TYPE_FILTER, "f", true);

	EXPECT_STREQ(name_of(a), "__unnamed0000");
	EXPECT_STREQ(name_of(b), "__unnamed0001");
	EXPECT_STREQ(name_of(c), "__unnamed0002");
	EXPECT_EQ(name_of(unnamed_private), nullptr);
	EXPECT_STREQ(name_of(d), "__unnamed0003");
	EXPECT_STREQ(name_of(empty_private), "__unnamed0004");

	for (void *obj : {(void *)a, (void *)b, (void *)c, (void *)unnamed_private, (void *)d,
			  (void *)empty_private})
		release(obj);
}

TEST_F(CoreTest, GeneratedNamesWidenPastFourDigits)
{
	// Four digits is a minimum width, so 10000 is written in full and not cut.
	zub->data.unnamed_index = 10000;
	zub_source_t *source = make_source(nullptr);
	EXPECT_STREQ(name_of(source), "__unnamed10000");
	release(source);
}

// Callers may hold the raw name pointer, so a rename moves the old text to the rename cache
// instead of freeing it. Two renames leave two entries, the first being the very pointer read at
// the start. Explicit names do not advance the counter, hence 0000 at the end.
TEST_F(CoreTest, RenameKeepsEveryEarlierNameReadable)
{
	zub_source_t *source = make_source("first");
	const char *first = name_of(source);
	zub_context_set_name(&source->context, "second");
	const char *second = name_of(source);
	zub_context_set_name(&source->context, "");

	EXPECT_STREQ(first, "first");
	EXPECT_STREQ(second, "second");
	EXPECT_STREQ(name_of(source), "__unnamed0000");
	ASSERT_EQ(source->context.rename_cache.num, 2u);
	EXPECT_EQ(source->context.rename_cache.array[0], first);
	release(source);
}

// New objects go to the front of the list and the search stops at the first match, so the newer
// twin wins. Private sources are skipped and case matters.
TEST_F(CoreTest, LookupByNameFindsTheNewestPublicMatch)
{
	zub_source_t *older = make_source("twin");
	zub_source_t *newer = make_source("twin");
	zub_source_t *hidden = make_source("hidden", ZUB_SOURCE_TYPE_INPUT, "test_input", true);

	zub_source_t *found = zub_get_source_by_name("twin");
	EXPECT_EQ(found, newer);
	// A successful lookup adds a reference, which has to be released apart from the one held since
	// creation.
	release(found);

	EXPECT_EQ(zub_get_source_by_name("hidden"), nullptr);
	EXPECT_EQ(zub_get_source_by_name("Twin"), nullptr);
	EXPECT_EQ(zub_get_source_by_name(nullptr), nullptr);

	zub_context_unlink(&newer->context);
	found = zub_get_source_by_name("twin");
	EXPECT_EQ(found, older);
	release(found);

	// Linked again so that the releases below destroy it in the same state as the other sources.
	zub_context_link(&newer->context, &zub->data.sources_mutex, &zub->data.first_source);
	for (zub_source_t *s : {older, newer, hidden})
		release(s);
}

// The transition lookup checks the type but not privacy, while the general lookup skips private
// sources whatever their type.
TEST_F(CoreTest, PrivateTransitionsAreFoundByTheTransitionLookupOnly)
{
	zub_source_t *fade =
	    make_source("fade", ZUB_SOURCE_TYPE_TRANSITION, "fade_transition", true);
	zub_source_t *input = make_source("input");

	zub_source_t *found = zub_get_transition_by_name("fade");
	EXPECT_EQ(found, fade);
	release(found);
	EXPECT_EQ(zub_get_source_by_name("fade"), nullptr);
	EXPECT_EQ(zub_get_transition_by_name("input"), nullptr);

	release(fade);
	release(input);
}

TEST_F(CoreTest, EachKindIsLookedUpInItsOwnList)
{
	zub_output_t *output = make_output("same");
	zub_encoder_t *encoder = make_encoder("same");
	zub_service_t *service = make_service("same");

	zub_output_t *o = zub_get_output_by_name("same");
	zub_encoder_t *e = zub_get_encoder_by_name("same");
	zub_service_t *s = zub_get_service_by_name("same");
	EXPECT_EQ(o, output);
	EXPECT_EQ(e, encoder);
	EXPECT_EQ(s, service);
	EXPECT_EQ(zub_get_source_by_name("same"), nullptr);

	// Six releases for three objects: one for each lookup and one for each creation.
	for (void *obj :
	     {(void *)o, (void *)e, (void *)s, (void *)output, (void *)encoder, (void *)service})
		release(obj);
}

/* The newest match decides even while it is being destroyed. */
static zub_source_t *lookup_during_destroy;
// Shows that the destroy function really ran, which a null lookup result alone would not prove.
static bool looked_up = false;

static void destroy_with_lookup(void *obj)
{
	// Has to come before destroy_object, which unlinks the source; here it is still in the list
	// under its name but has no references left.
	lookup_during_destroy = zub_get_source_by_name("dying");
	looked_up = true;
	destroy_object<zub_source_t>(obj);
}

TEST_F(CoreTest, LookupOfAnObjectBeingDestroyedGivesNull)
{
	zub_source_t *older = make_source("dying");
	zub_source_t *newer =
	    make_source("dying", ZUB_SOURCE_TYPE_INPUT, "test_input", false, destroy_with_lookup);
	// Starts as a non-null value, so the null expected below can only come from the lookup. The
	// older source is alive under the same name, yet the search does not fall back to it.
	lookup_during_destroy = older;
	release(newer);
	EXPECT_TRUE(looked_up);
	EXPECT_EQ(lookup_during_destroy, nullptr);
	release(older);
}

// Results come newest first, the reverse of the creation order. The general walk gives public
// inputs and also groups, even a private one; the scene walk gives public scenes and groups; the
// full walk gives all eight.
TEST_F(CoreTest, SourceEnumerationsFilterByKindAndPrivacy)
{
	std::vector<zub_source_t *> sources = {
	    make_source("input"),
	    make_source("private input", ZUB_SOURCE_TYPE_INPUT, "test_input", true),
	    make_source("filter", ZUB_SOURCE_TYPE_FILTER, "test_filter"),
	    make_source("transition", ZUB_SOURCE_TYPE_TRANSITION, "test_transition"),
	    make_source("scene", ZUB_SOURCE_TYPE_SCENE, "scene"),
	    make_source("private scene", ZUB_SOURCE_TYPE_SCENE, "scene", true),
	    make_source("group", ZUB_SOURCE_TYPE_SCENE, "group"),
	    make_source("private group", ZUB_SOURCE_TYPE_SCENE, "group", true),
	};

	std::vector<std::string> names;
	zub_enum_sources(collect_names, &names);
	EXPECT_EQ(names, (std::vector<std::string>{"private group", "group", "input"}));

	names.clear();
	zub_enum_scenes(collect_names, &names);
	EXPECT_EQ(names, (std::vector<std::string>{"group", "scene"}));

	names.clear();
	zub_enum_all_sources(collect_names, &names);
	EXPECT_EQ(names.size(), sources.size());

	names.clear();
	zub_enum_all_sources(stop_after_first, &names);
	EXPECT_EQ(names, (std::vector<std::string>{"private group"}));

	for (zub_source_t *s : sources)
		release(s);
}

/* A walk's callback may drop the last reference of the source it was given. */
static bool release_visited(void *param, zub_source_t *source)
{
	UNUSED_PARAMETER(param);
	release(source);
	return true;
}

TEST_F(CoreTest, SourceWalkSurvivesTheCallbackDroppingTheLastReference)
{
	// The pointers are not kept because the callback gives up the creation reference. Each source
	// is destroyed during the walk, so the walk must not depend on the callback's source staying
	// alive to reach the next one.
	make_source("a");
	make_source("b");
	destroyed_count() = 0;
	zub_enum_sources(release_visited, nullptr);
	EXPECT_EQ(destroyed_count(), 2);
	EXPECT_EQ(zub->data.first_source, nullptr);
}

static bool count_outputs(void *param, zub_output_t *output)
{
	UNUSED_PARAMETER(output);
	++*static_cast<int *>(param);
	return true;
}

// Unlike the general source walk, this one does not skip private objects, so both outputs are
// counted.
TEST_F(CoreTest, OutputEnumerationIncludesPrivateObjects)
{
	zub_output_t *a = make_output("a");
	zub_output_t *b = make_output("b", true);
	int count = 0;
	zub_enum_outputs(count_outputs, &count);
	EXPECT_EQ(count, 2);
	release(a);
	release(b);
}

TEST_F(CoreTest, GenericQueries)
{
	zub_source_t *source = make_source("s", ZUB_SOURCE_TYPE_INPUT, "color_source_v3", true);
	zub_encoder_t *encoder = make_encoder("e");

	EXPECT_EQ(zub_obj_get_type(source), ZUB_OBJ_TYPE_SOURCE);
	EXPECT_EQ(zub_obj_get_type(encoder), ZUB_OBJ_TYPE_ENCODER);
	EXPECT_EQ(zub_obj_get_type(nullptr), ZUB_OBJ_TYPE_INVALID);
	EXPECT_STREQ(zub_obj_get_id(source), "color_source_v3");
	EXPECT_STREQ(zub_obj_get_id(encoder), "test_encoder");
	EXPECT_EQ(zub_obj_get_id(nullptr), nullptr);
	// The data is the source itself only because make_object stores the record there.
	EXPECT_EQ(zub_obj_get_data(source), source);
	EXPECT_TRUE(zub_obj_is_private(source));
	EXPECT_FALSE(zub_obj_is_private(encoder));
	EXPECT_FALSE(zub_obj_invalid(source));
	// An object without instance data counts as invalid. The release below still works, since the
	// destroy function was registered with the record and does not go through this field.
	source->context.data = nullptr;
	EXPECT_TRUE(zub_obj_invalid(source));
	EXPECT_TRUE(zub_obj_invalid(nullptr));

	release(source);
	release(encoder);
}

// Empty on purpose: the list test needs only two different function addresses.
static void tick_a(void *, float) {}
static void tick_b(void *, float) {}

TEST_F(CoreTest, TickCallbacksAreInsertedInFrontAndRemovedOnePairAtATime)
{
	int p1 = 0, p2 = 0;
	zub_add_tick_callback(tick_a, &p1);
	zub_add_tick_callback(tick_b, &p1);
	zub_add_tick_callback(tick_a, &p1);
	zub_add_tick_callback(tick_a, &p2);

	// A reference, so that the checks follow the live list through the removals.
	auto &list = zub->data.tick_callbacks;
	ASSERT_EQ(list.num, 4u);
	// Each add goes to the front, giving a/p2, a/p1, b/p1, a/p1. Removing a/p1 takes the match
	// nearest the front, at index 1, and leaves a/p2, b/p1, a/p1.
	EXPECT_EQ(list.array[0].param, &p2);
	EXPECT_EQ(list.array[3].tick, tick_a);

	zub_remove_tick_callback(tick_a, &p1);
	ASSERT_EQ(list.num, 3u);
	EXPECT_EQ(list.array[1].tick, tick_b);
	EXPECT_EQ(list.array[2].tick, tick_a);
	EXPECT_EQ(list.array[2].param, &p1);

	// Function and parameter must both match: tick_b is listed, but with p1, so nothing is
	// removed.
	zub_remove_tick_callback(tick_b, &p2);
	EXPECT_EQ(list.num, 3u);
}

static void draw_a(void *, uint32_t, uint32_t) {}

// Adding the same pair twice keeps two entries, and one removal takes out just one of them.
TEST_F(CoreTest, MainRenderCallbacksShareTheRules)
{
	int p = 0;
	zub_add_main_render_callback(draw_a, &p);
	zub_add_main_render_callback(draw_a, &p);
	zub_remove_main_render_callback(draw_a, &p);
	EXPECT_EQ(zub->data.draw_callbacks.num, 1u);
}
