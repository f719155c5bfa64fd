// A rendered scene on the built OpenGL module (headless Mesa): a plain block, a cropped
// one, a rotated one and one blended additively, compared pixel by pixel with a picture
// computed on the CPU from the same placements.
#include "scenes-test.h"

#include "core-gl-fixture.h"

#include <cmath>
#include <cstdlib>

namespace
{

const uint32_t RED = 0xff0000ff, GREEN = 0xff00ff00, BLUE = 0xffff0000, WHITE = 0xffffffff;
const int SIZE = 64;

/* One block as the reference draws it. */
struct RefItem {
	uint32_t width, height, left, right;
	float x, y, rot_deg;
	zub_sceneitem_crop crop;
	bool additive;
};

struct Rgb {
	int r, g, b;
};

Rgb unpack(uint32_t c)
{
	return {(int)(c & 0xff), (int)((c >> 8) & 0xff), (int)((c >> 16) & 0xff)};
}

/* The picture the scene must give: each pixel centre mapped back into every block, bottom
 * to top, with plain trigonometry. */
std::vector<Rgb> reference(const std::vector<RefItem> &items)
{
	std::vector<Rgb> out(SIZE * SIZE, Rgb{0, 0, 0});
	for (const RefItem &it : items) {
		double a = it.rot_deg * M_PI / 180.0;
		for (int py = 0; py < SIZE; py++) {
			for (int px = 0; px < SIZE; px++) {
				double dx = px + 0.5 - it.x, dy = py + 0.5 - it.y;
				double u = dx * std::cos(a) + dy * std::sin(a);
				double v = -dx * std::sin(a) + dy * std::cos(a);
				int visible_w = (int)it.width - it.crop.left - it.crop.right;
				int visible_h = (int)it.height - it.crop.top - it.crop.bottom;
				if (u < 0 || v < 0 || u >= visible_w || v >= visible_h)
					continue;
				double sx = u + it.crop.left;
				Rgb c = unpack(sx < it.width / 2.0 ? it.left : it.right);
				Rgb &dst = out[py * SIZE + px];
				if (it.additive)
					dst = {std::min(255, dst.r + c.r),
					       std::min(255, dst.g + c.g),
					       std::min(255, dst.b + c.b)};
				else
					dst = c;
			}
		}
	}
	return out;
}

class ScenesGlTest : public ScenesTest
{
      protected:
	void SetUp() override
	{
#if defined(__SANITIZE_THREAD__)
		/* Mesa's software rasteriser is not instrumented for the race detector. */
		GTEST_SKIP() << "rendering on Mesa is not checked under the race detector";
#endif
		ScenesTest::SetUp();
		graphics_ = core_gl_open(TAVI_GFX_OPENGL_MODULE, TAVI_CORE_EFFECT_DIR);
		ASSERT_NE(graphics_, nullptr);
		effect_ = zub->video.default_effect;
		zub->video.sdr_white_level = 300.0f;
		zub->video.base_width = SIZE;
		zub->video.base_height = SIZE;
	}

	/* The core owns the graphics object and the default effect from SetUp on and frees
	 * both at shutdown. */
	void TearDown() override
	{
		if (graphics_) {
			gs_texture_destroy(target_);
			gs_leave_context();
		}
		ScenesTest::TearDown();
	}

	/* Renders the scene as the graphics thread does for one frame and reads it back. */
	std::vector<Rgb> render(zub_scene_t *scene)
	{
		const std::vector<uint8_t> rgba = core_gl_draw(&target_, SIZE, [&] {
			zub_source_video_tick(scene->source, 0.016f);
			zub_source_video_render(scene->source);
		});
		std::vector<Rgb> out;
		for (size_t i = 0; i + 3 < rgba.size(); i += 4)
			out.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
		return out;
	}

	/* Places a block as described and returns its item. */
	zub_sceneitem_t *place(zub_scene_t *scene, const char *name, const RefItem &r)
	{
		zub_sceneitem_t *item = add_block(scene, name, r.width, r.height, r.left, r.right);
		struct vec2 pos;
		vec2_set(&pos, r.x, r.y);
		zub_sceneitem_set_pos(item, &pos);
		zub_sceneitem_set_rot(item, r.rot_deg);
		zub_sceneitem_set_crop(item, &r.crop);
		if (r.additive)
			zub_sceneitem_set_blending_mode(item, ZUB_BLEND_ADDITIVE);
		return item;
	}

