/* The channel stays' layouts without widgets: the co-host member regions on each canvas
 * shape, the uid texts, the layout JSON texts against golden files with a fixed clock,
 * and the co-host window's studio sound ring. */
#include "link-audio-mix.h"
#include "link-layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{

// Handed to the JSON builders as their clock, so that no run's own time enters the texts compared
// with the golden files.
int64_t FixedClock()
{
	return 1765700000123;
}

// Width and height are fractions of the canvas, so 1.0 covers it whole. The position keeps the
// default of the type, which the first test expects to be 0 for x.
TranscodeRegion Full(const std::string &uid)
{
	TranscodeRegion r;
	r.uid = uid;
	r.width = r.height = 1.0f;
	return r;
}

// Binary mode keeps the bytes as stored. Trailing newlines are cut so that a golden file may end
// in one although the built text does not. A file that cannot be opened gives an empty text.
std::string Golden(const char *name)
{
	std::ifstream in(std::string(LINK_GOLDEN_DIR) + "/" + name, std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(in)), {});
	while (!text.empty() && text.back() == '\n')
		text.pop_back();
	return text;
}

TEST(LinkLayout, MembersStackBesideTheHostOnEveryCanvasShape)
{
	// x and w are fractions of the canvas width, h and ys of its height. At 1280x720 the column
	// starts at 0.71875 * 1280 = 920 and is 360 wide, which reaches the right edge. At 736x1280 x
	// + w is 0.96875, which leaves 23 pixels free on the right. ys follows the members' order: the
	// first one sits lowest and later ones go above it.
	struct Case {
		int32_t width, height;
		int members;
		float x, w, h;
		std::vector<float> ys;
	} cases[] = {
	    /* Wider than 1.45: a narrow column, full height for one member. */
	    {1280, 720, 1, 0.71875f, 0.28125f, 1.0f, {0.0f}},
	    {1280, 720, 2, 0.71875f, 0.28125f, 0.5f, {0.5f, 0.0f}},
	    {960, 720, 1, 0.625f, 0.375f, 1.0f, {0.0f}},
	    /* Exactly 1.45 is not wider than 1.45. */
	    {1856, 1280, 1, 0.625f, 0.375f, 1.0f, {0.0f}},
	    /* 720 wide is raised to 736 on joining: landscape. */
	    {736, 720, 1, 0.625f, 0.375f, 1.0f, {0.0f}},
	    {736, 1280, 4, 0.59943199f, 0.36931801f, 0.203125f,
	     {0.696875f, 0.484319f, 0.271763f, 0.059208f}},
	    {640, 640, 2, 0.59943199f, 0.36931801f, 0.203125f, {0.696875f, 0.484319f}},
	};
	for (const Case &c : cases) {
		// The host's region carries the uid that is passed to LayoutLinkRegions below. That uid
		// marks the one region the layout must leave alone.
		std::vector<TranscodeRegion> regions{Full("1001")};
		for (int m = 0; m < c.members; m++)
			regions.push_back(Full(std::to_string(2000 + m)));
		LayoutLinkRegions(regions, c.width, c.height, 1001);
		const std::string at = std::to_string(c.width) + "x" + std::to_string(c.height);
		/* The host's region is never moved. */
		EXPECT_EQ(regions[0].x, 0.0f) << at;
		EXPECT_EQ(regions[0].width, 1.0f) << at;
		EXPECT_EQ(regions[0].height, 1.0f) << at;
		for (int m = 0; m < c.members; m++) {
			const TranscodeRegion &r = regions[m + 1];
			EXPECT_FLOAT_EQ(r.x, c.x) << at << " member " << m;
			EXPECT_FLOAT_EQ(r.width, c.w) << at << " member " << m;
			EXPECT_FLOAT_EQ(r.height, c.h) << at << " member " << m;
			// The portrait ys are written with six decimals, so they are compared within a
			// tolerance, not as exact floats.
			EXPECT_NEAR(r.y, c.ys[m], 1e-6) << at << " member " << m;
		}
	}
	// 720 / 32 is 22.5, which goes up to 23 * 32 = 736. A value that is already a multiple, such
	// as 1280 = 40 * 32, stays as it is.
	EXPECT_EQ(RaiseToMultipleOf32(1270), 1280);
	EXPECT_EQ(RaiseToMultipleOf32(1280), 1280);
	EXPECT_EQ(RaiseToMultipleOf32(720), 736);
}

