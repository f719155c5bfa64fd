/* Call data: byte layout, replacement, fixed-buffer limits and typed reads. */
#include "callback/calldata.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

/* Builds the expected bytes of one entry: name size, name, zero, value size, value. */
void append_entry(std::vector<uint8_t> &out, const char *name, const void *value, size_t size)
{
	// The stored name size counts the closing zero, so "source" gives 7.
	uint64_t name_size = strlen(name) + 1;
	// Sizes are spelled out as eight bytes, lowest first, to match the block's memory on a 64-bit
	// little-endian machine.
	for (int i = 0; i < 8; i++)
		out.push_back((uint8_t)(name_size >> (8 * i)));
	out.insert(out.end(), name, name + name_size);
	uint64_t value_size = size;
	for (int i = 0; i < 8; i++)
		out.push_back((uint8_t)(value_size >> (8 * i)));
	const uint8_t *v = (const uint8_t *)value;
	out.insert(out.end(), v, v + size);
}

// A block ends with a name size of zero and nothing after it, which is why an initialised fixed
// block already has size 8.
void append_end(std::vector<uint8_t> &out)
{
	out.insert(out.end(), 8, 0);
}

// Copies only the used bytes; spare capacity after the end marker is left out of comparisons.
std::vector<uint8_t> buffer_of(const calldata_t &cd)
{
	return std::vector<uint8_t>(cd.stack, cd.stack + cd.size);
}

const char *const kFixedOverflow = "Tried to go above fixed calldata stack size!";

} // namespace

// The 39 bytes are 8 for the name size, 7 for the name, 8 for the value size, 8 for the pointer
// and 8 for the end marker.
TEST(CallData, FixedBlockWithOnePointerHasExactLayout)
{
	uint8_t stack[128];
	calldata_t cd;
	calldata_init_fixed(&cd, stack, sizeof(stack));
	EXPECT_EQ(cd.size, 8u);

	// Eight different bytes, so a truncated or reordered pointer would show. It is only stored and
	// compared, never followed.
	void *source = (void *)0x1122334455667788ull;
	calldata_set_ptr(&cd, "source", source);
	EXPECT_EQ(cd.size, 39u);
	EXPECT_EQ(cd.stack, stack);

	std::vector<uint8_t> expected;
	append_entry(expected, "source", &source, sizeof(source));
	append_end(expected);
	EXPECT_EQ(buffer_of(cd), expected);
	EXPECT_EQ(calldata_ptr(&cd, "source"), source);
	calldata_free(&cd);
}

// Initialising a dynamic block allocates nothing; the first store does, and the free must bring
// the allocation count back.
TEST(CallData, FirstDynamicStoreAllocates128Bytes)
{
	long before = bnum_allocs();
	calldata_t cd;
	calldata_init(&cd);
	EXPECT_EQ(cd.stack, nullptr);
	calldata_set_int(&cd, "seconds", 42);
	EXPECT_EQ(bnum_allocs(), before + 1);
	EXPECT_EQ(cd.capacity, 128u);
	// The 25 is everything but the name's letters and the value: two sizes of 8, the name's zero
	// and the end marker of 8. Here that makes 7 + 8 + 25 = 40.
	EXPECT_EQ(cd.size, strlen("seconds") + 8 + 25);
	EXPECT_EQ(calldata_int(&cd, "seconds"), 42);
	calldata_free(&cd);
	EXPECT_EQ(bnum_allocs(), before);
}

// A first store that needs more than 128 bytes gets a buffer of exactly its size: 4 + 301 + 25 =
// 330, with the string's zero counted in the 301.
TEST(CallData, LargeFirstValueSizesBufferToFit)
{
	calldata_t cd;
	calldata_init(&cd);
	std::string big(300, 'x');
	calldata_set_string(&cd, "text", big.c_str());
	EXPECT_EQ(cd.size, 4 + 301 + 25u);
	EXPECT_EQ(cd.capacity, cd.size);
	EXPECT_EQ(std::string(calldata_string(&cd, "text")), big);
	calldata_free(&cd);
}

// The replaced entry lies between two others, so a change of size has to move "last" and the end
// marker while "first" stays put. Comparing the whole block catches stray bytes that reading by
// name would miss.
TEST(CallData, ReplacingKeepsOrderAndNeighbours)
{
	struct Case {
		const char *label;
		std::string new_value;
	};
	const Case cases[] = {
		{"larger", "a much longer replacement value"},
		{"smaller", "x"},
		{"same size", "BBB"},
		{"empty", ""},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.label);
		calldata_t cd;
		calldata_init(&cd);
		calldata_set_int(&cd, "first", 1);
		calldata_set_string(&cd, "middle", "bbb");
		calldata_set_float(&cd, "last", 2.5);
		uint8_t *before_stack = cd.stack;

		// Stores the raw bytes without a closing zero, so "x" takes one byte and the empty value
		// none. calldata_set_string counts the zero: "bbb" was stored as 4 bytes.
		calldata_set_data(&cd, "middle", c.new_value.data(), c.new_value.size());

		std::vector<uint8_t> expected;
		int64_t one = 1;
		double two_five = 2.5;
		append_entry(expected, "first", &one, 8);
		append_entry(expected, "middle", c.new_value.data(), c.new_value.size());
		append_entry(expected, "last", &two_five, 8);
		append_end(expected);
		EXPECT_EQ(buffer_of(cd), expected);
		if (c.new_value.size() == 3) {
			EXPECT_EQ(cd.stack, before_stack);
		}
		EXPECT_EQ(calldata_int(&cd, "first"), 1);
		EXPECT_EQ(calldata_float(&cd, "last"), 2.5);
		calldata_free(&cd);
	}
}

