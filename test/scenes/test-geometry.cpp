// Item placement: how position, scale, rotation, alignment, bounds and crop turn into the
// draw transform and the item's frame, and how groups convert and size their members.
#include "scenes-test.h"

#include <cmath>

namespace
{

struct Point {
	float x, y;
};

// The rows fill these fields by position, so a new or moved field has to be matched in each row of
// the table.
struct GeometryCase {
	const char *name;
	uint32_t width, height;
	Point pos, scale;
	float rot;
	// 0 centres the item on its position along both axes; a side flag replaces the centring on its
	// axis.
	uint32_t align;
	enum zub_bounds_type bounds_type;
	// Places the scaled image inside the bounds, again with 0 for centred. It has no effect in the
	// rows without bounds.
	uint32_t bounds_align;
	Point bounds;
	// Given as left, top, right, bottom, in source pixels before scaling.
	zub_sceneitem_crop crop;
	/* Two points of the drawn image and where they must land. */
	Point from1, to1, from2, to2;
	// Without bounds this is the cropped size times the scale, with its sign kept (-100 for the
	// mirrored row). With bounds it is the size of the bounds, even where the image covers less or
	// more of it.
	Point box_scale;
};

// Left-top has to be asked for, since an alignment of 0 means centred.
const uint32_t LT = ZUB_ALIGN_LEFT | ZUB_ALIGN_TOP;

// Halves are cut to whole pixels: a centred width of 5 shifts by 2, not 2.5. In the centred scale
// inner row the factor is 1000 / 1920, the height becomes 562.5 and 437.5 is left over; half of
// that is cut to 218, so the image runs from 218 to 780.5. A crop of 60 + 60 from 100 would leave
// -20 and gives 2, while 50 + 50 leaves exactly 0 and stays 0. In the half turn, corner (0, 0)
// lies (-50, -25) from the centre and lands at (200 + 50, 100 + 25).
const GeometryCase geometry_cases[] = {
    {"half size left-top",
     1920,
     1080,
     {100, 50},
     {0.5f, 0.5f},
     0,
     LT,
     ZUB_BOUNDS_NONE,
     0,
     {0, 0},
     {},
     {0, 0},
     {100, 50},
     {1920, 1080},
     {1060, 590},
     {960, 540}},
    {"half size centred",
     1920,
     1080,
     {100, 50},
     {0.5f, 0.5f},
     0,
     0,
     ZUB_BOUNDS_NONE,
     0,
     {0, 0},
     {},
     {960, 540},
     {100, 50},
     {0, 0},
     {-380, -220},
     {960, 540}},
    {"odd width centred truncates",
     5,
     5,
     {0, 0},
     {1, 1},
     0,
     0,
     ZUB_BOUNDS_NONE,
     0,
     {0, 0},
     {},
     {0, 0},
     {-2, -2},
     {5, 5},
     {3, 3},
     {5, 5}},
    {"right-bottom",
     100,
     50,
     {300, 200},
     {1, 1},
     0,
     ZUB_ALIGN_RIGHT | ZUB_ALIGN_BOTTOM,
     ZUB_BOUNDS_NONE,
     0,
     {0, 0},
     {},
     {100, 50},
     {300, 200},
     {0, 0},
     {200, 150},
     {100, 50}},
    {"mirrored with right alignment",
     100,
     50,
     {0, 0},
     {-1, 1},
     0,
     ZUB_ALIGN_RIGHT | ZUB_ALIGN_TOP,
     ZUB_BOUNDS_NONE,
     0,
     {0, 0},
     {},
     {0, 0},
     {100, 0},
     {100, 50},
     {0, 50},
     {-100, 50}},
    {"scale inner exact fit",
     1920,
     1080,
     {0, 0},
     {1, 1},
     0,
     LT,
     ZUB_BOUNDS_SCALE_INNER,
     0,
     {1280, 720},
     {},
     {0, 0},
     {0, 0},
     {1920, 1080},
     {1280, 720},
     {1280, 720}},
    {"scale inner square, centred in bounds",
     1920,
     1080,
     {0, 0},
     {1, 1},
     0,
     LT,
     ZUB_BOUNDS_SCALE_INNER,
     0,
     {1000, 1000},
     {},
     {0, 0},
     {0, 218},
     {1920, 1080},
     {1000, 780.5f},
     {1000, 1000}},
    {"scale outer covers",
     1920,
     1080,
     {0, 0},
     {1, 1},
     0,
     LT,
     ZUB_BOUNDS_SCALE_OUTER,
     LT,
     {1000, 1000},
     {},
     {0, 0},
     {0, 0},
     {1080, 1080},
     {1000, 1000},
     {1000, 1000}},
    {"scale to width",
     200,
     100,
     {0, 0},
     {1, 1},
     0,
     LT,
     ZUB_BOUNDS_SCALE_TO_WIDTH,
     LT,
     {400, 400},
     {},
     {0, 0},
     {0, 0},
     {200, 100},
     {400, 200},
     {400, 400}},
    {"scale to height",
     200,
     100,
     {0, 0},
     {1, 1},
     0,
     LT,
     ZUB_BOUNDS_SCALE_TO_HEIGHT,
     LT,
     {400, 400},
     {},
     {0, 0},
     {0, 0},
     {200, 100},
     {800, 400},
     {400, 400}},
    {"max only smaller keeps scale",
     100,
     100,
     {0, 0},
     {1, 1},
     0,
     LT,
     ZUB_BOUNDS_MAX_ONLY,
     0,
     {200, 200},
     {},
     {0, 0},
     {50, 50},
     {100, 100},
     {150, 150},
     {200, 200}},
    {"max only larger acts as scale inner",
     300,
     100,
     {0, 0},
     {1, 1},
     0,
     LT,
     ZUB_BOUNDS_MAX_ONLY,
     LT,
     {200, 200},
     {},
     {0, 0},
     {0, 0},
     {300, 100},
     {200, 200 / 3.0f},
     {200, 200}},
    {"stretch loses the flip",
     100,
     50,
     {0, 0},
     {-1, 1},
     0,
     LT,
     ZUB_BOUNDS_STRETCH,
     LT,
     {200, 200},
     {},
     {0, 0},
     {0, 0},
     {100, 50},
     {200, 200},
     {200, 200}},
    {"crop left and right",
     100,
     100,
     {10, 10},
     {1, 1},
     0,
     LT,
     ZUB_BOUNDS_NONE,
     0,
     {0, 0},
     {10, 0, 10, 0},
     {0, 0},
     {10, 10},
     {80, 100},
     {90, 110},
     {80, 100}},
    {"crop larger than the source gives 2",
     100,
     100,
     {0, 0},
     {1, 1},
     0,
     LT,
     ZUB_BOUNDS_NONE,
     0,
     {0, 0},
     {60, 0, 60, 0},
     {0, 0},
     {0, 0},
     {2, 100},
     {2, 100},
     {2, 100}},
    {"crop of the whole width gives 0",
     100,
     100,
     {0, 0},
     {1, 1},
     0,
     LT,
     ZUB_BOUNDS_NONE,
     0,
     {0, 0},
     {50, 0, 50, 0},
     {0, 0},
     {0, 0},
     {0, 100},
     {0, 100},
     {0, 100}},
    {"quarter turn about the position",
     100,
     50,
     {200, 100},
     {1, 1},
     90,
     LT,
     ZUB_BOUNDS_NONE,
     0,
     {0, 0},
     {},
     {0, 0},
     {200, 100},
     {100, 0},
     {200, 200},
     {100, 50}},
    {"half turn centred",
     100,
     50,
     {200, 100},
     {1, 1},
     180,
     0,
     ZUB_BOUNDS_NONE,
     0,
     {0, 0},
     {},
     {50, 25},
     {200, 100},
     {0, 0},
     {250, 125},
     {100, 50}},
};

} // namespace

