/* Start code search: the edge cases, and the word-at-a-time search against a plain scan. */
#include "zub-avc.h"
#include "zub-nal.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

struct search_case {
	const char *name;
	std::vector<uint8_t> bytes;
	size_t from;   /* where the range starts */
	long expected; /* offset of the result, -1 for the end of the range */
};

/* The first 00 00 01 in [from, size) with a byte after it, one earlier when a 00 inside
 * the range comes before it. */
long plain_search(const std::vector<uint8_t> &b, size_t from, size_t size)
{
	for (size_t i = from; i + 3 < size; i++) {
		if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1)
			return static_cast<long>(i > from && b[i - 1] == 0 ? i - 1 : i);
	}
	return -1;
}

} // namespace

TEST(StartCode, EdgeCases)
{
	const search_case cases[] = {
	    {"empty", {}, 0, -1},
	    {"only a start code at the end", {0, 0, 1}, 0, -1},
	    {"start code at the very end", {0x65, 0x88, 0, 0, 1}, 0, -1},
	    {"four-byte form at the end", {0x65, 0, 0, 0, 1}, 0, -1},
	    {"three-byte form at the start", {0, 0, 1, 0x65}, 0, 0},
	    {"four-byte form at the start", {0, 0, 0, 1, 0x65}, 0, 0},
	    {"four-byte form in the middle", {0x65, 0x88, 0, 0, 0, 1, 0x41}, 0, 2},
	    {"three-byte form in the middle", {0x65, 0x88, 0, 0, 1, 0x41}, 0, 2},
	    {"leading zero outside the range", {0, 0, 0, 1, 0x65}, 1, 1},
	    {"00 00 02 is no start code", {0, 0, 2, 0, 0, 1, 9}, 0, 3},
	    {"00 01 is no start code", {0, 1, 0x65, 0x88}, 0, -1},
	    {"long zero run", {0, 0, 0, 0, 0, 0, 1, 0x67}, 0, 3},
	    {"start code past a whole word", {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1, 6}, 0, 9},
	    {"start code across a word boundary", {1, 2, 3, 0, 0, 1, 7, 8, 9, 10}, 0, 3},
	    {"no zero at all", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0, -1},
	};
	for (const search_case &c : cases) {
		SCOPED_TRACE(c.name);
		/* Start the range at every alignment, so both the byte and the word paths run. */
		for (size_t shift = 0; shift < 4; shift++) {
			std::vector<uint8_t> buf(shift, 0xAA);
			buf.insert(buf.end(), c.bytes.begin(), c.bytes.end());
			const uint8_t *start = buf.data() + shift + c.from;
			const uint8_t *end = buf.data() + buf.size();
			const uint8_t *want =
			    c.expected < 0 ? end : buf.data() + shift + c.expected;
			EXPECT_EQ(want, zub_nal_find_startcode(start, end)) << "shift " << shift;
			EXPECT_EQ(want, zub_avc_find_startcode(start, end)) << "shift " << shift;
		}
	}
}

TEST(StartCode, WordSearchMatchesPlainScanOnRandomBuffers)
{
	std::mt19937 rng(27);
	/* Mostly 0 and 1 so that start codes, near misses and zero runs are common. */
	const uint8_t alphabet[] = {0, 0, 0, 0, 1, 1, 2, 0x65, 0xFF, 0x80};
	std::uniform_int_distribution<size_t> pick(0, sizeof(alphabet) - 1);
	std::uniform_int_distribution<size_t> length(0, 80);
	std::uniform_int_distribution<size_t> offset(0, 7);

	for (int round = 0; round < 50000; round++) {
		size_t from = offset(rng);
		std::vector<uint8_t> buf(from + length(rng));
		for (uint8_t &b : buf)
			b = alphabet[pick(rng)];
		long expected = plain_search(buf, from, buf.size());
		const uint8_t *end = buf.data() + buf.size();
		const uint8_t *found = zub_nal_find_startcode(buf.data() + from, end);
		long got = found == end ? -1 : static_cast<long>(found - buf.data());
		ASSERT_EQ(expected, got) << "round " << round;
	}
}

TEST(StartCode, LongPayloadWithoutStartCodeIsCrossedToTheEnd)
{
	std::vector<uint8_t> buf(4096, 0x5A);
	buf[1000] = 0; /* a lone zero word is looked at closer and passed */
	buf[2000] = 0;
	buf[2001] = 0;
	buf[2002] = 2;
	const uint8_t *end = buf.data() + buf.size();
	EXPECT_EQ(end, zub_nal_find_startcode(buf.data(), end));
	buf[4000] = 0;
	buf[4001] = 0;
	buf[4002] = 1;
	EXPECT_EQ(buf.data() + 4000, zub_nal_find_startcode(buf.data(), end));
}
