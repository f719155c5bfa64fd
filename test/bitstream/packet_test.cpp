/* Shared packet buffers: counting, release and duplication. */
#include "zub-encoder-packet.h"
#include "util/bmem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{

// Reads the reference count kept in the four bytes just before the data. Use it only on packets
// that came from a duplicate or a reference to one: a plain array has no count there.
int32_t count_of(const encoder_packet &p)
{
	int32_t count;
	memcpy(&count, p.data - sizeof(int32_t), sizeof(count));
	return count;
}

// The packet borrows the caller's bytes, which have no count in front of them. Duplicate it before
// taking or releasing references, unless its data is null.
encoder_packet sample_packet(uint8_t *bytes, size_t size)
{
	encoder_packet p = {};
	p.data = bytes;
	p.size = size;
	p.pts = 40;
	p.dts = 20;
	p.tb_num = 1;
	p.tb_den = 30;
	p.type = ZUB_ENCODER_VIDEO;
	p.keyframe = true;
	p.priority = 3;
	p.drop_level = 2;
	p.track_no = 1;
	return p;
}

// Compares the raw record, padding included, so it holds only when a release clears the whole
// structure and not just the data pointer.
bool is_zero(const encoder_packet &p)
{
	encoder_packet zero = {};
	return memcmp(&p, &zero, sizeof(p)) == 0;
}

} // namespace

TEST(EncoderPacket, DuplicateCopiesBytesIntoNewBufferAndKeepsFields)
{
	uint8_t encoder_memory[] = {0, 0, 0, 1, 0x65, 0x88};
	encoder_packet src = sample_packet(encoder_memory, sizeof(encoder_memory));
	long before = bnum_allocs();

	encoder_packet dup;
	zub_duplicate_encoder_packet(&dup, &src);
	ASSERT_NE(dup.data, src.data);
	EXPECT_EQ(0, memcmp(dup.data, encoder_memory, sizeof(encoder_memory)));
	EXPECT_EQ(1, count_of(dup));
	EXPECT_EQ(dup.size, src.size);
	EXPECT_EQ(dup.pts, 40);
	EXPECT_EQ(dup.dts, 20);
	EXPECT_EQ(dup.tb_den, 30u);
	EXPECT_TRUE(dup.keyframe);
	EXPECT_EQ(dup.priority, 3u);
	EXPECT_EQ(dup.drop_level, 2u);
	EXPECT_EQ(dup.track_no, 1u);

	/* The copy no longer depends on the encoder's memory. */
	encoder_memory[4] = 0;
	EXPECT_EQ(0x65, dup.data[4]);

	zub_encoder_packet_release(&dup);
	EXPECT_TRUE(is_zero(dup));
	EXPECT_EQ(before, bnum_allocs());
}

// Three records come to share one buffer, the third taken from the second rather than from the
// first. The count goes 3, 2, 1 as they are released, and the bytes must stay readable until the
// last.
TEST(EncoderPacket, BufferLivesUntilTheLastReferenceIsReleased)
{
	uint8_t bytes[] = {1, 2, 3};
	encoder_packet src = sample_packet(bytes, sizeof(bytes));
	long before = bnum_allocs();

	encoder_packet a, b, c;
	zub_duplicate_encoder_packet(&a, &src);
	zub_encoder_packet_ref(&b, &a);
	zub_encoder_packet_ref(&c, &b);
	EXPECT_EQ(a.data, b.data);
	EXPECT_EQ(3, count_of(a));
	EXPECT_EQ(0, memcmp(&a, &c, sizeof(a)));

	zub_encoder_packet_release(&a);
	EXPECT_TRUE(is_zero(a));
	EXPECT_EQ(2, count_of(b));
	/* The older name does the same. */
	zub_free_encoder_packet(&b);
	EXPECT_EQ(1, count_of(c));
	EXPECT_EQ(3, c.data[2]);
	// One allocation for three references: the count and the bytes share a block, and a reference
	// allocates nothing.
	EXPECT_EQ(before + 1, bnum_allocs());

	zub_encoder_packet_release(&c);
	EXPECT_EQ(before, bnum_allocs());
}

TEST(EncoderPacket, NullSourcesAndEmptyPacketsAreHarmless)
{
	// The time 99 differs from the 40 set by sample_packet, so it shows whether dst was
	// overwritten: a null source must leave it alone, an empty packet must replace it.
	encoder_packet dst = sample_packet(nullptr, 0);
	dst.pts = 99;
	zub_encoder_packet_ref(&dst, nullptr);
	EXPECT_EQ(99, dst.pts);

	/* No data: the record is copied without counting anything. */
	encoder_packet empty = sample_packet(nullptr, 0);
	zub_encoder_packet_ref(&dst, &empty);
	EXPECT_EQ(nullptr, dst.data);
	EXPECT_EQ(40, dst.pts);
	zub_encoder_packet_release(&dst);
	EXPECT_TRUE(is_zero(dst));

	zub_encoder_packet_release(nullptr);
	zub_free_encoder_packet(nullptr);

	// Allocations are compared only after the release, so the test does not care whether
	// duplicating zero bytes allocates a buffer.
	long before = bnum_allocs();
	encoder_packet dup;
	zub_duplicate_encoder_packet(&dup, &empty);
	EXPECT_EQ(0u, dup.size);
	zub_encoder_packet_release(&dup);
	EXPECT_EQ(before, bnum_allocs());
}

/* Outputs on their own threads take and drop references to one buffer; the count must
 * come out exact, so the buffer is freed once, after the last release. */
TEST(EncoderPacket, ReferencesFromManyThreadsBalance)
{
	uint8_t bytes[64] = {7};
	encoder_packet src = sample_packet(bytes, sizeof(bytes));
	long before = bnum_allocs();

	// This record keeps its own reference while the threads run, so the count cannot reach zero
	// under them and each new reference starts from a live buffer.
	encoder_packet shared;
	zub_duplicate_encoder_packet(&shared, &src);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&shared] {
			for (int i = 0; i < 20000; i++) {
				encoder_packet mine;
				zub_encoder_packet_ref(&mine, &shared);
				if (mine.data[0] != 7)
					ADD_FAILURE() << "buffer changed under a reference";
				zub_encoder_packet_release(&mine);
			}
		});
	}
	// Join first: count_of is a plain read and must not run while other threads change the count.
	for (std::thread &t : threads)
		t.join();
	// The 4 x 20000 pairs of reference and release cancel out, leaving only the reference held by
	// shared.
	EXPECT_EQ(1, count_of(shared));
	zub_encoder_packet_release(&shared);
	EXPECT_EQ(before, bnum_allocs());
}