TEST_F(ScenesTest, TransformFollowsPlacementBoundsAndCrop)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	for (const GeometryCase &c : geometry_cases) {
		SCOPED_TRACE(c.name);
		zub_sceneitem_t *item = add_block(scene, c.name, c.width, c.height);
		ASSERT_NE(item, nullptr);
		// The crop goes first because setting it only marks the item pending. No pass runs in this
		// test, so it is the later zub_sceneitem_set_info that brings the crop into the transform
		// read below.
		zub_sceneitem_set_crop(item, &c.crop);

		// Fields not assigned below stay zero, which gives the byte comparison at the end a known
		// value for them.
		struct zub_transform_info info = {};
		vec2_set(&info.pos, c.pos.x, c.pos.y);
		vec2_set(&info.scale, c.scale.x, c.scale.y);
		info.rot = c.rot;
		info.alignment = c.align;
		info.bounds_type = c.bounds_type;
		info.bounds_alignment = c.bounds_align;
		vec2_set(&info.bounds, c.bounds.x, c.bounds.y);
		zub_sceneitem_set_info(item, &info);

		// Two points are needed: one alone would also fit a wrong scale or rotation about that
		// point.
		vec3 a = map_point(item, c.from1.x, c.from1.y);
		vec3 b = map_point(item, c.from2.x, c.from2.y);
		EXPECT_NEAR(a.x, c.to1.x, 0.01f);
		EXPECT_NEAR(a.y, c.to1.y, 0.01f);
		EXPECT_NEAR(b.x, c.to2.x, 0.01f);
		EXPECT_NEAR(b.y, c.to2.y, 0.01f);

		struct vec2 box;
		zub_sceneitem_get_box_scale(item, &box);
		EXPECT_NEAR(box.x, c.box_scale.x, 0.01f);
		EXPECT_NEAR(box.y, c.box_scale.y, 0.01f);

		/* Read back whole, the placement is what was set. */
		struct zub_transform_info back;
		// "back" is not initialised, so the getter has to fill all the bytes that are compared. A
		// field added to the struct must be both stored and returned, or the comparison breaks.
		zub_sceneitem_get_info(item, &back);
		EXPECT_EQ(memcmp(&back, &info, sizeof(info)), 0);
	}
	zub_scene_release(scene);
}

