/* AMF3 decoding: integers, strings, values and objects, bounded by the bytes given. */
#include "amf.h"
#include "hex-bytes.h"
#include "rtmp-log-capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Makes a null pointer and a zero length look alike, so that rows expecting "" need no special
// case.
std::string str(const TextRef &t)
{
	return t.ptr ? std::string(t.ptr, (size_t)t.len) : std::string();
}

// Allocates just the bytes of the fixture, so that a sanitizer notices a read past the end.
std::vector<char> heap(const char *hex)
{
	std::string b = hex_bytes(hex);
	return std::vector<char>(b.begin(), b.end());
}

} // namespace

// The first three bytes give 7 bits each, with the top bit saying that another follows; a fourth
// gives all 8, which makes 29. So 81 00 is 1 * 128 + 0 = 128. Bit 28 is the sign: c0 80 80 00 is
// 0x10000000, less 0x20000000, so -0x10000000. Input that ends while a further byte is announced
// fails.
TEST(Amf3Decode, U29Table)
{
	struct {
		const char *hex;
		int used;
		int32_t value;
	} cases[] = {
	    {"00", 1, 0},
	    {"7f", 1, 127},
	    {"81 00", 2, 128},
	    {"ff 7f", 2, 0x3fff},
	    {"81 80 00", 3, 0x4000},
	    {"ff ff 7f", 3, 0x1fffff},
	    {"80 c0 80 00", 4, 0x200000},
	    {"bf ff ff ff", 4, 0x0fffffff},
	    {"c0 80 80 00", 4, -0x10000000},
	    {"ff ff ff ff", 4, -1},
	    /* truncated */
	    {"", -1, 0},
	    {"80", -1, 0},
	    {"ff ff", -1, 0},
	    {"ff ff ff", -1, 0},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.hex);
		std::vector<char> b = heap(c.hex);
		int32_t v = 0;
		int used = AMF3ReadU29(b.data(), (int)b.size(), &v);
		ASSERT_EQ(used, c.used);
		// The value has a meaning after success alone, so truncated rows check just the result.
		if (used > 0) {
			EXPECT_EQ(v, c.value);
		}
	}
}

// The low bit of the leading integer marks an inline string and the rest is its length: 07 is 3
// characters, 09 is 4. With the bit clear it is a reference, 04 being index 2, which reads as an
// empty string. ff ff ff ff decodes to -1 and gives a negative length; bf ff ff ff gives 134217727
// with one byte held.
TEST(Amf3Decode, Strings)
{
	struct {
		const char *hex;
		int used;
		const char *text;
		const char *log;
	} cases[] = {
	    {"07 61 62 63", 4, "abc", nullptr},
	    {"01", 1, "", nullptr},
	    {"04", 1, "", "string reference, index: 2, not supported, ignoring!"},
	    {"09 61 62 63", -1, "", nullptr},    /* 4 bytes claimed, 3 held */
	    {"ff ff ff ff 61", -1, "", nullptr}, /* negative length */
	    {"bf ff ff ff 61", -1, "", nullptr}, /* huge inline length */
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.hex);
		RtmpLogCapture log;
		std::vector<char> b = heap(c.hex);
		TextRef t;
		int used = AMF3ReadString(b.data(), (int)b.size(), &t);
		if (c.log) {
			EXPECT_TRUE(log.has(c.log));
		}
		ASSERT_EQ(used, c.used);
		if (used > 0) {
			EXPECT_EQ(str(t), c.text);
		}
	}
}

