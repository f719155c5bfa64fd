/* AMF0 decoding: values by marker, objects and arrays, malformed input and lookups. */
#include "amf.h"
#include "hex-bytes.h"
#include "rtmp-log-capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Copies by length, as the bytes on the wire carry no terminator. A null pointer, which an empty
// AMF string decodes to, becomes an empty std::string, so it compares equal to "".
std::string str(const TextRef &t)
{
	return t.ptr ? std::string(t.ptr, (size_t)t.len) : std::string();
}

/* Decodes from a heap copy holding exactly the fixture, so over-reads are visible to a
 * sanitizer. */
struct Decoded {
	// Has to outlive the use of prop: the destructor body clears prop first, and the members, this
	// buffer among them, go afterwards.
	std::vector<char> bytes;
	AMFProp prop{};
	int used = 0;
	// With names set, the input starts with a two-byte name length and the name, ahead of the
	// marker: 00 01 61 05 is a null called "a".
	Decoded(const std::string &hex, bool names)
	{
		std::string b = hex_bytes(hex);
		bytes.assign(b.begin(), b.end());
		// data() of an empty vector may or may not be null, so empty input is passed as an
		// explicit nullptr to give the decoder the same arguments everywhere.
		used = AMFProp_Decode(&prop, bytes.empty() ? nullptr : bytes.data(),
				      (int)bytes.size(), names);
	}
	~Decoded() { AMFProp_Clear(&prop); }
};

// used counts the marker and the payload together. The type decides whether text or number is
// compared, so the other one is a filler in each row.
struct ValueCase {
	const char *what;
	const char *hex;
	int used;
	uint32_t type;
	double number;
	const char *text;
};

// Several markers fold into one type: undefined and unsupported become AMF_NULL, and a long string
// becomes AMF_STRING. The sizes add up by field: "hi" takes 1 marker + 2 length + 2 text = 5
// bytes, the long string 1 + 4 + 3 = 8, and the date 1 + 8 + 2 offset = 11.
const ValueCase value_cases[] = {
    {"number", "00 40 45 00 00 00 00 00 00", 9, AMF_NUMBER, 42, ""},
    {"true", "01 01", 2, AMF_BOOLEAN, 1, ""},
    {"false", "01 00", 2, AMF_BOOLEAN, 0, ""},
    {"string", "02 00 02 68 69", 5, AMF_STRING, 0, "hi"},
    {"empty string", "02 00 00", 3, AMF_STRING, 0, ""},
    {"null", "05", 1, AMF_NULL, 0, ""},
    {"undefined", "06", 1, AMF_NULL, 0, ""},
    {"unsupported", "0d", 1, AMF_NULL, 0, ""},
    {"long string", "0c 00 00 00 03 61 62 63", 8, AMF_STRING, 0, "abc"},
    {"xml", "0f 00 00 00 02 3c 78", 7, AMF_XML_DOC, 0, "<x"},
    {"date", "0b 42 6d 1a 94 a2 00 00 00 ff c4", 11, AMF_DATE, 1e12, ""},
};

} // namespace

TEST(AmfDecode, ValuesByMarker)
{
	for (const ValueCase &c : value_cases) {
		SCOPED_TRACE(c.what);
		RtmpLogCapture log;
		Decoded d(c.hex, false);
		// Fatal, because type and value mean nothing after a failed or short decode; it also ends
		// the loop, so later rows do not run.
		ASSERT_EQ(d.used, c.used);
		EXPECT_EQ(d.prop.type, c.type);
		if (c.type == AMF_STRING || c.type == AMF_XML_DOC) {
			EXPECT_EQ(str(d.prop.u.text), c.text);
		} else
			EXPECT_EQ(d.prop.u.number, c.number);
	}
}

// Zero length gives a null pointer for both the two-byte and the four-byte length form, so a
// reader of the text must go by len or check ptr.
TEST(AmfDecode, EmptyStringHasNoPointer)
{
	Decoded d("02 00 00", false);
	EXPECT_EQ(d.prop.u.text.ptr, nullptr);
	EXPECT_EQ(d.prop.u.text.len, 0);
	Decoded l("0c 00 00 00 00", false);
	EXPECT_EQ(l.prop.u.text.ptr, nullptr);
}