TEST_F(ScenesTest, CropIsStoredWithoutNegativesAndMarksPendingOnlyWhenChanged)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	zub_sceneitem_t *item = add_block(scene, "b", 100, 100);
	SignalCounter &transforms = counter(scene, "item_transform");

	// Negative sides are raised to 0 one by one and the others kept: {-5, 3, 4, -1} is stored as
	// {0, 3, 4, 0}.
	struct zub_sceneitem_crop crop = {-5, 3, 4, -1};
	zub_sceneitem_set_crop(item, &crop);
	struct zub_sceneitem_crop stored;
	zub_sceneitem_get_crop(item, &stored);
	EXPECT_EQ(stored.left, 0);
	EXPECT_EQ(stored.top, 3);
	EXPECT_EQ(stored.right, 4);
	EXPECT_EQ(stored.bottom, 0);
	EXPECT_TRUE(item->update_transform);

	/* The pass recomputes once; the same crop again marks nothing. */
	zub_scene_prune_sources(scene);
	// The counter was connected after the block was added, so this one signal comes from the pass
	// and not from the adding.
	EXPECT_EQ(transforms.count, 1);
	// Passes the values as stored, without the negatives, so the call has nothing to change and
	// the flag cleared by the pass stays clear.
	crop = stored;
	zub_sceneitem_set_crop(item, &crop);
	EXPECT_FALSE(item->update_transform);
	zub_scene_prune_sources(scene);
	EXPECT_EQ(transforms.count, 1);

	// A null argument is only reported in the debug log, under the name of the parameter that was
	// null.
	zub_sceneitem_set_crop(nullptr, &crop);
	zub_sceneitem_set_crop(item, nullptr);
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_sceneitem_set_crop: Null 'item' parameter"));
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_sceneitem_set_crop: Null 'crop' parameter"));
	zub_scene_release(scene);
}

TEST_F(ScenesTest, DeferredUpdatesRecomputeOnceAtTheEnd)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	zub_sceneitem_t *item = add_block(scene, "b", 100, 100);
	SignalCounter &transforms = counter(scene, "item_transform");

	// Between begin and end the setters store their values without recomputing, so position and
	// rotation together cost one recompute and one signal.
	zub_sceneitem_defer_update_begin(item);
	struct vec2 pos = {{{10, 20}}};
	zub_sceneitem_set_pos(item, &pos);
	zub_sceneitem_set_rot(item, 45);
	EXPECT_EQ(transforms.count, 0);
	// The draw transform is still the old one here, although the new position has already been
	// set.
	EXPECT_NEAR(map_point(item, 0, 0).x, 0.0f, 1e-4f);

	zub_sceneitem_defer_update_end(item);
	EXPECT_EQ(transforms.count, 1);
	// The image origin is the point the item turns about, so the 45 degree rotation does not move
	// it and it lands exactly on the position.
	EXPECT_NEAR(map_point(item, 0, 0).x, 10.0f, 1e-4f);
	EXPECT_NEAR(map_point(item, 0, 0).y, 20.0f, 1e-4f);
	zub_scene_release(scene);
}