// Once the needed size reaches the capacity, the capacity doubles; if twice the old capacity is
// still too small, it becomes exactly the needed size. The second store of "b" replaces an 81-byte
// value with 1001 bytes, hence the 920 added.
TEST(CallData, DynamicBlockGrowsByDoublingOrToFit)
{
	calldata_t cd;
	calldata_init(&cd);
	calldata_set_int(&cd, "a", 1); /* 8 + 8 + 2 + 8 + 8 = 34 */
	EXPECT_EQ(cd.capacity, 128u);

	std::string v(80, 'v'); /* entry of 8 + 2 + 8 + 81 = 99: 133 >= 128 */
	calldata_set_string(&cd, "b", v.c_str());
	EXPECT_EQ(cd.size, 133u);
	EXPECT_EQ(cd.capacity, 256u);

	std::string huge(1000, 'h');
	calldata_set_string(&cd, "b", huge.c_str()); /* 133 + 920 = 1053 > 512 */
	EXPECT_EQ(cd.size, 1053u);
	EXPECT_EQ(cd.capacity, 1053u);
	EXPECT_EQ(calldata_int(&cd, "a"), 1);
	EXPECT_EQ(std::string(calldata_string(&cd, "b")), huge);
	calldata_free(&cd);
}

TEST(CallData, FixedBlockRefusesReachingCapacity)
{
	/* After "keep" (8 end + 8 + 5 + 8 + 1 = 30) an entry "n" needs 18 + value bytes: a
	 * value of 79 makes 127 and fits; 80 would make exactly 128 and is refused. */
	struct Case {
		size_t value_size;
		bool stored;
	};
	const Case cases[] = {{79, true}, {80, false}, {500, false}};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.value_size);
		// A new capture for each case, so the count of 0 in the stored case is not disturbed by
		// errors from another.
		LogCapture log;
		uint8_t stack[128];
		calldata_t cd;
		calldata_init_fixed(&cd, stack, sizeof(stack));
		calldata_set_bool(&cd, "keep", true);
		ASSERT_EQ(cd.size, 30u);
		// A refused store must leave the used bytes exactly as they were, so they are kept here
		// for comparison.
		std::vector<uint8_t> before = buffer_of(cd);

		std::vector<uint8_t> value(c.value_size, 0xab);
		calldata_set_data(&cd, "n", value.data(), value.size());
		if (c.stored) {
			EXPECT_EQ(cd.size, 127u);
			EXPECT_EQ(log.count(), 0u);
			std::vector<uint8_t> out(c.value_size);
			EXPECT_TRUE(calldata_get_data(&cd, "n", out.data(), out.size()));
			EXPECT_EQ(out, value);
		} else {
			EXPECT_EQ(buffer_of(cd), before);
			EXPECT_TRUE(log.has(LOG_ERROR, kFixedOverflow));
			uint8_t out = 7;
			// Asking for zero bytes would find a name left behind with an empty value, which a
			// request for one byte would miss.
			EXPECT_FALSE(calldata_get_data(&cd, "n", &out, 0));
		}
		EXPECT_TRUE(calldata_bool(&cd, "keep"));
	}
}

TEST(CallData, FixedBlockRefusesGrowingAnEntryPastCapacity)
{
	LogCapture log;
	uint8_t stack[64];
	calldata_t cd;
	calldata_init_fixed(&cd, stack, sizeof(stack));
	calldata_set_string(&cd, "s", "abc"); /* 8 + 8 + 2 + 8 + 4 = 30 */
	// 38 letters and a zero make 39 bytes in place of 4, so the block would need 30 - 4 + 39 = 65
	// of its 64 bytes. The old value must survive the refusal.
	calldata_set_string(&cd, "s", "a longer value that will not fit in 64");
	EXPECT_TRUE(log.has(LOG_ERROR, kFixedOverflow));
	EXPECT_STREQ(calldata_string(&cd, "s"), "abc");
	EXPECT_EQ(cd.size, 30u);
}