// The offset is the last two bytes, big-endian two's complement: ff c4 is 65476, and 65476 - 65536
// = -60. The end values 80 00 and 7f ff catch a decoder that widens before it applies the sign.
TEST(AmfDecode, DateOffsetIsSigned)
{
	struct {
		const char *offset;
		int16_t want;
	} cases[] = {{"ff c4", -60}, {"00 3c", 60}, {"80 00", -32768}, {"7f ff", 32767}};
	for (auto &c : cases) {
		Decoded d(std::string("0b 00 00 00 00 00 00 00 00 ") + c.offset, false);
		ASSERT_EQ(d.used, 11);
		EXPECT_EQ(d.prop.utcOffset, c.want);
	}
}

// Lengths and counts are claims that must be checked against the bytes held. 7f ff ff ff would
// overflow an int once a header size is added, and ff ff ff ff would turn negative in a signed
// length and slip past a simple upper bound. In "name too long" the 6 bytes leave 4 after the
// length field, less than the 9 claimed.
TEST(AmfDecode, MalformedValuesFail)
{
	struct {
		const char *what;
		const char *hex;
		bool names;
		// Null means that no particular message is required, not that the decoder must stay
		// silent.
		const char *log;
	} cases[] = {
	    {"empty", "", false, "AMFProp_Decode: Empty buffer/no buffer pointer!"},
	    {"short number", "00 40 45 00", false, nullptr},
	    {"bool without byte", "01", false, nullptr},
	    {"string past end", "02 00 05 61 62", false, nullptr},
	    {"string length cut", "02 00", false, nullptr},
	    {"long string past end", "0c 7f ff ff ff 61", false, nullptr},
	    {"long string over 2 GiB", "0c ff ff ff ff 61", false, nullptr},
	    {"xml past end", "0f 00 00 01 00 61", false, nullptr},
	    {"short date", "0b 00 00 00 00 00 00 00 00 00", false, nullptr},
	    {"ecma without count", "08 00 00", false, nullptr},
	    {"strict count beyond bytes", "0a ff ff ff ff 05", false, nullptr},
	    {"strict element cut", "0a 00 00 00 02 05", false, nullptr},
	    {"lone end marker", "09", false, nullptr},
	    {"movieclip", "04", false, "AMF_MOVIECLIP reserved!"},
	    {"reference", "07 00 01", false, "AMF_REFERENCE not supported!"},
	    {"recordset", "0e", false, "AMF_RECORDSET reserved!"},
	    {"typed object", "10 00 01 61", false, "AMF_TYPED_OBJECT not supported!"},
	    {"unknown marker", "12", false, "unknown datatype 0x12"},
	    {"name under 4 bytes", "00 01 61", true,
	     "Not enough data for decoding with name, less than 4 bytes!"},
	    {"name too long", "00 09 61 62 63 05", true,
	     "Name size out of range: namesize (9) > len (6) - 2"},
	    {"nothing after name", "00 02 61 62", true, nullptr},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		RtmpLogCapture log;
		Decoded d(c.hex, c.names);
		EXPECT_EQ(d.used, -1);
		if (c.log) {
			EXPECT_TRUE(log.has(c.log));
		}
	}
}

// What was found decides the count, not what was announced: the ECMA array says 5 and yields 2. An
// object whose bytes run out between properties is accepted without its end marker. Marker 11
// hands the rest to the AMF3 decoder, so its 9 bytes are that marker plus an 8-byte AMF3 object.
TEST(AmfDecode, ObjectsAndArrays)
{
	struct {
		const char *what;
		const char *hex;
		int used;
		uint32_t type;
		int count;
	} cases[] = {
	    {"object", "03 00 01 61 00 3f f0 00 00 00 00 00 00 00 00 09", 16, AMF_OBJECT, 1},
	    {"object missing end", "03 00 01 61 05 00 01 62 05", 9, AMF_OBJECT, 2},
	    {"empty object", "03 00 00 09", 4, AMF_OBJECT, 0},
	    {"ecma count says 5, holds 2", "08 00 00 00 05 00 01 61 05 00 01 62 01 01 00 00 09", 17,
	     AMF_ECMA_ARRAY, 2},
	    {"empty strict array", "0a 00 00 00 00", 5, AMF_STRICT_ARRAY, 0},
	    {"strict array", "0a 00 00 00 02 05 02 00 01 7a", 10, AMF_STRICT_ARRAY, 2},
	    {"avm+ object", "11 0a 0b 01 03 61 04 05 01", 9, AMF_OBJECT, 1},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		RtmpLogCapture log;
		Decoded d(c.hex, false);
		ASSERT_EQ(d.used, c.used);
		EXPECT_EQ(d.prop.type, c.type);
		EXPECT_EQ(d.prop.u.object.count, c.count);
	}
}