TEST_F(ScenesTest, SourceSizeChangeIsNoticedByThePass)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	zub_sceneitem_t *item = add_block(scene, "b", 100, 100);
	zub_data_t *settings = zub_data_create();
	zub_data_set_int(settings, "width", 300);
	zub_data_set_int(settings, "height", 100);
	// The order matters: the update hands over the settings, the tick makes the source take the
	// new size, and only then can the pass find a size that differs from the one it last used.
	zub_source_update(item->source, settings);
	zub_data_release(settings);
	/* A video source applies settings at its tick. */
	zub_source_video_tick(item->source, 0.016f);

	zub_scene_prune_sources(scene);
	struct vec2 box;
	zub_sceneitem_get_box_scale(item, &box);
	EXPECT_FLOAT_EQ(box.x, 300.0f);
	// The item remembers the source width its transform was made for, so the next pass has
	// something to compare with.
	EXPECT_EQ(item->last_width, 300u);
	zub_scene_release(scene);
}

TEST_F(ScenesTest, SceneSizeFollowsTheBaseSizeAndGroupsTheirMembers)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	EXPECT_EQ(zub_source_get_width(scene->source), 1920u);
	// The width is read from the base size on each query, so the change shows without a pass or a
	// new scene.
	zub->video.base_width = 1280;
	EXPECT_EQ(zub_source_get_width(scene->source), 1280u);

	zub_sceneitem_t *group = zub_scene_add_group(scene, "g");
	// A group takes its size from its members, not from the base size, so a new empty one has
	// width 0.
	EXPECT_EQ(zub_source_get_width(group->source), 0u);
	zub_scene_release(scene);
}

/* ---------------------------------------------------------------------------------------
 * Groups */

namespace
{

struct Placed {
	const char *name;
	uint32_t width, height;
	Point pos;
	float rot;
};

/* Screen position of an item's image origin, whether it is in a group or not. */
Point screen_origin(zub_sceneitem_t *item, zub_sceneitem_t *group)
{
	// A member's transform leads only into its group's space, so the group's transform is applied
	// after it. Swapping the two would give a wrong point as soon as the group is turned or
	// scaled. One step is enough because a group cannot be put into another.
	vec3 p = map_point(item, 0, 0);
	if (group) {
		struct matrix4 g;
		zub_sceneitem_get_draw_transform(group, &g);
		vec3_transform(&p, &p, &g);
	}
	return {p.x, p.y};
}

} // namespace

