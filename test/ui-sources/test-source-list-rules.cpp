/* The source list's widget-free rules without an application object: the listing rule
 * on real scenes of the core (groups expanded and collapsed, removed sources), the
 * reorder planning on tables of orders, the drop's rebuilt order applied to a real scene,
 * and the editable test on source type ids. */
#include "source-list-rules.h"

#include <zub.h>
#include <zub-module.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The core is started once for the whole suite, while each test gets a scene of its own, so items
// left by one test cannot show up in the next.
class SourceListRules : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		// The order matters: the core must run before a module can be opened, and a module must be
		// opened before it is initialised. Note that zub_open_module reports success as 0, while
		// the other two return true.
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
		zub_module_t *module = nullptr;
		const std::string path =
		    std::string(TAVI_RUNDIR) + "/zub-plugins/64bit/picture-sources.so";
		const std::string data =
		    std::string(TAVI_RUNDIR) + "/data/zub-plugins/picture-sources";
		ASSERT_EQ(zub_open_module(&module, path.c_str(), data.c_str()), 0) << path;
		ASSERT_TRUE(zub_init_module(module));
	}
	static void TearDownTestSuite() { zub_shutdown(); }

	void SetUp() override { scene = zub_scene_create("rules"); }
	// Runs after each test and so before the suite's zub_shutdown, which should find no scene
	// still held.
	void TearDown() override { zub_scene_release(scene); }

	// Creates a colour source and puts it on top of the scene, so items added later are listed
	// earlier. The creating reference is dropped here because the scene item keeps the source
	// alive; the returned item belongs to the scene and is not for the caller to release.
	zub_sceneitem_t *Add(const char *name)
	{
		zub_source_t *source = zub_source_create("color_source", name, nullptr, nullptr);
		zub_sceneitem_t *item = zub_scene_add(scene, source);
		zub_source_release(source);
		return item;
	}

	/* "A B ..." from a list of rows, topmost first. */
	static std::string Names(const std::vector<ZUBSceneItem> &rows)
	{
		std::string out;
		for (const ZUBSceneItem &row : rows)
			out += std::string(out.empty() ? "" : " ") +
			       zub_source_get_name(zub_sceneitem_get_source(row));
		return out;
	}

	// Sets the flag that the listing rule reads to fold a group. The settings object is returned
	// with a reference, which has to be released after the write.
	static void SetCollapsed(zub_sceneitem_t *group, bool collapsed)
	{
		zub_data_t *settings = zub_sceneitem_get_private_settings(group);
		zub_data_set_bool(settings, "collapsed", collapsed);
		zub_data_release(settings);
	}

	zub_scene_t *scene = nullptr;
};

} // namespace

TEST_F(SourceListRules, ListingRuleFollowsGroupsAndSkipsRemovedSources)
{
	Add("A");
	zub_sceneitem_t *m1 = Add("M1");
	zub_sceneitem_t *m2 = Add("M2");
	zub_sceneitem_t *b = Add("B");
	// Members are given bottom first, like the order in which they were added, so M2 ends up above
	// M1.
	zub_sceneitem_t *members[] = {m1, m2};
	zub_sceneitem_t *group = zub_scene_insert_group(scene, "G", members, 2);
	ASSERT_NE(group, nullptr);
	Add("C");

	EXPECT_EQ(Names(sourcelist::ListSceneItems(scene)), "C B G M2 M1 A")
	    << "a group is followed by its members, topmost first";
	SetCollapsed(group, true);
	EXPECT_EQ(Names(sourcelist::ListSceneItems(scene)), "C B G A");
	SetCollapsed(group, false);

	// One top-level source and one group member go, so both levels of the listing are checked for
	// skipping them.
	zub_source_remove(zub_sceneitem_get_source(b));
	zub_source_remove(zub_sceneitem_get_source(m2));
	EXPECT_EQ(Names(sourcelist::ListSceneItems(scene)), "C G M1 A")
	    << "removed sources, members included, are left out";
	// A null scene is valid input and lists as no rows.
	EXPECT_TRUE(sourcelist::ListSceneItems(nullptr).empty());
}

