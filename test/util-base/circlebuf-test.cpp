// Circular byte buffer: wrapping, growth in ring order, and the reset when emptied.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "util/circlebuf.h"

namespace {

// Checks a ring buffer's offsets as well as its contents. The tests push and pop their way to a
// chosen start and end, then compare peek_all(), which copies from the front without consuming,
// with runs of consecutive bytes in which a lost or misplaced byte shows.
struct Ring : testing::Test {
	circular_buffer cb = {};
	~Ring() override { circular_buffer_free(&cb); }

	std::vector<uint8_t> peek_all()
	{
		std::vector<uint8_t> out(cb.size);
		if (cb.size)
			circular_buffer_peek_front(&cb, out.data(), out.size());
		return out;
	}
};

std::vector<uint8_t> seq(uint8_t from, size_t count)
{
	std::vector<uint8_t> v(count);
	std::iota(v.begin(), v.end(), from);
	return v;
}

TEST_F(Ring, WrappedContentsSurviveGrowthInOrder)
{
	// Capacity 8 holding six bytes from offset 5, so they wrap.
	circular_buffer_reserve(&cb, 8);
	auto pad = seq(0, 5);
	circular_buffer_push_back(&cb, pad.data(), 5);
	// Leaves one byte behind on purpose, because emptying the buffer would reset the offsets to 0.
	circular_buffer_pop_front(&cb, nullptr, 4);
	auto six = seq(10, 6);
	// With the end at 5, three bytes go to 5..7 and three wrap to 0..2.
	circular_buffer_push_back(&cb, six.data(), 6);
	circular_buffer_pop_front(&cb, nullptr, 1);
	ASSERT_EQ(cb.start, 5u);
	ASSERT_EQ(cb.size, 6u);
	ASSERT_EQ(cb.capacity, 8u);

	auto four = seq(16, 4);
	// 6 + 4 = 10 bytes exceed the capacity of 8, which doubles to 16; the wrapped part must still
	// follow the first part.
	circular_buffer_push_back(&cb, four.data(), 4);
	EXPECT_EQ(cb.capacity, 16u);
	EXPECT_EQ(peek_all(), seq(10, 10));
}

TEST_F(Ring, FillingToTheEndThenWrapping)
{
	circular_buffer_reserve(&cb, 8);
	auto a = seq(0, 5);
	circular_buffer_push_back(&cb, a.data(), 5);
	circular_buffer_pop_front(&cb, nullptr, 3);
	auto b = seq(5, 3); // exactly capacity - end
	circular_buffer_push_back(&cb, b.data(), 3);
	// An end equal to the capacity is a valid state: it moves round only with the next push, whose
	// two bytes land at 0 and 1.
	EXPECT_EQ(cb.end, 8u);
	auto c = seq(8, 2);
	circular_buffer_push_back(&cb, c.data(), 2);
	EXPECT_EQ(cb.end, 2u);
	EXPECT_EQ(cb.capacity, 8u);
	EXPECT_EQ(peek_all(), seq(3, 7));

	std::vector<uint8_t> back(2);
	circular_buffer_peek_back(&cb, back.data(), 2);
	EXPECT_EQ(back, seq(8, 2));
	std::vector<uint8_t> tail(3);
	circular_buffer_pop_back(&cb, tail.data(), 3);
	EXPECT_EQ(tail, seq(7, 3));
	EXPECT_EQ(peek_all(), seq(3, 4));
	// The index counts from the front of the contents 3, 4, 5, 6, not from the start of the
	// storage.
	EXPECT_EQ(*(uint8_t *)circular_buffer_data(&cb, 3), 6);
}

TEST_F(Ring, PoppingTheLastByteResetsOffsets)
{
	auto a = seq(0, 6);
	circular_buffer_push_back(&cb, a.data(), 6);
	circular_buffer_pop_front(&cb, nullptr, 4);
	std::vector<uint8_t> out(2);
	// Only two bytes are stored, so out needs room for just two.
	circular_buffer_pop_front(&cb, out.data(), 100); // never more than stored
	EXPECT_EQ(out, seq(4, 2));
	EXPECT_EQ(cb.size, 0u);
	EXPECT_EQ(cb.start, 0u);
	EXPECT_EQ(cb.end, 0u);

	circular_buffer_push_back_zero(&cb, 3);
	EXPECT_EQ(peek_all(), std::vector<uint8_t>(3, 0));
}

} // namespace