TEST_F(ScenesTest, GroupingKeepsMembersInPlace)
{
	struct Case {
		const char *name;
		std::vector<Placed> members;
		Point group_pos;
		uint32_t group_cx, group_cy;
	};
	// The group becomes the box around the drawn members. Two blocks: x runs from 100 to 350 and y
	// from 100 to 250, so 250 x 150 at (100, 100). One rotated: the quarter turn puts a at x 50 to
	// 100 and y 100 to 200, b ends at (210, 210), so the box is 160 x 110 at (50, 100).
	const Case cases[] = {
	    {"two blocks",
	     {{"a", 100, 100, {100, 100}, 0}, {"b", 50, 50, {300, 200}, 0}},
	     {100, 100},
	     250,
	     150},
	    {"one rotated",
	     {{"a", 100, 50, {100, 100}, 90}, {"b", 10, 10, {200, 200}, 0}},
	     {50, 100},
	     160,
	     110},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		zub_scene_t *scene = zub_scene_create("canvas");
		std::vector<zub_sceneitem_t *> items;
		std::vector<Point> before;
		for (const Placed &p : c.members) {
			zub_sceneitem_t *item = add_block(scene, p.name, p.width, p.height);
			struct vec2 pos;
			vec2_set(&pos, p.pos.x, p.pos.y);
			zub_sceneitem_set_pos(item, &pos);
			zub_sceneitem_set_rot(item, p.rot);
			items.push_back(item);
			// Taken while the items are still directly in the scene, as the reference for the
			// check after grouping.
			before.push_back(screen_origin(item, nullptr));
		}

		// Position and size of the group are ready when this returns; the checks below run no pass
		// first.
		zub_sceneitem_t *group =
		    zub_scene_insert_group(scene, "g", items.data(), items.size());
		ASSERT_NE(group, nullptr);
		EXPECT_EQ(zub_sceneitem_get_group(scene, items[0]), group);
		EXPECT_EQ(zub_sceneitem_get_group(scene, group), nullptr);
		EXPECT_EQ(zub_source_get_width(group->source), c.group_cx);
		EXPECT_EQ(zub_source_get_height(group->source), c.group_cy);
		struct vec2 gpos;
		zub_sceneitem_get_pos(group, &gpos);
		EXPECT_NEAR(gpos.x, c.group_pos.x, 0.01f);
		EXPECT_NEAR(gpos.y, c.group_pos.y, 0.01f);
		for (size_t i = 0; i < items.size(); i++) {
			// The members' own positions are now relative to the group, so only the combined point
			// can be compared with the earlier one.
			Point now = screen_origin(items[i], group);
			EXPECT_NEAR(now.x, before[i].x, 0.01f);
			EXPECT_NEAR(now.y, before[i].y, 0.01f);
		}

		/* Turning the group and dissolving it leaves every copy where its member
		 * was drawn. */
		zub_sceneitem_set_rot(group, 30);
		// Has to be collected before ungrouping, which puts copies in the scene; the pointers in
		// "items" are not used after that.
		std::vector<Point> turned;
		for (zub_sceneitem_t *item : items)
			turned.push_back(screen_origin(item, group));
		zub_sceneitem_group_ungroup(group);
		ASSERT_EQ(names(scene).size(), items.size());
		// Brings the transforms of the copies up to date before they are read.
		zub_scene_prune_sources(scene);
		size_t i = 0;
		// Matching by index relies on the copies keeping the members' order, bottom first.
		for (zub_sceneitem_t *copy = scene->first_item; copy; copy = copy->next, i++) {
			Point now = screen_origin(copy, nullptr);
			EXPECT_NEAR(now.x, turned[i].x, 0.05f);
			EXPECT_NEAR(now.y, turned[i].y, 0.05f);
		}
		zub_scene_release(scene);
	}
}

TEST_F(ScenesTest, MovingAMemberResizesTheGroupAtTheNextFrame)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	zub_sceneitem_t *a = add_block(scene, "a", 100, 100);
	zub_sceneitem_t *b = add_block(scene, "b", 50, 50);
	struct vec2 pos = {{{100, 100}}};
	zub_sceneitem_set_pos(a, &pos);
	vec2_set(&pos, 300, 200);
	zub_sceneitem_set_pos(b, &pos);
	zub_sceneitem_t *items[] = {a, b};
	// The group now starts at (100, 100) and is 250 x 150, with a at (0, 0) and b at (200, 100)
	// inside it.
	zub_sceneitem_t *group = zub_scene_insert_group(scene, "g", items, 2);

	/* Inside the group the move waits for the pass. */
	vec2_set(&pos, 300, 100);
	// The position counts from the group's corner, so b now reaches 300 + 50 = 350, which is the
	// width expected after the pass.
	zub_sceneitem_set_pos(b, &pos);
	EXPECT_TRUE(b->update_transform);
	zub_scene_prune_sources(scene);
	EXPECT_FALSE(b->update_transform);
	EXPECT_EQ(zub_source_get_width(group->source), 350u);
	// The box still begins at a's corner, so the resize must not shift a on screen.
	Point still = screen_origin(a, group);
	EXPECT_NEAR(still.x, 100.0f, 0.01f);
	EXPECT_NEAR(still.y, 100.0f, 0.01f);

	/* While deferred the size stays; the end asks the next pass for it. */
	zub_sceneitem_defer_group_resize_begin(group);
	zub_sceneitem_set_pos(b, &pos);
	vec2_set(&pos, 0, 0);
	// b now lies within a, so the box shrinks to a's 100 x 100, but only once the deferral has
	// ended and a pass has run.
	zub_sceneitem_set_pos(b, &pos);
	zub_scene_prune_sources(scene);
	EXPECT_EQ(zub_source_get_width(group->source), 350u);
	zub_sceneitem_defer_group_resize_end(group);
	zub_scene_prune_sources(scene);
	EXPECT_EQ(zub_source_get_width(group->source), 100u);

	/* An emptied group keeps its last size. */
	zub_sceneitem_group_remove_item(group, a);
	// Removing a member resizes the group at once, with no pass in between: only b with its width
	// of 50 is left.
	EXPECT_EQ(zub_source_get_width(group->source), 50u);
	zub_sceneitem_group_remove_item(group, b);
	EXPECT_EQ(zub_source_get_width(group->source), 50u);
	// b left the group last and yet is lowest, so a removed item goes to the bottom of the scene
	// and not directly below the group.
	EXPECT_EQ(names(scene), (std::vector<std::string>{"b", "a", "g"}));
	zub_scene_release(scene);
}

