// The luma wipe opens only the pictures its module lists: names that reach elsewhere, or
// are simply not listed, are refused with a warning and load nothing.
#include "scene-transitions-test.h"

#include "luma-wipe.h"

TEST_F(SceneTransitionsTest, LumaWipeLoadsOnlyListedPictures)
{
	const struct {
		const char *name;
		bool loaded;
	} cases[] = {
	    {"linear-h.png", true},
	    {"radial.png", true},
	    {"../luma_wipes/linear-h.png", false},
	    {"../../../../etc/hostname", false},
	    {"/etc/hostname", false},
	    {"..\\linear-h.png", false},
	    {"sub/linear-h.png", false},
	    {"linear-h.png/..", false},
	    {"not-listed.png", false},
	};
	for (const auto &c : cases) {
		log.clear();
		zub_data_t *s = zub_data_create();
		zub_data_set_string(s, "luma_image", c.name);
		zub_source_t *tr = zub_source_create("wipe_transition", "wipe", s, nullptr);
		zub_data_release(s);
		auto *lwipe = static_cast<struct luma_wipe_info *>(zub_obj_get_data(tr));
		ASSERT_NE(lwipe, nullptr) << c.name;

		EXPECT_EQ(lwipe->luma_image.texture != nullptr, c.loaded) << c.name;
		const std::string warning =
		    std::string("Luma wipe image '") + c.name + "' is not one of the listed wipes";
		EXPECT_EQ(log.has(LOG_WARNING, warning), !c.loaded) << c.name;
		zub_source_release(tr);
	}
}

/* A refused name leaves the picture that was loaded before in place. */
TEST_F(SceneTransitionsTest, LumaWipeKeepsItsPictureWhenANewNameIsRefused)
{
	zub_source_t *tr = transition("wipe_transition");
	auto *lwipe = static_cast<struct luma_wipe_info *>(zub_obj_get_data(tr));
	ASSERT_NE(lwipe->luma_image.texture, nullptr);
	gs_texture_t *before = lwipe->luma_image.texture;

	zub_data_t *s = zub_data_create();
	zub_data_set_string(s, "luma_image", "../../secret.png");
	zub_source_update(tr, s);
	zub_data_release(s);
	zub_source_video_tick(tr, 0.0f);
	EXPECT_EQ(lwipe->luma_image.texture, before);
	zub_source_release(tr);
}
