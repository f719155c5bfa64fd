/* The media settings dialog's and the games badge's widget-free rules: the button a base
 * width picks, the bitrate a clarity level aims at, the reading of list texts as numbers,
 * the presets and the badge's place. */
#include "models/games-badge.h"
#include "models/media-setting-model.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace media_setting;

TEST(MediaSettingModel, BaseWidthPicksItsButton)
{
	const struct {
		int width, button;
	} cases[] = {{544, kNormal}, {704, kHigh},   {960, kHigh}, {1280, kHigh}, {1056, kSuper},
		     {1440, kSuper}, {1920, kSuper}, {720, -1},    {0, -1},       {-544, -1}};
	for (const auto &c : cases)
		EXPECT_EQ(ButtonForBaseWidth(c.width), c.button) << c.width;
}

TEST(MediaSettingModel, LevelsAimAtTheirBitratesAndButtonsHoldTheirLevels)
{
	const int targets[][2] = {{1, 2000}, {2, 3000}, {3, 3500},
				  {0, 2500}, {4, 2500}, {-1, 2500}};
	for (const auto &t : targets)
		EXPECT_EQ(TargetBitrate(t[0]), t[1]) << t[0];
	EXPECT_EQ(DefaultClarityLevel(kSuper), 3);
	EXPECT_EQ(DefaultClarityLevel(kHigh), 2);
	EXPECT_EQ(DefaultClarityLevel(kNormal), 1);
	EXPECT_EQ(DefaultClarityLevel(kFourth), 0);
}

TEST(MediaSettingModel, OnlyWholeNumbersAreRead)
{
	const struct {
		const char *text;
		bool ok;
		int value;
	} cases[] = {{"2500", true, 2500}, {" 25 ", true, 25},       {"-1", true, -1},
		     {"", false, 0},       {"4k", false, 0},         {"25.5", false, 0},
		     {"abc", false, 0},    {"99999999999", false, 0}};
	for (const auto &c : cases) {
		int value = 0;
		EXPECT_EQ(ParseNumber(c.text, value), c.ok) << c.text;
		if (c.ok)
			EXPECT_EQ(value, c.value) << c.text;
	}
}

TEST(MediaSettingModel, PresetsListThreeSizesOfTheirClass)
{
	const char *bitrates[] = {"3500", "2500", "2000"};
	for (int button = kSuper; button <= kNormal; button++) {
		const Preset *preset = PresetOf(button);
		ASSERT_NE(preset, nullptr);
		EXPECT_STREQ(preset->bitrate, bitrates[button]);
		for (const PresetResolution &r : preset->resolutions) {
			/* Every label ends with its own size. */
			const std::string size =
			    std::to_string(r.width) + "x" + std::to_string(r.height);
			const std::string label = r.label;
			EXPECT_EQ(label.substr(label.size() - size.size()), size) << label;
		}
	}
	EXPECT_EQ(PresetOf(kFourth), nullptr);
	EXPECT_EQ(StartBitrates().front(), "5000");
	EXPECT_EQ(StartBitrates().size(), 7u);
}

TEST(GamesBadge, PlacedUnderTheButtonsMiddleAboveTheWindowBottom)
{
	/* A 50-wide button at 10 and a 61-wide badge: 10 + 25 - 5 (half of 11, integer). */
	EXPECT_EQ(games_badge::BadgeX(10, 50, 61), 30);
	EXPECT_EQ(games_badge::BadgeX(10, 50, 50), 35);
	EXPECT_EQ(games_badge::BadgeX(0, 50, 20), 40);
	/* Bottom 799, height 31: 799 + 15 - 31 - 50. */
	EXPECT_EQ(games_badge::BadgeScreenY(799, 31), 733);
	EXPECT_EQ(games_badge::BadgeScreenY(0, 0), -50);
}