	graphics_t *graphics_ = nullptr;
	gs_effect_t *effect_ = nullptr;
	gs_texture_t *target_ = nullptr;
};

int mismatches(const std::vector<Rgb> &got, const std::vector<Rgb> &want, std::string *first)
{
	int count = 0;
	for (size_t i = 0; i < want.size() && i < got.size(); i++) {
		const Rgb &g = got[i], &w = want[i];
		if (std::abs(g.r - w.r) > 2 || std::abs(g.g - w.g) > 2 || std::abs(g.b - w.b) > 2) {
			if (!count && first)
				*first = "(" + std::to_string(i % SIZE) + "," +
					 std::to_string(i / SIZE) + ") got " + std::to_string(g.r) +
					 "," + std::to_string(g.g) + "," + std::to_string(g.b) +
					 " want " + std::to_string(w.r) + "," +
					 std::to_string(w.g) + "," + std::to_string(w.b);
			count++;
		}
	}
	return count + (int)(want.size() - std::min(want.size(), got.size()));
}

} // namespace

TEST_F(ScenesGlTest, CroppedRotatedAndBlendedItemsMatchTheReference)
{
	const std::vector<RefItem> items = {
	    {16, 16, RED, RED, 0, 16, 0, {}, false},
	    {16, 8, RED, GREEN, 0, 0, 0, {8, 0, 0, 0}, false},
	    {16, 8, BLUE, WHITE, 40, 10, 90, {}, false},
	    {8, 8, BLUE, BLUE, 4, 20, 0, {}, true},
	};
	zub_scene_t *scene = zub_scene_create("canvas");
	const char *names_[] = {"plain", "cropped", "rotated", "blended"};
	for (size_t i = 0; i < items.size(); i++)
		place(scene, names_[i], items[i]);

	std::vector<Rgb> got = render(scene);
	ASSERT_EQ(got.size(), (size_t)(SIZE * SIZE));
	std::string first;
	EXPECT_EQ(mismatches(got, reference(items), &first), 0) << first;

	/* A few points by hand, so that the reference itself is checked too. */
	struct Spot {
		int x, y;
		Rgb colour;
	};
	const Spot spots[] = {
	    {2, 2, {0, 255, 0}},   /* the cropped block keeps only its green half */
	    {10, 2, {0, 0, 0}},    /* ... which is 8 pixels wide */
	    {36, 12, {0, 0, 255}}, /* the turned block runs downwards from (40, 10) */
	    {36, 20, {255, 255, 255}}, {44, 12, {0, 0, 0}},
	    {6, 22, {255, 0, 255}}, /* blue added onto red */
	    {14, 22, {255, 0, 0}},
	};
	for (const Spot &p : spots) {
		SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
		const Rgb &g = got[p.y * SIZE + p.x];
		EXPECT_EQ(g.r, p.colour.r);
		EXPECT_EQ(g.g, p.colour.g);
		EXPECT_EQ(g.b, p.colour.b);
	}

	/* Only the items that need one draw through their own texture. */
	EXPECT_EQ(zub_scene_find_source(scene, "plain")->item_render, nullptr);
	EXPECT_EQ(zub_scene_find_source(scene, "rotated")->item_render, nullptr);
	EXPECT_NE(zub_scene_find_source(scene, "cropped")->item_render, nullptr);
	EXPECT_NE(zub_scene_find_source(scene, "blended")->item_render, nullptr);
	zub_scene_release(scene);
}

TEST_F(ScenesGlTest, HiddenItemsAndGroupMembersDrawWhereTheirPlacementSays)
{
	std::vector<RefItem> items = {
	    {8, 8, RED, RED, 2, 2, 0, {}, false},
	    {8, 8, GREEN, GREEN, 20, 30, 0, {}, false},
	    {8, 8, BLUE, BLUE, 40, 40, 0, {}, false},
	};
	zub_scene_t *scene = zub_scene_create("canvas");
	zub_sceneitem_t *hidden = place(scene, "r", items[0]);
	zub_sceneitem_t *a = place(scene, "g", items[1]);
	zub_sceneitem_t *b = place(scene, "b", items[2]);
	zub_sceneitem_set_visible(hidden, false);
	zub_sceneitem_t *members[] = {a, b};
	zub_sceneitem_t *group = zub_scene_insert_group(scene, "group", members, 2);
	ASSERT_NE(group, nullptr);

	/* Moving the group by (4, -10) moves both members with it. */
	struct vec2 pos;
	zub_sceneitem_get_pos(group, &pos);
	pos.x += 4;
	pos.y -= 10;
	zub_sceneitem_set_pos(group, &pos);
	std::vector<RefItem> want = {items[1], items[2]};
	for (RefItem &r : want) {
		r.x += 4;
		r.y -= 10;
	}
	std::string first;
	EXPECT_EQ(mismatches(render(scene), reference(want), &first), 0) << first;
	zub_scene_release(scene);
}
