// Each transition's picture from a red slot A to a blue slot B at progress 0, 0.5 and 1,
// read at a point in the left and in the right part of the frame.
#include "scene-transitions-test.h"

namespace
{

/* What the left (x 4) and right (x 27) points of the middle row must show. */
enum Expect { A_RED, B_BLUE, MID, BLACK_FILL };

struct PictureCase {
	const char *id;
	const char *settings;
	float t;
	Expect left, right;
};

bool matches(const Rgba &c, Expect e)
{
	switch (e) {
	case A_RED:
		return near(c, 0x0000ff);
	case B_BLUE:
		return near(c, 0xff0000);
	case BLACK_FILL:
		return near(c, 0x000000);
	case MID:
		/* Half of each, no green: the same amount of red and blue. */
		return c.g <= 3 && std::abs(c.r - c.b) <= 3 && c.r >= 120 && c.r <= 200;
	}
	return false;
}

} // namespace

TEST_F(SceneTransitionsTest, PictureAtStartMiddleAndEnd)
{
	const PictureCase cases[] = {
	    /* A cut shows B as soon as the switch starts. */
	    {"cut_transition", nullptr, 0.0f, B_BLUE, B_BLUE},
	    {"cut_transition", nullptr, 0.5f, B_BLUE, B_BLUE},
	    {"cut_transition", nullptr, 1.0f, B_BLUE, B_BLUE},
	    {"fade_transition", nullptr, 0.0f, A_RED, A_RED},
	    {"fade_transition", nullptr, 0.5f, MID, MID},
	    {"fade_transition", nullptr, 1.0f, B_BLUE, B_BLUE},
	    {"fade_to_color_transition", nullptr, 0.0f, A_RED, A_RED},
	    {"fade_to_color_transition", nullptr, 0.5f, BLACK_FILL, BLACK_FILL},
	    {"fade_to_color_transition", nullptr, 1.0f, B_BLUE, B_BLUE},
	    /* Left by default: A moves out to the left, uncovering B on the right. */
	    {"swipe_transition", nullptr, 0.0f, A_RED, A_RED},
	    {"swipe_transition", nullptr, 0.5f, A_RED, B_BLUE},
	    {"swipe_transition", nullptr, 1.0f, B_BLUE, B_BLUE},
	    {"swipe_transition", "{\"direction\":\"right\"}", 0.5f, B_BLUE, A_RED},
	    /* Swiping in, B comes in from the right over A. */
	    {"swipe_transition", "{\"swipe_in\":true}", 0.5f, A_RED, B_BLUE},
	    {"swipe_transition", "{\"swipe_in\":true}", 0.0f, A_RED, A_RED},
	    {"slide_transition", nullptr, 0.0f, A_RED, A_RED},
	    {"slide_transition", nullptr, 0.5f, A_RED, B_BLUE},
	    {"slide_transition", nullptr, 1.0f, B_BLUE, B_BLUE},
	    {"slide_transition", "{\"direction\":\"right\"}", 0.5f, B_BLUE, A_RED},
	    /* The horizontal wipe turns the dark (left) side first. */
	    {"wipe_transition", nullptr, 0.0f, A_RED, A_RED},
	    {"wipe_transition", nullptr, 0.5f, B_BLUE, A_RED},
	    {"wipe_transition", nullptr, 1.0f, B_BLUE, B_BLUE},
	    {"wipe_transition", "{\"luma_invert\":true}", 0.5f, A_RED, B_BLUE},
	};

	for (const PictureCase &c : cases) {
		const std::string what = std::string(c.id) + " " + (c.settings ? c.settings : "") +
					 " t=" + std::to_string(c.t);
		zub_source_t *a = color("a", 32, 32, RED);
		zub_source_t *b = color("b", 32, 32, BLUE);
		zub_source_t *tr = transition(c.id, c.settings);
		ASSERT_NE(zub_obj_get_data(tr), nullptr) << what;

		std::vector<Rgba> p = picture_at(tr, a, b, c.t);
		const Rgba left = px(p, 4, 16), right = px(p, 27, 16);
		EXPECT_TRUE(matches(left, c.left)) << what << ": left " << str(left);
		EXPECT_TRUE(matches(right, c.right)) << what << ": right " << str(right);

		zub_source_release(tr);
		zub_source_release(a);
		zub_source_release(b);
	}
}

/* The switch point moves the full colour; its alpha byte is ignored. */
TEST_F(SceneTransitionsTest, FadeToColorSwitchPointAndOpaqueColour)
{
	const struct {
		const char *settings;
		float t;
		uint32_t rgb;
	} cases[] = {
	    {"{\"color\":16711935,\"switch_point\":0}", 0.0f, 0xff00ff},
	    {"{\"color\":16711935,\"switch_point\":100}", 0.999f, 0xff00ff},
	    {"{\"color\":65280,\"switch_point\":50}", 0.5f, 0x00ff00},
	};
	for (const auto &c : cases) {
		zub_source_t *a = color("a", 32, 32, RED);
		zub_source_t *b = color("b", 32, 32, BLUE);
		zub_source_t *tr = transition("fade_to_color_transition", c.settings);
		std::vector<Rgba> p = picture_at(tr, a, b, c.t);
		const Rgba mid = px(p, 16, 16);
		EXPECT_TRUE(near(mid, c.rgb, 4)) << c.settings << " t=" << c.t << ": " << str(mid);
		zub_source_release(tr);
		zub_source_release(a);
		zub_source_release(b);
	}
}

TEST_F(SceneTransitionsTest, FadeFromNothingDrawsBAloneAtItsProgress)
{
	zub_source_t *b = color("b", 32, 32, BLUE);
	zub_source_t *tr = transition("fade_transition");
	std::vector<Rgba> p = picture_at(tr, nullptr, b, 0.5f);
	const Rgba c = px(p, 16, 16);
	EXPECT_EQ(c.r, 0) << str(c);
	EXPECT_GT(c.b, 60) << str(c);
	EXPECT_LT(c.b, 230) << str(c);
	zub_source_release(tr);
	zub_source_release(b);
}

/* The fade's colour-space answer: the first preferred entry equal to its own, else the
 * last preferred one. */
TEST_F(SceneTransitionsTest, FadeAnswersAPreferredColourSpace)
{
	zub_source_t *tr = transition("fade_transition");
	const enum gs_color_space srgb_only[] = {GS_CS_SRGB};
	const enum gs_color_space two[] = {GS_CS_709_EXTENDED, GS_CS_SRGB_16F};
	EXPECT_EQ(zub_source_get_color_space(tr, 1, srgb_only), GS_CS_SRGB);
	EXPECT_EQ(zub_source_get_color_space(tr, 2, two), GS_CS_SRGB_16F);
	zub_source_release(tr);
}
