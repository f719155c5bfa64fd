/* The co-host and battle canvas rules, without a window: the master channel's picture by
 * link mode, the sliders' percent, the "online_type" rewrite, the battle zoom and the
 * portrait/landscape table. */
#include "models/co-host.h"

#include <gtest/gtest.h>

TEST(CoHostRules, TheMasterPictureIsSmallVideoForSixOutputSizeForTwentyOneAndSoundOtherwise)
{
	const struct {
		int mode;
		bool video;
		int width, height;
	} cases[] = {{6, true, 640, 360},    {21, true, 1920, 1080}, {11, false, 1280, 720},
		     {20, false, 1280, 720}, {7, false, 1280, 720},  {0, false, 1280, 720}};
	// The output size passed in is 1920 x 1080, and only mode 21 gives it back. Mode 6 has its own
	// 640 x 360, and the sound-only modes still carry 1280 x 720 with video false.
	for (const auto &c : cases) {
		const co_host::MasterPicture picture = co_host::MasterPictureOf(c.mode, 1920, 1080);
		EXPECT_EQ(picture.video, c.video) << c.mode;
		EXPECT_EQ(picture.width, c.width) << c.mode;
		EXPECT_EQ(picture.height, c.height) << c.mode;
	}
}

TEST(CoHostRules, TheSlidersGiveWholePercentsRoundedDown)
{
	// The full scale is 4096 and the fraction is cut: 40 * 100 / 4096 = 0.98 gives 0, 41 gives
	// 1.001 and so 1, 4095 gives 99.98 and so 99.
	const int cases[][2] = {{0, 0}, {40, 0}, {41, 1}, {2048, 50}, {4095, 99}, {4096, 100}};
	for (const auto &c : cases)
		EXPECT_EQ(co_host::SliderPercent(c[0]), c[1]) << c[0];
}

TEST(CoHostRules, OnlyAStoredNumberOnlineTypeThatDiffersIsRewritten)
{
	// The marker text shows that a false result leaves out as it was; one string serves all the
	// refusals up to the check below.
	std::string out = "untouched";
	EXPECT_FALSE(co_host::RewriteOnlineType("", 2, out));
	EXPECT_FALSE(co_host::RewriteOnlineType("not json", 2, out));
	EXPECT_FALSE(co_host::RewriteOnlineType("[1,2]", 2, out));
	EXPECT_FALSE(co_host::RewriteOnlineType("{\"online_type\":\"2\"}", 3, out));
	EXPECT_FALSE(co_host::RewriteOnlineType("{\"seats\":4}", 2, out));
	EXPECT_FALSE(co_host::RewriteOnlineType("{\"online_type\":2}", 2, out));
	EXPECT_EQ(out, "untouched");
	ASSERT_TRUE(co_host::RewriteOnlineType("{\"online_type\":1,\"seats\":[1,2]}", 0, out));
	EXPECT_EQ(out, "{\"online_type\":0,\"seats\":[1,2]}");
}

// In the cases a is width / 2 - 10 and b is height - 110, so a height of 100 makes b = -10.
TEST(CoHostRules, TheBattleZoomFollowsTheHeightOnAWidePreviewAndTheHalfWidthOtherwise)
{
	/* 800 x 1000: a = 390, b = 890, 390 / 890 is below 45 / 67 -> a / 704. */
	EXPECT_DOUBLE_EQ(co_host::PkZoomFactor(800, 1000), 390 / 704.0);
	/* 1000 x 800: a = 490, b = 690, 490 / 690 is above 45 / 67 -> b / 1280. */
	EXPECT_DOUBLE_EQ(co_host::PkZoomFactor(1000, 800), 690 / 1280.0);
	/* No height left: the half width. */
	EXPECT_DOUBLE_EQ(co_host::PkZoomFactor(600, 100), 290 / 704.0);
}

TEST(CoHostRules, TheOrientationTableSwapsKnownSizesAndRoundsTheWidthToThirtyTwo)
{
	// Going there and back need not restore a size: 960 x 720 becomes 704 x 1280, which becomes
	// 1280 x 720. Sizes outside the table keep their height: 1366 x 768 only widens to 1376 = 43 *
	// 32.
	const int cases[][4] = {{1280, 720, 704, 1280},   {960, 720, 704, 1280},
				{960, 540, 544, 960},     {704, 1280, 1280, 720},
				{704, 528, 544, 960},     {1920, 1080, 1056, 1920},
				{1440, 1080, 1056, 1920}, {1056, 1920, 1920, 1080},
				{544, 960, 960, 540},     {1366, 768, 1376, 768},
				{1280, 1024, 1280, 1024}};
	for (const auto &c : cases) {
		// The call overwrites both arguments, so it gets copies and the row stays whole for the
		// messages.
		int width = c[0], height = c[1];
		co_host::SwapOrientationSize(width, height);
		EXPECT_EQ(width, c[2]) << c[0] << "x" << c[1];
		EXPECT_EQ(height, c[3]) << c[0] << "x" << c[1];
	}
	EXPECT_EQ(co_host::RoundUpTo32(1366), 1376);
	EXPECT_EQ(co_host::RoundUpTo32(1280), 1280);
}