TEST_F(ScenesTest, GroupWithoutInverseKeepsItsItemsPlacement)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	zub_sceneitem_t *group = zub_scene_add_group(scene, "g");
	zub_sceneitem_t *item = add_block(scene, "a", 10, 10);
	struct vec2 pos = {{{40, 30}}}, scale = {{{2, 3}}};
	zub_sceneitem_set_pos(item, &pos);
	// Scale and rotation differ from the defaults, so a reset while joining the group would be
	// noticed.
	zub_sceneitem_set_scale(item, &scale);
	zub_sceneitem_set_rot(item, 15);
	// A group scaled to 0 squeezes all points into one, so no inverse exists to convert the item's
	// placement with.
	struct vec2 zero = {{{0, 0}}};
	zub_sceneitem_set_scale(group, &zero);

	zub_sceneitem_group_add_item(group, item);
	struct vec2 got;
	zub_sceneitem_get_pos(item, &got);
	// Only a finite position is asked for: a division by the zero scale would leave infinity or
	// NaN in the item.
	EXPECT_TRUE(std::isfinite(got.x) && std::isfinite(got.y));
	zub_sceneitem_get_scale(item, &got);
	EXPECT_FLOAT_EQ(got.x, 2.0f);
	EXPECT_FLOAT_EQ(got.y, 3.0f);
	EXPECT_FLOAT_EQ(zub_sceneitem_get_rot(item), 15.0f);
	zub_scene_release(scene);
}

TEST_F(ScenesTest, GroupEditingRefusals)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	zub_scene_t *other = zub_scene_create("other");
	zub_sceneitem_t *a = add_block(scene, "a", 10, 10);
	zub_sceneitem_t *b = add_block(scene, "b", 10, 10);
	zub_sceneitem_t *foreign = add_block(other, "f", 10, 10);
	zub_sceneitem_t *g1 = zub_scene_add_group(scene, "g1");
	zub_sceneitem_t *g2 = zub_scene_add_group(scene, "g2");
	// Done before the refresh counter is connected, so this allowed change is not counted among
	// the refused ones.
	zub_sceneitem_group_add_item(g1, a);
	SignalCounter &refresh = counter(scene, "refresh");
	size_t sources_before = 0;
	// The callback adds one to the number behind "p" and returns true to go on to the next source.
	// Comparing the totals shows whether a refused call left a group source behind.
	zub_enum_sources([](void *p, zub_source_t *) { return ++*(size_t *)p, true; },
			 &sources_before);

	/* A group among the items, or an item of another scene: nothing made. */
	zub_sceneitem_t *with_group[] = {b, g2};
	EXPECT_EQ(zub_scene_insert_group(scene, "x", with_group, 2), nullptr);
	zub_sceneitem_t *with_foreign[] = {b, foreign};
	EXPECT_EQ(zub_scene_insert_group(scene, "x", with_foreign, 2), nullptr);
	size_t sources_after = 0;
	zub_enum_sources([](void *p, zub_source_t *) { return ++*(size_t *)p, true; },
			 &sources_after);
	EXPECT_EQ(sources_after, sources_before);

	/* Removing a member through a group that does not hold it is refused. */
	zub_sceneitem_group_remove_item(g2, a);
	// For a member, "parent" is the scene inside the group and not the scene that holds the group,
	// so these two checks show that neither item changed place.
	EXPECT_EQ(a->parent, zub_sceneitem_group_get_scene(g1));
	zub_sceneitem_group_remove_item(g1, b);
	EXPECT_EQ(b->parent, scene);
	EXPECT_EQ(refresh.count, 0);
	EXPECT_EQ(names(zub_sceneitem_group_get_scene(g1)), std::vector<std::string>{"a"});

	EXPECT_EQ(zub_scene_get_group(scene, "g2"), g2);
	// A block of that name exists, but the lookup by name returns groups only.
	EXPECT_EQ(zub_scene_get_group(scene, "b"), nullptr);
	EXPECT_EQ(zub_scene_get_group(scene, ""), nullptr);
	EXPECT_EQ(zub_sceneitem_group_get_scene(b), nullptr);
	zub_scene_release(other);
	zub_scene_release(scene);
}