TEST(AmfDecode, ObjectStopsAtFirstBadProperty)
{
	/* a:null, then a property with a refused marker: -1, the first stays. */
	std::string b = hex_bytes("00 01 61 05 00 01 62 04 00 00 09");
	AMFObj obj;
	RtmpLogCapture log;
	EXPECT_EQ(AMF_DecodeObject(&obj, b.data(), (int)b.size(), true), -1);
	EXPECT_EQ(obj.count, 1);
	// Needed after the failure as well, since the property decoded before the bad one is still
	// held by obj.
	AMF_Clear(&obj);
}

// Recursion must stop at a fixed depth, or a small message could exhaust the stack. The two depths
// around AMF_MAX_DEPTH bracket the limit, and 100000 goes far beyond it.
TEST(AmfDecode, NestingDepthIsCapped)
{
	struct {
		int depth;
		bool ok;
	} cases[] = {{AMF_MAX_DEPTH - 1, true}, {AMF_MAX_DEPTH + 1, false}, {100000, false}};
	for (auto &c : cases) {
		SCOPED_TRACE(c.depth);
		std::string b;
		// Four bytes open a level: a property "a" with the object marker. Three bytes close it
		// further down, so a full decode consumes 7 * depth + 4 bytes. The outermost list gets no
		// end marker and ends with the input.
		for (int i = 0; i < c.depth; i++)
			b += hex_bytes("00 01 61 03");
		b += hex_bytes("00 01 61 05");
		for (int i = 0; i < c.depth; i++)
			b += hex_bytes("00 00 09");
		AMFObj obj;
		RtmpLogCapture log;
		int used = AMF_DecodeObject(&obj, b.data(), (int)b.size(), true);
		EXPECT_EQ(used, c.ok ? (int)b.size() : -1);
		AMF_Clear(&obj);
	}
}

// Arrays recurse through their elements without any names, so the depth limit has to hold on this
// path too. Every five bytes start an array whose single element is the next one.
TEST(AmfDecode, StrictArraysNestDeeplyToo)
{
	std::string b;
	for (int i = 0; i < 10000; i++)
		b += hex_bytes("0a 00 00 00 01");
	b += hex_bytes("05");
	AMFProp prop;
	RtmpLogCapture log;
	EXPECT_EQ(AMFProp_Decode(&prop, b.data(), (int)b.size(), false), -1);
	AMFProp_Clear(&prop);
}

namespace
{

/* {a: 1, video: {videocodecid: 7, video: 2}, meta: ecma{width: 640}} */
const char *lookup_fixture = "00 01 61 00 3f f0 00 00 00 00 00 00"
			     "00 05 76 69 64 65 6f 03"
			     "00 0c 76 69 64 65 6f 63 6f 64 65 63 69 64 00 40 1c 00 00 00 00 00 00"
			     "00 05 76 69 64 65 6f 00 40 00 00 00 00 00 00 00"
			     "00 00 09"
			     "00 04 6d 65 74 61 08 00 00 00 01"
			     "00 05 77 69 64 74 68 00 40 84 00 00 00 00 00 00"
			     "00 00 09 00 00 09";

// Keeps the encoded bytes next to the decoded tree, so that names and texts stay readable for the
// whole test.
struct LookupObject {
	std::string bytes = hex_bytes(lookup_fixture);
	AMFObj obj{};
	LookupObject()
	{
		// EXPECT rather than ASSERT, because a fatal assertion returns from the function and does
		// not compile in a constructor.
		EXPECT_EQ(AMF_DecodeObject(&obj, bytes.data(), (int)bytes.size(), true),
			  (int)bytes.size());
	}
	~LookupObject() { AMF_Clear(&obj); }
};

} // namespace

