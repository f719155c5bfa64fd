/* AMF0 encoders: wire bytes, room rules and round trips through the decoder. */
#include "amf.h"
#include "hex-bytes.h"
#include "rtmp-log-capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Only a view: s has to outlive the result, so do not pass a temporary. The cast is there because
// TextRef holds a non-const pointer.
TextRef tref(const std::string &s)
{
	return TextRef{(char *)s.data(), (int32_t)s.size()};
}

using Writer = std::function<char *(char *, char *)>;

// A writer takes the write position and the end of the room, and returns the new position, or null
// when the room is too small.
struct WriteCase {
	const char *what;
	Writer write;
	const char *hex; /* exact output */
};

// Both strings have static storage, so the lambdas below can refer to them without a capture and
// the views they build stay valid during the call.
const std::string name_a = "a";
const std::string text_abc = "abc";

// Numbers are big-endian, and a named value is a two-byte name length, the name and then the
// ordinary value with its marker. So "named number" is 00 01 61, marker 00 and the eight bytes of
// -2.5.
const WriteCase write_cases[] = {
    {"int16", [](char *p, char *e) { return AMF_WriteInt16(p, e, 0x1234); }, "12 34"},
    {"int24", [](char *p, char *e) { return AMF_WriteInt24(p, e, 0x123456); }, "12 34 56"},
    {"int32", [](char *p, char *e) { return AMF_WriteInt32(p, e, 0x12345678); }, "12 34 56 78"},
    {"number", [](char *p, char *e) { return AMF_WriteNumber(p, e, 1.0); },
     "00 3f f0 00 00 00 00 00 00"},
    {"bool", [](char *p, char *e) { return AMF_WriteBoolean(p, e, true); }, "01 01"},
    {"string",
     [](char *p, char *e) {
	     TextRef t = tref(text_abc);
	     return AMF_WriteString(p, e, &t);
     },
     "02 00 03 61 62 63"},
    {"named number",
     [](char *p, char *e) {
	     TextRef n = tref(name_a);
	     return AMF_WriteNamedNumber(p, e, &n, -2.5);
     },
     "00 01 61 00 c0 04 00 00 00 00 00 00"},
    {"named bool",
     [](char *p, char *e) {
	     TextRef n = tref(name_a);
	     return AMF_WriteNamedBoolean(p, e, &n, false);
     },
     "00 01 61 01 00"},
    {"named string",
     [](char *p, char *e) {
	     TextRef n = tref(name_a), t = tref(text_abc);
	     return AMF_WriteNamedString(p, e, &n, &t);
     },
     "00 01 61 02 00 03 61 62 63"},
};

/* The room each writer asks for beyond what it writes (strings want 2 spare bytes). */
size_t spare_room(const std::string &what)
{
	// Goes by the label, so a new row for a string writer needs "string" in its name to get the
	// right room.
	return what.find("string") != std::string::npos ? 2 : 0;
}

} // namespace

TEST(AmfEncode, WritersBytesAndRoom)
{
	for (const WriteCase &c : write_cases) {
		SCOPED_TRACE(c.what);
		std::string want = hex_bytes(c.hex);
		// For "string" this is 6 bytes written + 2 spare = 8. Exactly that much must succeed, and
		// one byte less must fail.
		size_t need = want.size() + spare_room(c.what);

		// The 8 bytes past the room are a guard: their fill value shows a write beyond the end
		// that was passed in.
		std::vector<char> buf(need + 8, (char)0xEE);
		char *end = c.write(buf.data(), buf.data() + need);
		ASSERT_NE(end, nullptr);
		EXPECT_EQ(to_hex(buf.data(), (size_t)(end - buf.data())), to_hex(want));

		/* One byte short: refused, and nothing is written. */
		std::vector<char> small(need + 8, (char)0xEE);
		EXPECT_EQ(c.write(small.data(), small.data() + need - 1), nullptr);
		for (size_t i = need - 1; i < small.size(); i++)
			ASSERT_EQ(small[i], (char)0xEE) << "wrote past the end at " << i;
	}
}

