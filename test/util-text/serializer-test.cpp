// Serializers (memory and file, with the safe output), the bit reader and CRC-32 checked
// against zlib.
#include "text-test-util.h"
#include "util/array-serializer.h"
#include "util/bitstream.h"
#include "util/crc32.h"
#include "util/file-serializer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

using texttest::ScratchDir;

TEST(ArraySerializer, WritesAndPositions)
{
	serializer s;
	array_output_data data;
	array_output_serializer_init(&s, &data);
	// Null members mark what a serializer can't do; this one can be written and asked for its
	// position.
	EXPECT_EQ(s.read, nullptr);
	EXPECT_EQ(s.seek, nullptr);
	EXPECT_EQ(serializer_get_pos(&s), 0);

	const uint8_t a[] = {1, 2, 3}, b[] = {4, 5};
	EXPECT_EQ(s.write(s.data, a, 3), 3u);
	EXPECT_EQ(s.write(s.data, b, 2), 2u);
	EXPECT_EQ(data.bytes.num, 5u);
	EXPECT_EQ(serializer_get_pos(&s), 5);
	EXPECT_EQ(std::vector<uint8_t>(data.bytes.array, data.bytes.array + 5),
		  std::vector<uint8_t>({1, 2, 3, 4, 5}));

	// Nothing written is reported as nothing written.
	EXPECT_EQ(s.write(s.data, nullptr, 4), 0u);
	EXPECT_EQ(s.write(s.data, a, 0), 0u);
	EXPECT_EQ(data.bytes.num, 5u);
	// With no seek member the helper returns -1 instead of calling through null.
	EXPECT_EQ(serializer_seek(&s, 0, SERIALIZE_SEEK_START), -1);

	// The "b" writers put the highest byte first and the "l" writer the lowest: 0x1234 becomes 12
	// 34, while 0x01020304 becomes 04 03 02 01.
	s_wb16(&s, 0x1234);
	s_wb24(&s, 0x56789A);
	s_wl32(&s, 0x01020304);
	EXPECT_EQ(std::vector<uint8_t>(data.bytes.array + 5, data.bytes.array + data.bytes.num),
		  std::vector<uint8_t>({0x12, 0x34, 0x56, 0x78, 0x9A, 0x04, 0x03, 0x02, 0x01}));

	array_output_serializer_free(&data);
	EXPECT_EQ(data.bytes.num, 0u);
	EXPECT_EQ(data.bytes.array, nullptr);
}

TEST(FileSerializer, InputReadSeekAndPosition)
{
	ScratchDir dir("ser-input");
	dir.write("in.bin", "0123456789");
	serializer s;
	ASSERT_TRUE(file_input_serializer_init(&s, dir.path("in.bin").c_str()));
	EXPECT_EQ(s.write, nullptr);

	char buf[4] = {};
	EXPECT_EQ(s_read(&s, buf, 3), 3u);
	EXPECT_EQ(std::string(buf, 3), "012");
	EXPECT_EQ(serializer_get_pos(&s), 3);

	// The rows run in order, and each starts where the last read stopped: after three bytes, 2
	// from the current position is 5, and -2 from the end of ten bytes is 8. The origin is an int
	// so that the table can hold 7, which is no serialize_seek_type value.
	struct {
		int64_t offset;
		int origin;
		int64_t pos;
		char next;
	} seeks[] = {
		{2, SERIALIZE_SEEK_CURRENT, 5, '5'}, {-2, SERIALIZE_SEEK_END, 8, '8'},
		{1, SERIALIZE_SEEK_START, 1, '1'},   {4, 7, 4, '4'}, // unknown origin: from the start
	};
	for (const auto &sk : seeks) {
		EXPECT_EQ(serializer_seek(&s, sk.offset, (serialize_seek_type)sk.origin), sk.pos);
		ASSERT_EQ(s_read(&s, buf, 1), 1u);
		EXPECT_EQ(buf[0], sk.next);
	}
	EXPECT_EQ(serializer_seek(&s, -100, SERIALIZE_SEEK_START), -1);
	// Seeking to the end returns the file's size, and a read from there gives 0 bytes.
	EXPECT_EQ(serializer_seek(&s, 0, SERIALIZE_SEEK_END), 10);
	EXPECT_EQ(s_read(&s, buf, 4), 0u);
	file_input_serializer_free(&s);

	EXPECT_FALSE(file_input_serializer_init(&s, dir.path("missing.bin").c_str()));
}

