/* The studio SEI unit byte for byte: its head, the size byte, the identifier, the text
 * length and the trailing bytes for texts of both parities, a payload past 255 bytes, and
 * the provider's JSON text with the wall-clock time. */
#include "studio-sei.h"

#include "text-helpers.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

std::vector<uint8_t> Unit(const std::string &text)
{
	std::vector<uint8_t> out(4096, 0xAA);
	out.resize(BuildStudioSeiUnit(text, out.data(), out.size()));
	return out;
}

TEST(StudioSei, UnitLayoutForBothParities)
{
	struct Case {
		size_t text_length;
		uint8_t size_byte;
		size_t w; /* header byte through the text */
		std::vector<uint8_t> tail;
	} cases[] = {
	    {49, 0x43, 70, {0x00, 0x80}},
	    {50, 0x44, 71, {0x80}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text_length);
		const std::string text(c.text_length, 'x');
		const std::vector<uint8_t> unit = Unit(text);
		ASSERT_EQ(unit.size(), 76u);
		EXPECT_EQ(4 + c.w + c.tail.size(), unit.size());
		const uint8_t head[] = {0x00, 0x00, 0x00, 0x01, 0x06, 0x05};
		EXPECT_EQ(memcmp(unit.data(), head, sizeof(head)), 0);
		EXPECT_EQ(unit[6], c.size_byte);
		EXPECT_EQ(std::string(unit.begin() + 7, unit.begin() + 23), "tavia9a427d1tzub");
		EXPECT_EQ(unit[23], 0);
		EXPECT_EQ(unit[24], c.text_length);
		EXPECT_EQ(std::string(unit.begin() + 25, unit.begin() + 25 + c.text_length), text);
		EXPECT_EQ(std::vector<uint8_t>(unit.end() - c.tail.size(), unit.end()), c.tail);
		/* From the header byte on the unit has an even length. */
		EXPECT_EQ((unit.size() - 4) % 2, 0u);
	}
}

TEST(StudioSei, LongPayloadSizeIsCodedInFFBytes)
{
	/* P = 300 + 18 = 318 = 255 + 63. */
	const std::string text(300, 'y');
	const std::vector<uint8_t> unit = Unit(text);
	ASSERT_GT(unit.size(), 10u);
	EXPECT_EQ(unit[6], 0xFF);
	EXPECT_EQ(unit[7], 63);
	EXPECT_EQ(std::string(unit.begin() + 8, unit.begin() + 24), "tavia9a427d1tzub");
	EXPECT_EQ(unit[24], 300 >> 8);
	EXPECT_EQ(unit[25], 300 & 0xFF);
	/* W = 1 + 1 + 2 + 16 + 2 + 300 = 322, even: 00 80 follow. */
	EXPECT_EQ(unit.size(), 4u + 322 + 2);
	EXPECT_EQ(unit[unit.size() - 2], 0x00);
	EXPECT_EQ(unit.back(), 0x80);
	/* A unit that does not fit is refused. */
	std::vector<uint8_t> small(64);
	EXPECT_EQ(BuildStudioSeiUnit(text, small.data(), small.size()), 0u);
}

TEST(StudioSei, ProviderCarriesTheTimeAndZeroes)
{
	const int64_t before = GetLocalTimeMs();
	uint8_t *data = nullptr;
	uint32_t size = 12345;
	ASSERT_EQ(GetStudioSeiData(&data, &size), 0);
	const int64_t after = GetLocalTimeMs();
	ASSERT_NE(data, nullptr);
	ASSERT_EQ(size, 76u);

	const size_t length = (size_t(data[23]) << 8) | data[24];
	EXPECT_EQ(length, 49u);
	const std::string text(reinterpret_cast<const char *>(data) + 25, length);
	EXPECT_EQ(text.compare(0, 17, "{\"mid\":\"0\",\"ts\":\""), 0) << text;
	EXPECT_EQ(text.substr(text.size() - 19), "\",\"w\":\"0\",\"h\":\"0\" }") << text;
	cJSON *json = cJSON_Parse(text.c_str());
	ASSERT_TRUE(json);
	const int64_t ts = std::stoll(cJSON_GetObjectItem(json, "ts")->valuestring);
	EXPECT_GE(ts, before);
	EXPECT_LE(ts, after);
	EXPECT_STREQ(cJSON_GetObjectItem(json, "mid")->valuestring, "0");
	cJSON_Delete(json);

	/* No two zero bytes in a row after the start code: nothing to escape. */
	for (uint32_t i = 4; i + 1 < size - 2; i++)
		EXPECT_FALSE(data[i] == 0 && data[i + 1] == 0) << i;
	/* The text for another state. */
	StudioSeiState state;
	state.mid = 7;
	state.width = 1280;
	state.height = -1;
	EXPECT_EQ(StudioSeiText(state, 1700000000123),
		  "{\"mid\":\"7\",\"ts\":\"1700000000123\",\"w\":\"1280\",\"h\":\"-1\" }");
}

} // namespace