// AMF3 values are mapped to the AMF0 types: integers and dates become AMF_NUMBER and both XML
// forms AMF_STRING. A date is a marker, an inline flag and 8 bytes, 10 in all; a date reference
// takes 2 bytes and gives null. An array or byte array fails instead of being skipped.
TEST(Amf3Decode, Values)
{
	struct {
		const char *what;
		const char *hex;
		int used;
		uint32_t type;
		double number;
		const char *text;
	} cases[] = {
	    {"undefined", "00", 1, AMF_NULL, 0, ""},
	    {"null", "01", 1, AMF_NULL, 0, ""},
	    {"false", "02", 1, AMF_BOOLEAN, 0, ""},
	    {"true", "03", 1, AMF_BOOLEAN, 1, ""},
	    {"integer", "04 81 00", 3, AMF_NUMBER, 128, ""},
	    {"negative integer", "04 ff ff ff ff", 5, AMF_NUMBER, -1, ""},
	    {"double", "05 40 45 00 00 00 00 00 00", 9, AMF_NUMBER, 42, ""},
	    {"string", "06 05 68 69", 4, AMF_STRING, 0, "hi"},
	    {"xml doc", "07 03 78", 3, AMF_STRING, 0, "x"},
	    {"xml", "0b 03 78", 3, AMF_STRING, 0, "x"},
	    {"date", "08 01 42 6d 1a 94 a2 00 00 00", 10, AMF_NUMBER, 1e12, ""},
	    {"date reference", "08 02", 2, AMF_NULL, 0, ""},
	    /* failures */
	    {"empty", "", -1, 0, 0, ""},
	    {"short double", "05 40 45", -1, 0, 0, ""},
	    {"short date", "08 01 42 6d", -1, 0, 0, ""},
	    {"cut integer", "04 ff", -1, 0, 0, ""},
	    {"string past end", "06 09 68", -1, 0, 0, ""},
	    {"array", "09 01 01", -1, 0, 0, ""},
	    {"byte array", "0c 03 00", -1, 0, 0, ""},
	    {"unknown", "0d", -1, 0, 0, ""},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		RtmpLogCapture log;
		std::vector<char> b = heap(c.hex);
		AMFProp p;
		int used = AMF3Prop_Decode(&p, b.data(), (int)b.size(), false);
		ASSERT_EQ(used, c.used);
		if (used > 0) {
			EXPECT_EQ(p.type, c.type);
			if (c.type == AMF_STRING) {
				EXPECT_EQ(str(p.u.text), c.text);
			} else if (c.type != AMF_NULL) {
				EXPECT_EQ(p.u.number, c.number);
			}
		}
		// Runs after failed rows too, so a failing decode must leave p in a state that can be
		// cleared.
		AMFProp_Clear(&p);
	}
}

// A name is an AMF3 string, so 03 61 is "a", and 04 07 is the integer 7. An empty name, 01, ends a
// member list: it takes one byte, gives AMF_INVALID and leaves the 04 07 behind it unread.
TEST(Amf3Decode, NamedValueAndListEnd)
{
	std::vector<char> b = heap("03 61 04 07");
	AMFProp p;
	ASSERT_EQ(AMF3Prop_Decode(&p, b.data(), (int)b.size(), true), 4);
	EXPECT_EQ(str(p.name), "a");
	EXPECT_EQ(p.u.number, 7);

	std::vector<char> end = heap("01 04 07");
	ASSERT_EQ(AMF3Prop_Decode(&p, end.data(), (int)end.size(), true), 1);
	EXPECT_EQ(p.type, (uint32_t)AMF_INVALID);
}