TEST(FileSerializer, PlainOutput)
{
	ScratchDir dir("ser-output");
	// Longer than what is written below, so leftovers would show if opening didn't empty the file.
	dir.write("out.bin", "old contents that are longer");
	serializer s;
	ASSERT_TRUE(file_output_serializer_init(&s, dir.path("out.bin").c_str()));
	EXPECT_EQ(s.read, nullptr);
	// The bytes are "ABCD". Seeking back to 1 and writing "x" replaces the B and leaves the rest.
	s_wb32(&s, 0x41424344);
	EXPECT_EQ(serializer_get_pos(&s), 4);
	EXPECT_EQ(serializer_seek(&s, 1, SERIALIZE_SEEK_START), 1);
	s_w8(&s, 'x');
	file_output_serializer_free(&s);
	EXPECT_EQ(dir.read("out.bin"), "AxCD");

	EXPECT_FALSE(file_output_serializer_init(&s, dir.path("no/dir/out.bin").c_str()));
}

TEST(FileSerializer, SafeOutputReplacesOnlyWhenComplete)
{
	ScratchDir dir("ser-safe");
	serializer s;

	EXPECT_FALSE(file_output_serializer_init_safe(&s, dir.path("a.bin").c_str(), ""));
	EXPECT_FALSE(file_output_serializer_init_safe(&s, dir.path("a.bin").c_str(), nullptr));
	EXPECT_FALSE(dir.exists("a.bin"));
	// This is the name that adding a dot and an empty extension would give.
	EXPECT_FALSE(dir.exists("a.bin."));

	// A target that did not exist.
	ASSERT_TRUE(file_output_serializer_init_safe(&s, dir.path("a.bin").c_str(), "tmp"));
	s_write(&s, "new", 3);
	EXPECT_TRUE(dir.exists("a.bin.tmp"));
	EXPECT_FALSE(dir.exists("a.bin"));
	// Freeing completes the safe output: it closes the temporary file and moves it to the target's
	// name. Until then the target is missing or holds its old contents.
	file_output_serializer_free(&s);
	EXPECT_EQ(dir.read("a.bin"), "new");
	EXPECT_FALSE(dir.exists("a.bin.tmp"));

	// An existing target stays whole until the new file is complete.
	ASSERT_TRUE(file_output_serializer_init_safe(&s, dir.path("a.bin").c_str(), ".part"));
	s_write(&s, "newer", 5);
	EXPECT_EQ(dir.read("a.bin"), "new");
	file_output_serializer_free(&s);
	EXPECT_EQ(dir.read("a.bin"), "newer");
	EXPECT_FALSE(dir.exists("a.bin.part"));
}

TEST(FileSerializer, SafeOutputKeepsTheTargetWhenAWriteFails)
{
	ScratchDir dir("ser-safe-fail");
	dir.write("keep.bin", "good");
	// The temporary name points at a device that refuses data.
	ASSERT_EQ(symlink("/dev/full", dir.path("keep.bin.tmp").c_str()), 0);

	serializer s;
	ASSERT_TRUE(file_output_serializer_init_safe(&s, dir.path("keep.bin").c_str(), "tmp"));
	// 64 KiB is more than file buffers usually hold, so the error can already come up during
	// s_write.
	std::string big(1 << 16, 'x');
	s_write(&s, big.data(), big.size());
	// The free has to notice the failed write, remove the temporary name and leave the target
	// alone, instead of moving an incomplete file over it.
	file_output_serializer_free(&s);
	EXPECT_EQ(dir.read("keep.bin"), "good");
	EXPECT_FALSE(dir.exists("keep.bin.tmp"));
}