// An entry records the width of its value but not its type. Reading the 8-byte integer as a double
// therefore succeeds, while a 4-byte read fails and must not write to the destination.
TEST(CallData, GetDataNeedsExactSizeAndLeavesDestinationOtherwise)
{
	calldata_t cd;
	calldata_init(&cd);
	calldata_set_int(&cd, "value", 5);

	uint32_t small = 0xdeadbeef;
	EXPECT_FALSE(calldata_get_data(&cd, "value", &small, sizeof(small)));
	EXPECT_EQ(small, 0xdeadbeefu);

	double d = 3.0;
	EXPECT_TRUE(calldata_get_data(&cd, "value", &d, sizeof(d))); /* same width reads */
	int64_t i = 9;
	EXPECT_FALSE(calldata_get_data(&cd, "missing", &i, sizeof(i)));
	EXPECT_EQ(i, 9);

	/* Typed reads of a wrong width or a missing name give 0 / false / null. */
	calldata_set_bool(&cd, "flag", true);
	// The flag is stored as one byte and an integer read asks for eight, so the widths differ and
	// the default comes back.
	EXPECT_EQ(calldata_int(&cd, "flag"), 0);
	EXPECT_EQ(calldata_ptr(&cd, "missing"), nullptr);
	EXPECT_FALSE(calldata_bool(&cd, "value"));
	EXPECT_EQ(calldata_float(&cd, "missing"), 0.0);
	calldata_free(&cd);
}

TEST(CallData, NullAndEmptyArgumentsAreIgnored)
{
	calldata_t cd;
	calldata_init(&cd);
	int64_t v = 1;

	calldata_set_data(nullptr, "x", &v, sizeof(v));
	calldata_set_data(&cd, nullptr, &v, sizeof(v));
	calldata_set_data(&cd, "", &v, sizeof(v));
	// Still null: an ignored store must not even allocate the first buffer.
	EXPECT_EQ(cd.stack, nullptr);
	EXPECT_EQ(cd.size, 0u);

	/* A zeroed block has no entries: reads are false without touching anything. */
	const char *s = "untouched";
	EXPECT_FALSE(calldata_get_data(&cd, "x", &v, sizeof(v)));
	EXPECT_FALSE(calldata_get_string(&cd, "x", &s));
	EXPECT_STREQ(s, "untouched");

	// With "x" really stored, the failures below come from the bad arguments and not from an empty
	// block.
	calldata_set_data(&cd, "x", &v, sizeof(v));
	EXPECT_FALSE(calldata_get_data(nullptr, "x", &v, sizeof(v)));
	EXPECT_FALSE(calldata_get_data(&cd, nullptr, &v, sizeof(v)));
	EXPECT_FALSE(calldata_get_data(&cd, "", &v, sizeof(v)));
	EXPECT_FALSE(calldata_get_string(&cd, "", &s));
	calldata_free(&cd);
}

// A null string is kept as an entry with a value size of 0. Reading it returns true and sets the
// pointer to null, while a missing name returns false and leaves the pointer alone, so callers can
// tell the two apart.
TEST(CallData, NullStringReadsBackAsPresentButNull)
{
	calldata_t cd;
	calldata_init(&cd);
	calldata_set_string(&cd, "path", nullptr);

	const char *s = "sentinel";
	EXPECT_TRUE(calldata_get_string(&cd, "path", &s));
	EXPECT_EQ(s, nullptr);

	s = "sentinel";
	EXPECT_FALSE(calldata_get_string(&cd, "other", &s));
	EXPECT_STREQ(s, "sentinel");

	/* Empty value: 8 + 5 + 8 + 0 bytes, plus the end marker. */
	EXPECT_EQ(cd.size, 8u + 8 + 5 + 8);
	calldata_free(&cd);
}

TEST(CallData, NamesAreCaseSensitiveAndUnique)
{
	calldata_t cd;
	calldata_init(&cd);
	calldata_set_int(&cd, "Volume", 1);
	calldata_set_int(&cd, "volume", 2);
	calldata_set_int(&cd, "volume", 3);
	calldata_set_int(&cd, "vol", 4); /* a prefix is another name */
	EXPECT_EQ(calldata_int(&cd, "Volume"), 1);
	EXPECT_EQ(calldata_int(&cd, "volume"), 3);
	EXPECT_EQ(calldata_int(&cd, "vol"), 4);
	// Each entry costs 17 bytes besides its letters and value: two sizes of 8 and the name's zero.
	// The total is 8 + 31 * 2 + 28 = 98, which leaves no room for a second "volume".
	EXPECT_EQ(cd.size, 8u + (17 + 6 + 8) * 2 + (17 + 3 + 8));
	calldata_free(&cd);
}

// The string is not copied out: the pointer leads into the block itself, so it must not be used
// after the block is gone or its entries have been changed.
TEST(CallData, StringPointerPointsIntoBuffer)
{
	uint8_t stack[128];
	calldata_t cd;
	calldata_init_fixed(&cd, stack, sizeof(stack));
	calldata_set_string(&cd, "new_name", "scene 2");
	const char *s = nullptr;
	ASSERT_TRUE(calldata_get_string(&cd, "new_name", &s));
	EXPECT_STREQ(s, "scene 2");
	EXPECT_GE((const uint8_t *)s, stack);
	EXPECT_LT((const uint8_t *)s, stack + sizeof(stack));
}