// The room wanted is length + 5 for both string forms, although the short one writes length + 3.
// Hence 3 characters need 8 bytes. 65535 is the longest length that two bytes hold; one more
// character changes the marker and widens the header from 3 to 5.
TEST(AmfEncode, StringMarkerAndRoomByLength)
{
	struct {
		size_t len;
		size_t room;
		bool fits;
		uint8_t marker;
		size_t header;
	} cases[] = {
	    {3, 6, false, 0, 0}, /* takes 6, but length + 5 is wanted */
	    {3, 7, false, 0, 0},         {3, 8, true, AMF_STRING, 3},
	    {0, 5, true, AMF_STRING, 3}, {65535, 65540, true, AMF_STRING, 3},
	    {65536, 65540, false, 0, 0}, {65536, 65541, true, AMF_LONG_STRING, 5},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.len);
		std::string text(c.len, 'x');
		TextRef t = tref(text);
		// Sized to exactly the room given, so that a sanitizer sees any write past it.
		std::vector<char> buf(c.room);
		char *end = AMF_WriteString(buf.data(), buf.data() + c.room, &t);
		if (!c.fits) {
			EXPECT_EQ(end, nullptr);
			continue;
		}
		ASSERT_NE(end, nullptr);
		EXPECT_EQ((uint8_t)buf[0], c.marker);
		EXPECT_EQ((size_t)(end - buf.data()), c.header + c.len);

		AMFProp prop;
		ASSERT_EQ(AMFProp_Decode(&prop, buf.data(), (int)(end - buf.data()), false),
			  (int)(c.header + c.len));
		// The decoder reports AMF_STRING for the long form too, so this holds whichever marker was
		// written.
		EXPECT_EQ(prop.type, (uint32_t)AMF_STRING);
		EXPECT_EQ(prop.u.text.len, (int32_t)c.len);
	}
}

namespace
{

// Borrows name, which must outlive the property; the callers pass literals. Boolean and null
// properties are made here as well, as a boolean's value also lives in u.number.
AMFProp number_prop(const char *name, double v, uint32_t type = AMF_NUMBER)
{
	AMFProp p{};
	p.name = TextRef{(char *)name, (int32_t)strlen(name)};
	p.type = type;
	p.u.number = v;
	return p;
}

// Borrows v as well as name, so the text must stay alive until the property has been encoded.
AMFProp text_prop(const char *name, const char *v)
{
	AMFProp p{};
	p.name = TextRef{(char *)name, (int32_t)strlen(name)};
	p.type = AMF_STRING;
	p.u.text = TextRef{(char *)v, (int32_t)strlen(v)};
	return p;
}

// Copies the count and the pointer of obj, not its properties. Fill the container before wrapping
// it, and afterwards clear it through the outer object alone.
AMFProp container_prop(const char *name, uint32_t type, AMFObj obj)
{
	AMFProp p{};
	p.name = TextRef{(char *)name, (int32_t)strlen(name)};
	p.type = type;
	p.u.object = obj;
	return p;
}

/* A command-shaped object covering every encodable type. */
AMFObj sample_object()
{
	AMFObj inner{0, nullptr};
	AMFProp w = number_prop("width", 1280);
	AMF_AddProp(&inner, &w);

	AMFObj ecma{0, nullptr};
	AMFProp e = text_prop("encoder", "tavi");
	AMF_AddProp(&ecma, &e);

	AMFObj strict{0, nullptr};
	// Elements of a strict array have no names on the wire, so these are empty.
	AMFProp s1 = number_prop("", 1.5), s2 = text_prop("", "two");
	AMF_AddProp(&strict, &s1);
	AMF_AddProp(&strict, &s2);

	AMFObj obj{0, nullptr};
	AMFProp props[] = {
	    number_prop("num", 42),
	    number_prop("flag", NAN, AMF_BOOLEAN),
	    text_prop("app", "live"),
	    number_prop("nothing", 0, AMF_NULL),
	    container_prop("obj", AMF_OBJECT, inner),
	    container_prop("ecma", AMF_ECMA_ARRAY, ecma),
	    container_prop("list", AMF_STRICT_ARRAY, strict),
	};
	// The local props array ends with this function while obj is returned, so AMF_AddProp has to
	// keep its own copy of the property.
	for (AMFProp &p : props)
		AMF_AddProp(&obj, &p);
	return obj;
}

} // namespace