TEST(SourceListReorder, PlansMovesOrAsksForARebuild)
{
	/* Stand-in item pointers: the planner only compares them. */
	auto p = [](const char *order) {
		// Each letter becomes a distinct non-null address: 'a' gives 0x1000, 'b' 0x1010, 'e'
		// 0x1040. They point at nothing and must not be dereferenced.
		std::vector<zub_sceneitem_t *> out;
		for (const char *c = order; *c; c++)
			out.push_back(
			    reinterpret_cast<zub_sceneitem_t *>(0x1000 + 16 * (*c - 'a')));
		return out;
	};
	// When follows is false the planner asks for a rebuild, either because the lengths differ
	// ("abc" to "abcd") or because an item is unknown ("abcd" to "abce"). maxMoves is an upper
	// bound, not an exact count.
	struct Case {
		const char *rows, *target;
		bool follows;
		size_t maxMoves;
	} cases[] = {
	    {"abcd", "abcd", true, 0},   {"abcd", "bacd", true, 1}, {"abcd", "dcba", true, 3},
	    {"abcd", "cdab", true, 1}, /* a block of two moves at once */
	    {"abcde", "aecbd", true, 4}, {"abc", "abcd", false, 0}, {"abcd", "abce", false, 0},
	    {"", "", true, 0},
	};
	for (const Case &c : cases) {
		std::vector<sourcelist::RowMove> moves;
		// A working copy, changed move by move below until it should equal the target.
		std::vector<zub_sceneitem_t *> rows = p(c.rows);
		EXPECT_EQ(sourcelist::PlanReorder(rows, p(c.target), moves), c.follows)
		    << c.rows << " -> " << c.target;
		if (!c.follows)
			continue;
		EXPECT_LE(moves.size(), c.maxMoves) << c.rows << " -> " << c.target;
		for (const sourcelist::RowMove &move : moves) {
			// The last row of the block is from + count - 1, so blocks travel only down the list.
			// "abcd" to "cdab" therefore takes "ab" below "cd" in its one allowed move.
			EXPECT_GT(move.before, move.from + move.count - 1);
			// Moves are applied in the planned sequence, so the indices of each refer to the rows
			// as the earlier moves left them.
			sourcelist::ApplyRowMove(rows, move);
		}
		EXPECT_EQ(rows, p(c.target)) << c.rows << " -> " << c.target;
	}
}

TEST_F(SourceListRules, DropOrderMovesRowsIntoAndOutOfGroups)
{
	zub_sceneitem_t *a = Add("A");
	zub_sceneitem_t *m1 = Add("M1");
	zub_sceneitem_t *m2 = Add("M2");
	zub_sceneitem_t *b = Add("B");
	zub_sceneitem_t *members[] = {m1, m2};
	zub_sceneitem_t *group = zub_scene_insert_group(scene, "G", members, 2);
	ASSERT_NE(group, nullptr);

	// Takes the rows as they stand after the drop, topmost first. first and last are the inclusive
	// range of dropped rows in that list, and dropGroup is the group they landed in, or null for
	// the top level.
	auto apply = [this](const std::vector<zub_sceneitem_t *> &rows, zub_sceneitem_t *dropGroup,
			    int first, int last) {
		auto order = sourcelist::BuildDropOrder(scene, rows, dropGroup, false, first, last);
		return zub_scene_reorder_items2(scene, order.data(), order.size());
	};

	/* B dropped into G, between the group row and its top member. */
	ASSERT_TRUE(apply({group, b, m2, m1, a}, group, 1, 1));
	EXPECT_EQ(zub_sceneitem_get_group(scene, b), group);
	EXPECT_EQ(Names(sourcelist::ListSceneItems(scene)), "G B M2 M1 A");

	/* M1 dropped out below everything. */
	ASSERT_TRUE(apply({group, b, m2, a, m1}, nullptr, 4, 4));
	// A null group means the item sits at the top level of the scene.
	EXPECT_EQ(zub_sceneitem_get_group(scene, m1), nullptr);
	EXPECT_EQ(Names(sourcelist::ListSceneItems(scene)), "G B M2 A M1");

	/* A collapsed group keeps its members, which have no rows, when A goes in. */
	SetCollapsed(group, true);
	// B and M2 are in the group but missing from these rows, so the rebuilt order has to fetch
	// them from the scene or they would be lost.
	ASSERT_TRUE(apply({group, a, m1}, group, 1, 1));
	EXPECT_EQ(zub_sceneitem_get_group(scene, a), group);
	// Expanded again so that the listing shows the members: A went in at the top, above B and M2,
	// which kept their order.
	SetCollapsed(group, false);
	EXPECT_EQ(Names(sourcelist::ListSceneItems(scene)), "G A B M2 M1");
}

TEST_F(SourceListRules, EditableTestByTypeId)
{
	// For ffmpeg_source the "tavi" setting decides: only true forbids editing, and a missing
	// setting counts like false. The other ids are decided by the type alone.
	struct Case {
		const char *id;
		int tavi; /* -1: no "tavi" setting */
		bool editable;
	} cases[] = {
	    {"image_source", -1, false},   {"monitor_capture", -1, false},
	    {"window_capture", -1, false}, {"ffmpeg_source", 1, false},
	    {"ffmpeg_source", 0, true},    {"ffmpeg_source", -1, true},
	    {"color_source", -1, true},    {"text_gdiplus", -1, true},
	};
	for (const Case &c : cases) {
		zub_data_t *settings = zub_data_create();
		// With -1 the key is not written at all, which is a different input from an explicit
		// false.
		if (c.tavi >= 0)
			zub_data_set_bool(settings, "tavi", c.tavi == 1);
		zub_source_t *source = zub_source_create(c.id, "editable", settings, nullptr);
		// The source was created from these settings and the test has no more use for its own
		// reference.
		zub_data_release(settings);
		EXPECT_EQ(sourcelist::SourceEditable(source), c.editable) << c.id << " " << c.tavi;
		zub_source_release(source);
	}
}