TEST(LinkLayout, HighUidsAreSignedTextsAndLeaveByTheSameId)
{
	// This is 2147483653. Read as a signed 32-bit number it is 2147483653 - 4294967296 =
	// -2147483643, the text expected below.
	const uint32_t high = 2147483648u + 5u;
	EXPECT_EQ(RegionUidText(high), "-2147483643");
	EXPECT_EQ(RegionUidText(77), "77");
	std::vector<TranscodeRegion> regions{Full("1001"), Full(RegionUidText(high)), Full("77")};
	// An id that no region has gives false and removes nothing: two regions are left after the one
	// real removal that follows.
	EXPECT_FALSE(RemoveRegionOf(regions, 9999));
	EXPECT_TRUE(RemoveRegionOf(regions, high));
	ASSERT_EQ(regions.size(), 2u);
	EXPECT_EQ(regions[1].uid, "77");
}

TEST(LinkLayout, CoHostJsonListsOnlyTheMembers)
{
	TranscodeLayout layout;
	layout.layoutRegions = {Full("1001"), Full("2001"), Full("-2147483643")};
	LayoutLinkRegions(layout.layoutRegions, 1280, 720, 1001);
	EXPECT_EQ(BuildLinkLayoutJson(layout, 1280, 720, "acc-7", 1001, FixedClock),
		  Golden("co-host-two-members.json"));
	layout.layoutRegions = {Full("1001")};
	EXPECT_EQ(BuildLinkLayoutJson(layout, 1280, 720, "acc-7", 1001, FixedClock),
		  Golden("co-host-alone.json"));
	TranscodeLayout portrait;
	portrait.layoutRegions = {Full("1001"), Full("2001")};
	LayoutLinkRegions(portrait.layoutRegions, 736, 1280, 1001);
	EXPECT_EQ(BuildLinkLayoutJson(portrait, 736, 1280, "acc-7", 1001, FixedClock),
		  Golden("co-host-portrait.json"));
}

// The regions are placed by hand, the host on the left half and the opponent on the right, because
// this builder is tested without LayoutLinkRegions. It takes no host uid.
TEST(LinkLayout, PkJsonHasTheHostFirstAndFalseBackground)
{
	TranscodeLayout layout;
	TranscodeRegion host = Full("1001"), opponent = Full("3003");
	host.width = 0.5f;
	opponent.x = 0.5f;
	opponent.width = 0.5f;
	layout.layoutRegions = {host, opponent};
	layout.relayRegions = {host, opponent};
	EXPECT_EQ(BuildPkLayoutJson(layout, 1280, 720, "acc-7", FixedClock),
		  Golden("pk-host-and-opponent.json"));
}

TEST(LinkAudioMix, RingDropsWhatOverflowsAndAddsWithSaturation)
{
	LinkAudioMix mix;
	const std::vector<int16_t> studio{1000, -1000, 30000, -30000};
	// Sizes are in bytes, not samples: four 16-bit samples make 8.
	EXPECT_TRUE(mix.Append(reinterpret_cast<const uint8_t *>(studio.data()), 8));
	std::vector<int16_t> frame{10, 10, 10000, -10000};
	/* Fewer bytes buffered than the frame takes: the frame passes unmixed. */
	std::vector<int16_t> big(8, 5);
	// The refused call must also leave the ring as it was, since the next MixInto still finds all
	// 8 bytes.
	EXPECT_FALSE(mix.MixInto(big.data(), 16));
	EXPECT_EQ(big, std::vector<int16_t>(8, 5));
	EXPECT_TRUE(mix.MixInto(frame.data(), 8));
	// 10 + 1000 and 10 - 1000 fit. 10000 + 30000 = 40000 is held at 32767 and -10000 - 30000 at
	// -32768, where a plain 16-bit addition would wrap to the opposite sign.
	EXPECT_EQ(frame, (std::vector<int16_t>{1010, -990, 32767, -32768}));
	EXPECT_EQ(mix.Buffered(), 0u);

	// Ten blocks offer 40960 bytes, which fills the ring to its capacity. After that not even a
	// single sample of 2 bytes is taken, and the count stays put.
	std::vector<uint8_t> block(4096, 1);
	for (int i = 0; i < 10; i++)
		EXPECT_TRUE(mix.Append(block.data(), block.size())) << i;
	EXPECT_EQ(mix.Buffered(), LinkAudioMix::kCapacity);
	EXPECT_FALSE(mix.Append(block.data(), 2));
	EXPECT_EQ(mix.Buffered(), LinkAudioMix::kCapacity);
}

} // namespace