// An index from 0 up selects by position, and -1 switches to the name. A miss gives a property of
// type AMF_INVALID instead of null, so the result can be dereferenced at once. Names must agree in
// length too: "aa" does not find "a".
TEST(AmfLookup, FindPropByIndexAndName)
{
	LookupObject o;
	ASSERT_EQ(o.obj.count, 3);
	TextRef a = TEXTREF_C("a"), missing = TEXTREF_C("b"), longer = TEXTREF_C("aa");
	EXPECT_EQ(AMF_FindProp(&o.obj, nullptr, 0)->u.number, 1.0);
	EXPECT_EQ(AMF_FindProp(&o.obj, nullptr, 3)->type, (uint32_t)AMF_INVALID);
	EXPECT_EQ(AMF_FindProp(&o.obj, &a, -1)->u.number, 1.0);
	EXPECT_EQ(AMF_FindProp(&o.obj, &missing, -1)->type, (uint32_t)AMF_INVALID);
	EXPECT_EQ(AMF_FindProp(&o.obj, &longer, -1)->type, (uint32_t)AMF_INVALID);

	AMFObj nested;
	AMFProp_Object(AMF_FindProp(&o.obj, nullptr, 1), &nested);
	EXPECT_EQ(nested.count, 2);
	AMFProp_Object(AMF_FindProp(&o.obj, nullptr, 2), &nested); /* ECMA: not an object */
	EXPECT_EQ(nested.count, 0);
	TextRef text;
	// Asking a number for its string gives a null pointer rather than a reading of the wrong
	// value.
	AMFProp_String(AMF_FindProp(&o.obj, nullptr, 0), &text);
	EXPECT_EQ(text.ptr, nullptr);
}

// The exact search enters objects and ECMA arrays, in order, and tests a property before its
// children. The prefix search wants a name longer than the prefix: "video" skips the object of
// that name, goes inside it and stops at videocodecid, 7, before the inner "video", 2.
TEST(AmfLookup, DeepAndPrefixSearches)
{
	LookupObject o;
	struct {
		const char *name;
		bool prefix;
		bool found;
		double value;
	} cases[] = {
	    {"videocodecid", false, true, 7},
	    {"width", false, true, 640}, /* inside the ECMA array */
	    {"video", false, true, 0},   /* the object itself comes first */
	    {"nothing", false, false, 0},
	    {"video", true, true, 7}, /* "video" itself is no match for the prefix */
	    {"wid", true, false, 0},  /* prefixes do not descend into ECMA arrays */
	    {"a", true, false, 0},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.name) + (c.prefix ? " prefix" : ""));
		TextRef name{(char *)c.name, (int32_t)strlen(c.name)};
		AMFProp out{};
		bool found = c.prefix ? FindPropertyByPrefix(&o.obj, &name, &out)
				      : FindPropertyDeep(&o.obj, &name, &out);
		ASSERT_EQ(found, c.found);
		// The exact search for "video" finds an object, which has no number to compare; its 0 in
		// the table is a filler.
		if (found && out.type == AMF_NUMBER) {
			EXPECT_EQ(out.u.number, c.value);
		}
	}
}

TEST(AmfLookup, DumpLines)
{
	std::string b = hex_bytes("00 01 61 00 3f f0 00 00 00 00 00 00"
				  "00 01 62 01 01"
				  "00 01 63 02 00 02 68 69"
				  "00 01 64 05"
				  "00 01 65 03 00 00 09"
				  "00 00 09");
	AMFObj obj;
	ASSERT_EQ(AMF_DecodeObject(&obj, b.data(), (int)b.size(), true), (int)b.size());
	// Zeroed, so it has no name; this brings out the "no-name." form of the dump line.
	AMFProp unnamed{};
	unnamed.type = AMF_NUMBER;
	unnamed.u.number = 2;
	AMF_AddProp(&obj, &unnamed);

	// Starts after decoding, so that the full comparison with log.all() sees the dump's lines and
	// nothing earlier.
	RtmpLogCapture log;
	AMF_DumpObject(&obj);
	std::vector<std::string> want = {
	    "(object begin)",
	    "Property: <Name:                  a, NUMBER:\t1.00>",
	    "Property: <Name:                  b, BOOLEAN:\tTRUE>",
	    "Property: <Name:                  c, STRING:\thi>",
	    "Property: NULL",
	    "Property: <Name:                  e, OBJECT>",
	    "(object begin)",
	    "(object end)",
	    "Property: <no-name.NUMBER:\t2.00>",
	    "(object end)",
	};
	EXPECT_EQ(log.all(), want);
	AMF_Clear(&obj);
}
