/* The magic cookie parser over well-formed and damaged ES descriptors. */
#include "ca-cookie.h"

#include <gtest/gtest.h>

namespace
{

// Feeds the cookie parser descriptors assembled by hand. cookie() wraps these two bytes in tag 5,
// that in tag 4 and that in tag 3, and the tests pass the result whole, cut short at each smaller
// size, and in damaged shapes. Success must hand back exactly these bytes, while a failure after a
// cut must also leave the output empty.
const std::vector<uint8_t> asc = {0x11, 0x90};

/* An ES descriptor around asc; long: lengths in four bytes. */
std::vector<uint8_t> cookie(bool long_lengths)
{
	// The long form puts three 0x80 bytes first, which carry a continuation bit and no value, so
	// length 2 becomes 80 80 80 02. One final byte is enough only while lengths stay below 128;
	// the largest here is 28.
	auto put = [&](std::vector<uint8_t> &out, uint8_t tag, size_t len) {
		out.push_back(tag);
		if (long_lengths) {
			out.push_back(0x80);
			out.push_back(0x80);
			out.push_back(0x80);
		}
		out.push_back((uint8_t)len);
	};
	std::vector<uint8_t> specific;
	put(specific, 5, asc.size());
	specific.insert(specific.end(), asc.begin(), asc.end());
	std::vector<uint8_t> config;
	// The 13 counts the fixed bytes inserted below, ahead of the nested descriptor: 13 + 4 = 17 in
	// the short form, 13 + 7 = 20 in the long one.
	put(config, 4, 13 + specific.size());
	config.insert(config.end(), {0x40, 0x15, 0, 0, 0, 0, 1, 0xf4, 0, 0, 1, 0xf4, 0});
	config.insert(config.end(), specific.begin(), specific.end());
	std::vector<uint8_t> es;
	put(es, 3, 3 + config.size());
	es.insert(es.end(), {0, 0, 0});
	es.insert(es.end(), config.begin(), config.end());
	return es;
}

TEST(CoreAudioCookie, EitherLengthFormGivesTheSpecificInfo)
{
	for (bool long_lengths : {false, true}) {
		const std::vector<uint8_t> c = cookie(long_lengths);
		std::vector<uint8_t> out;
		EXPECT_TRUE(ca_cookie_specific_info(c.data(), c.size(), out)) << long_lengths;
		EXPECT_EQ(out, asc);
	}
}

TEST(CoreAudioCookie, EveryCutGivesNothing)
{
	for (bool long_lengths : {false, true}) {
		const std::vector<uint8_t> c = cookie(long_lengths);
		for (size_t n = 0; n < c.size(); n++) {
			// Starts with an element in it, so the emptiness check proves that a failed parse
			// clears old content.
			std::vector<uint8_t> out = {1};
			EXPECT_FALSE(ca_cookie_specific_info(c.data(), n, out)) << n;
			EXPECT_TRUE(out.empty());
		}
	}
}

TEST(CoreAudioCookie, DamagedDescriptorsGiveNothing)
{
	// Each entry breaks one rule: a length that continues past four bytes, a tag 5 that claims 9
	// bytes with one left, tag 6 where tag 5 belongs, and a tag 5 of length 0.
	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
	} cases[] = {
		{"five length bytes", {3, 0x80, 0x80, 0x80, 0x80, 0x01, 0, 0, 0}},
		{"specific info longer than the cookie",
		 {3, 20, 0, 0, 0, 4, 15, 0x40, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 9, 0x11}},
		{"no specific info", {3, 18, 0, 0, 0, 4, 13, 0x40, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0,
				      0, 0, 6, 1, 2}},
		{"empty specific info", {3, 5, 0, 0, 0, 4, 0, 5, 0}},
	};
	for (const Case &c : cases) {
		std::vector<uint8_t> out;
		EXPECT_FALSE(ca_cookie_specific_info(c.bytes.data(), c.bytes.size(), out)) << c.what;
	}
	std::vector<uint8_t> out;
	EXPECT_FALSE(ca_cookie_specific_info(nullptr, 10, out));
}

} // namespace