TEST_F(ScenesTest, ReorderWithGroupsMovesMembersAcross)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	zub_sceneitem_t *a = add_block(scene, "a", 10, 10);
	zub_sceneitem_t *b = add_block(scene, "b", 10, 10);
	struct vec2 pos = {{{50, 60}}};
	zub_sceneitem_set_pos(b, &pos);
	zub_sceneitem_t *items[] = {a};
	zub_sceneitem_t *group = zub_scene_insert_group(scene, "g", items, 1);
	SignalCounter &reorder = counter(scene, "reorder");

	// Each entry pairs an item with its group, null meaning directly in the scene. The list runs
	// from the bottom up, with members after their group's own entry.
	struct zub_sceneitem_order_info current[] = {{nullptr, group}, {group, a}, {nullptr, b}};
	// The list equals the present order, so the call returns false and sends no signal.
	EXPECT_FALSE(zub_scene_reorder_items2(scene, current, 3));
	EXPECT_EQ(reorder.count, 0);

	/* b moves into the group, a out of it, and both keep their place on screen. */
	struct zub_sceneitem_order_info next[] = {{nullptr, a}, {nullptr, group}, {group, b}};
	EXPECT_TRUE(zub_scene_reorder_items2(scene, next, 3));
	// Two items change their parent and the order changes too, yet the scene reports it as one
	// signal.
	EXPECT_EQ(reorder.count, 1);
	EXPECT_EQ(names(scene), (std::vector<std::string>{"a", "g"}));
	EXPECT_EQ(b->parent, zub_sceneitem_group_get_scene(group));
	// b's position now counts from the group, so the group's transform has to be added to find it
	// at (50, 60) again.
	Point screen = screen_origin(b, group);
	EXPECT_NEAR(screen.x, 50.0f, 0.01f);
	EXPECT_NEAR(screen.y, 60.0f, 0.01f);
	zub_scene_release(scene);
}

TEST_F(ScenesTest, DissolvedGroupNoLongerCountsAsShownInItsScene)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	// The show counts below rest on the scene itself being shown; the call is paired with the
	// deactivation at the end.
	zub_source_activate(scene->source, 0);
	zub_sceneitem_t *a = add_block(scene, "a", 10, 10);
	zub_sceneitem_t *items[] = {a};
	zub_sceneitem_t *group = zub_scene_insert_group(scene, "g", items, 1);
	// Takes a reference of its own, because the group item is gone after ungrouping and its source
	// must still be readable then.
	zub_source_t *group_source = zub_source_get_ref(group->source);
	// Fetched now because the item a is replaced by a copy. No reference is taken: the copy in the
	// scene keeps the source alive.
	zub_source_t *member_source = a->source;
	EXPECT_EQ(group_source->show_refs, 1);

	zub_sceneitem_group_ungroup2(group, false);
	EXPECT_EQ(group_source->show_refs, 0);
	/* The copy in the scene shows the member's source; the group no longer does. */
	EXPECT_EQ(member_source->show_refs, 1);
	zub_source_release(group_source);
	zub_source_deactivate(scene->source, 0);
	zub_scene_release(scene);
}