// AMF_Encode writes the leading object marker itself, which is why the result is read back as one
// unnamed value and not with AMF_DecodeObject. The decoded tree must take up exactly the bytes
// written.
TEST(AmfEncode, ObjectRoundTrip)
{
	AMFObj obj = sample_object();
	char buf[512];
	char *end = AMF_Encode(&obj, buf, buf + sizeof(buf));
	ASSERT_NE(end, nullptr);
	int size = (int)(end - buf);
	EXPECT_EQ(to_hex(end - 3, 3), "00 00 09");

	AMFProp top;
	ASSERT_EQ(AMFProp_Decode(&top, buf, size, false), size);
	ASSERT_EQ(top.type, (uint32_t)AMF_OBJECT);
	// Refers into top, so it is valid until top is cleared and needs no clearing of its own.
	const AMFObj &d = top.u.object;
	ASSERT_EQ(d.count, 7);

	TextRef name = TEXTREF_C("num");
	EXPECT_EQ(AMFProp_Number(AMF_FindProp(&d, &name, -1)), 42);
	EXPECT_EQ(d.props[1].type, (uint32_t)AMF_BOOLEAN);
	EXPECT_EQ(d.props[1].u.number, 1.0); /* NaN counts as true */
	EXPECT_EQ(std::string(d.props[2].u.text.ptr, 4), "live");
	/* A named null keeps its name on the wire. */
	EXPECT_EQ(d.props[3].type, (uint32_t)AMF_NULL);
	EXPECT_EQ(std::string(d.props[3].name.ptr, (size_t)d.props[3].name.len), "nothing");
	EXPECT_EQ(d.props[4].u.object.props[0].u.number, 1280);
	EXPECT_EQ(d.props[5].type, (uint32_t)AMF_ECMA_ARRAY);
	EXPECT_EQ(d.props[5].u.object.count, 1);
	ASSERT_EQ(d.props[6].type, (uint32_t)AMF_STRICT_ARRAY);
	ASSERT_EQ(d.props[6].u.object.count, 2);
	EXPECT_EQ(d.props[6].u.object.props[0].u.number, 1.5);

	AMFProp_Clear(&top);
	AMF_Clear(&obj);
}

// A result other than null does not prove that the whole object was written: with too little room
// the encoder may drop a property and still return a position. What must hold at any size is that
// nothing lands beyond the room.
TEST(AmfEncode, ObjectDoesNotFit)
{
	AMFObj obj = sample_object();
	char full[512];
	char *full_end = AMF_Encode(&obj, full, full + sizeof(full));
	ASSERT_NE(full_end, nullptr);
	size_t size = (size_t)(full_end - full);

	/* Every shorter room either fails or stops early; none is overrun. */
	for (size_t room = 0; room < size; room++) {
		std::vector<char> buf(room + 16, (char)0xEE);
		RtmpLogCapture log;
		char *end = AMF_Encode(&obj, buf.data(), buf.data() + room);
		if (end) {
			EXPECT_LE((size_t)(end - buf.data()), room);
		}
		for (size_t i = room; i < buf.size(); i++)
			ASSERT_EQ(buf[i], (char)0xEE) << "room " << room;
	}

	RtmpLogCapture log;
	// Too small by the fourth property at the latest: 1 marker + 14 for "num" + 8 for "flag" + 12
	// for "app" + 10 for "nothing" = 45 bytes.
	std::vector<char> buf(40);
	AMF_Encode(&obj, buf.data(), buf.data() + buf.size());
	EXPECT_TRUE(log.has("AMF_Encode - failed to encode property in index"));
	AMF_Clear(&obj);
}

// The encoder covers fewer types than the decoder: a date can be read but not written. The 11 in
// the message is the date's marker, 0b.
TEST(AmfEncode, RefusedProperties)
{
	char buf[64];
	AMFProp invalid = number_prop("x", 0, AMF_INVALID);
	EXPECT_EQ(AMFProp_Encode(&invalid, buf, buf + sizeof(buf)), nullptr);

	RtmpLogCapture log;
	AMFProp date = number_prop("d", 0, AMF_DATE);
	EXPECT_EQ(AMFProp_Encode(&date, buf, buf + sizeof(buf)), nullptr);
	EXPECT_TRUE(log.has("AMFProp_Encode, invalid type. 11"));
}

// An element that does not fit leaves no bytes behind and does not fail the array. The
// 100-character text cannot go into 40 bytes, so the output is the 5-byte header, with the count
// of arr, and the 9-byte number.
TEST(AmfEncode, StrictArrayKeepsGoodElements)
{
	AMFObj arr{0, nullptr};
	// Named, because text_prop borrows its characters and they are read again during encoding.
	std::string big(100, 'y');
	AMFProp a = number_prop("", 1), b = text_prop("", big.c_str());
	AMF_AddProp(&arr, &a);
	AMF_AddProp(&arr, &b);
	char buf[40];
	RtmpLogCapture log;
	char *end = AMF_EncodeStrictArray(&arr, buf, buf + sizeof(buf));
	ASSERT_NE(end, nullptr);
	EXPECT_EQ(to_hex(buf, (size_t)(end - buf)), "0a 00 00 00 02 00 3f f0 00 00 00 00 00 00");
	AMF_Clear(&arr);
}