TEST(BitstreamReader, ReadsMostSignificantBitFirst)
{
	// As bits: 1010 0101 0000 1111. Reading 4, 8 and 4 of them gives A, 50 and F, so the middle
	// read crosses the byte border. Past the end the reader returns 0.
	const uint8_t data[] = {0xA5, 0x0F};
	bitstream_reader r;
	bitstream_reader_init(&r, data, sizeof(data));
	EXPECT_EQ(bitstream_reader_read_bits(&r, 4), 0xA);
	EXPECT_EQ(bitstream_reader_read_bits(&r, 8), 0x50);
	EXPECT_EQ(bitstream_reader_read_bits(&r, 4), 0xF);
	EXPECT_EQ(bitstream_reader_read_bits(&r, 8), 0);
	EXPECT_EQ(bitstream_reader_read_bits(&r, 1), 0);

	bitstream_reader_init(&r, data, sizeof(data));
	// A count of zero or less consumes nothing, so the next read still starts at the first bit.
	EXPECT_EQ(bitstream_reader_read_bits(&r, 0), 0);
	EXPECT_EQ(bitstream_reader_read_bits(&r, -3), 0);
	// The twelve bits are 1010 0101 0000. The result has room for eight, so the first four drop
	// out and 0101 0000 remains.
	EXPECT_EQ(bitstream_reader_read_bits(&r, 12), 0x50); // the last 8 bits read
	EXPECT_EQ(bitstream_reader_read_bits(&r, 1), 1);

	const uint8_t word[] = {0x12, 0x34};
	bitstream_reader_init(&r, word, sizeof(word));
	EXPECT_EQ(bitstream_reader_r16(&r), 0x1234);
	bitstream_reader_init(&r, word, sizeof(word));
	EXPECT_EQ(bitstream_reader_r8(&r), 0x12);
}

TEST(BitstreamReader, LongBuffersDoNotWrap)
{
	// More than 256 bytes, to catch a position kept in too small a type.
	std::vector<uint8_t> data(600);
	for (size_t i = 0; i < data.size(); i++)
		data[i] = (uint8_t)(i * 7 + 1);
	bitstream_reader r;
	bitstream_reader_init(&r, data.data(), data.size());
	for (size_t i = 0; i < data.size(); i++)
		ASSERT_EQ(bitstream_reader_r8(&r), data[i]) << i;
	// The pattern repeats after 256 bytes, so a position cut to 8 bits would still read matching
	// values. This check is the one that would show it.
	EXPECT_EQ(r.pos, 600u);
	EXPECT_EQ(bitstream_reader_r8(&r), 0);
}

TEST(Crc32, MatchesZlib)
{
	// The fixed seed gives the same bytes in each run, so a failure can be repeated.
	std::mt19937 rng(42);
	std::vector<uint8_t> buf(5000);
	for (auto &b : buf)
		b = (uint8_t)rng();

	const char *abc = "abc";
	EXPECT_EQ(calc_crc32(0, abc, 3), 0x352441C2u);
	// Passing an earlier result as the first argument continues it: "a" and then "bc" give the
	// same value as "abc" in one go.
	EXPECT_EQ(calc_crc32(calc_crc32(0, abc, 1), abc + 1, 2), 0x352441C2u);
	EXPECT_EQ(calc_crc32(0, "123456789", 9), 0xCBF43926u);
	EXPECT_EQ(calc_crc32(0, abc, 0), 0u);
	// With no bytes to add, the starting value comes back unchanged.
	EXPECT_EQ(calc_crc32(0x12345678, abc, 0), 0x12345678u);

	for (size_t len : {1u, 7u, 255u, 256u, 4096u, 5000u}) {
		uLong expected = crc32(0L, buf.data(), (uInt)len);
		EXPECT_EQ(calc_crc32(0, buf.data(), len), (uint32_t)expected) << len;
		// Chained over pieces.
		uint32_t chained = 0;
		// 5000 bytes make fifteen pieces of 333 and a last one of 5, which std::min keeps inside
		// the buffer.
		for (size_t off = 0; off < len; off += 333)
			chained = calc_crc32(chained, buf.data() + off, std::min<size_t>(333, len - off));
		EXPECT_EQ(chained, (uint32_t)expected) << len;
		// A start value other than 0 must be treated as zlib treats it, so that results from
		// either can be continued by the other.
		EXPECT_EQ(calc_crc32(0xDEADBEEF, buf.data(), len),
			  (uint32_t)crc32(0xDEADBEEF, buf.data(), (uInt)len));
	}
}