// The header's low bits say, from bit 0: inline object, inline traits, externalizable, dynamic;
// the sealed count starts at bit 4. So 23 has 2 sealed members, 1b has 1 and is dynamic, and 05 is
// traits reference 5 >> 2 = 1. Sealed names come first, then their values. Running out of bytes
// between members keeps what was read, but a member that cannot be decoded fails the object. bf ff
// ff f3 claims 16777215 members, which must not drive an allocation or a long loop.
TEST(Amf3Decode, Objects)
{
	struct {
		const char *what;
		const char *hex;
		bool marker;
		int used;
		// Failed rows hold "_" as a filler, because names are compared for a result of 0 or more.
		std::vector<std::string> names;
		const char *log;
	} cases[] = {
	    {"sealed two members",
	     "0a 23 07 43 6c 73 03 78 03 79 04 01 04 02",
	     true,
	     14,
	     {"x", "y"},
	     "Class name: Cls, externalizable: 0, dynamic: 0, classMembers: 2"},
	    {"sealed and dynamic",
	     "0a 1b 01 03 78 04 01 03 7a 06 03 71 01",
	     true,
	     13,
	     {"x", "z"},
	     "Member: x"},
	    {"dynamic without end name", "0a 0b 01 03 61 04 05", true, 7, {"a"}, nullptr},
	    {"externalizable",
	     "0a 07 01 04 09",
	     true,
	     5,
	     {"DEFAULT_ATTRIBUTE"},
	     "Externalizable, TODO check"},
	    {"object reference", "0a 02", true, 2, {}, "Object reference, index: 1"},
	    {"traits reference", "0a 05 04 01", true, 2, {}, "Class reference: 1"},
	    {"wrong marker still skipped",
	     "0b 0b 01 01",
	     true,
	     4,
	     {},
	     "does not start with AMF3_OBJECT!"},
	    {"no marker expected", "0b 01 03 61 03 01", false, 6, {"a"}, nullptr},
	    {"members run out",
	     "0a 23 01 03 78 03 79 04 01",
	     true,
	     9,
	     {"x"},
	     "AMF3_Decode, invalid class encoding!"},
	    {"member count beyond bytes",
	     "0a bf ff ff f3 01 03 78",
	     true,
	     8,
	     {},
	     "AMF3_Decode, invalid class encoding!"},
	    /* failures */
	    {"member value fails",
	     "0a 23 01 03 78 03 79 09 01 04 01",
	     true,
	     -1,
	     {"_"},
	     "AMF3_Decode, failed to decode AMF3 property!"},
	    {"dynamic value fails",
	     "0a 0b 01 03 61 0c 00",
	     true,
	     -1,
	     {"_"},
	     "failed to decode AMF3 property!"},
	    {"member name past end", "0a 13 01 09 78", true, -1, {"_"}, nullptr},
	    {"class name past end", "0a 03 09 78", true, -1, {"_"}, nullptr},
	    {"header cut", "0a ff ff", true, -1, {"_"}, nullptr},
	    {"only marker", "0a", true, -1, {"_"}, nullptr},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		RtmpLogCapture log;
		std::vector<char> b = heap(c.hex);
		AMFObj obj;
		int used = AMF3_Decode(&obj, b.data(), (int)b.size(), c.marker);
		EXPECT_EQ(used, c.used);
		if (used >= 0) {
			ASSERT_EQ(obj.count, (int)c.names.size());
			for (int i = 0; i < obj.count; i++)
				EXPECT_EQ(str(obj.props[i].name), c.names[(size_t)i]);
		}
		if (c.log) {
			EXPECT_TRUE(log.has(c.log));
		}
		AMF_Clear(&obj);
	}
}

TEST(Amf3Decode, NestingDepthIsCapped)
{
	/* Each level: a dynamic anonymous object whose member "a" is the next level. */
	for (int depth : {AMF_MAX_DEPTH - 2, 50000}) {
		SCOPED_TRACE(depth);
		// The marker of the outermost object. Five bytes then open each level and end with the
		// marker of the next; 0b 01 01 is the empty innermost object, and one 01 per level closes
		// the lists, 6 * depth + 4 bytes in total.
		std::string b = hex_bytes("0a");
		for (int i = 0; i < depth; i++)
			b += hex_bytes("0b 01 03 61 0a");
		b += hex_bytes("0b 01 01");
		for (int i = 0; i < depth; i++)
			b += hex_bytes("01");
		AMFObj obj;
		RtmpLogCapture log;
		int used = AMF3_Decode(&obj, b.data(), (int)b.size(), true);
		// The shallow input must be consumed to its last byte; the deep one must fail before the
		// recursion exhausts the stack.
		EXPECT_EQ(used, depth < AMF_MAX_DEPTH ? (int)b.size() : -1);
		AMF_Clear(&obj);
	}
}
