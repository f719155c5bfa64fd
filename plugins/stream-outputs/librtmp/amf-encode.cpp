/* AMF0 encoders.  Each checks its room first and never writes past the end. */
#include "amf.h"
#include "rtmp-log.h"

#include <cmath>
#include <cstring>

namespace
{

// Writes AMF0 values big-endian between `pos` and `end`, returning the position after the written
// bytes or null when they do not fit. A null position is refused by the room checks, so calls can
// be chained and the result tested once at the end. AMFProp_Encode writes the name, if there is
// one, and hands the value to the writer for its type; containers come back to it through
// encode_props. After a null result the buffer may hold part of a value.
constexpr int32_t short_string_max = 0xFFFF;

bool room(const char *pos, const char *end, size_t n)
{
	// The cast makes a negative distance look huge, so the last test is what refuses a `pos`
	// beyond `end`.
	return pos && (size_t)(end - pos) >= n && end >= pos;
}

/* "position + n is before the end": the rule for names and container markers. */
bool before_end(const char *pos, const char *end, size_t n)
{
	return pos && end >= pos && (size_t)(end - pos) > n;
}

// Checks no bounds; the caller has made sure of the room. The value 0x0102 in two bytes becomes 01
// 02.
char *put_be(char *pos, uint64_t value, int bytes)
{
	for (int i = bytes - 1; i >= 0; i--)
		*pos++ = (char)((value >> (8 * i)) & 0xff);
	return pos;
}

char *write_name(char *pos, char *end, const TextRef *name)
{
	if (!room(pos, end, (size_t)name->len + 2))
		return nullptr;
	pos = put_be(pos, (uint16_t)name->len, 2);
	if (name->len > 0)
		memcpy(pos, name->ptr, (size_t)name->len);
	return pos + name->len;
}

char *encode_props(const AMFObj *obj, char *pos, char *end)
{
	// A property that fails ends the list, not the encoding: the position after the last complete
	// one is returned. AMF_Encode and AMF_EncodeEcmaArray then put their end marker there, over
	// whatever the failed property had written.
	for (int32_t i = 0; i < obj->count; i++) {
		char *next = AMFProp_Encode(&obj->props[i], pos, end);
		if (!next) {
			RTMP_LogMessage(RTMP_LOG_ERROR,
					"AMF_Encode - failed to encode property in index %d", i);
			break;
		}
		pos = next;
	}
	return pos;
}

char *write_end_marker(char *pos, char *end)
{
	// The rule is strict: with exactly three bytes left the marker is refused, with four it is
	// written.
	if (!before_end(pos, end, 3))
		return nullptr;
	return put_be(pos, AMF_OBJECT_END, 3);
}

} // namespace

char *AMF_WriteInt16(char *pos, char *end, uint16_t value)
{
	return room(pos, end, 2) ? put_be(pos, value, 2) : nullptr;
}

char *AMF_WriteInt24(char *pos, char *end, uint32_t value)
{
	return room(pos, end, 3) ? put_be(pos, value, 3) : nullptr;
}

char *AMF_WriteInt32(char *pos, char *end, uint32_t value)
{
	return room(pos, end, 4) ? put_be(pos, value, 4) : nullptr;
}

char *AMF_WriteNumber(char *pos, char *end, double value)
{
	if (!room(pos, end, 9))
		return nullptr;
	// The bit pattern is copied unchanged, so NaN and infinities are written too.
	uint64_t bits;
	memcpy(&bits, &value, sizeof(bits));
	*pos++ = AMF_NUMBER;
	return put_be(pos, bits, 8);
}

char *AMF_WriteBoolean(char *pos, char *end, bool value)
{
	if (!room(pos, end, 2))
		return nullptr;
	*pos++ = AMF_BOOLEAN;
	*pos++ = value ? 1 : 0;
	return pos;
}

char *AMF_WriteString(char *pos, char *end, const TextRef *text)
{
	// A negative length counts as empty. Room is asked for the long form in either case, so "abc"
	// needs 8 free bytes although it takes 6. A text of 65,535 bytes still gets the short form,
	// one of 65,536 the long form.
	int32_t len = text->len > 0 ? text->len : 0;
	if (!room(pos, end, (size_t)len + 5))
		return nullptr;
	if (len <= short_string_max) {
		*pos++ = AMF_STRING;
		pos = put_be(pos, (uint32_t)len, 2);
	} else {
		*pos++ = AMF_LONG_STRING;
		pos = put_be(pos, (uint32_t)len, 4);
	}
	if (len)
		memcpy(pos, text->ptr, (size_t)len);
	return pos + len;
}

char *AMF_WriteNamedString(char *pos, char *end, const TextRef *name, const TextRef *text)
{
	pos = write_name(pos, end, name);
	return pos ? AMF_WriteString(pos, end, text) : nullptr;
}

char *AMF_WriteNamedNumber(char *pos, char *end, const TextRef *name, double value)
{
	pos = write_name(pos, end, name);
	return pos ? AMF_WriteNumber(pos, end, value) : nullptr;
}

char *AMF_WriteNamedBoolean(char *pos, char *end, const TextRef *name, bool value)
{
	pos = write_name(pos, end, name);
	return pos ? AMF_WriteBoolean(pos, end, value) : nullptr;
}

char *AMFProp_Encode(const AMFProp *prop, char *pos, char *end)
{
	if (prop->type == AMF_INVALID || !pos)
		return nullptr;

	/* A named null needs its name as much as any other value does, or the reader takes
	 * the null marker for the next name. */
	int32_t name_len = prop->name.len > 0 ? prop->name.len : 0;
	// Covers the two length bytes, the name and a type marker. For the name "ab" that is 5, and
	// the strict test asks for at least 6 free bytes; the value's writer then checks its own room.
	size_t need = prop->type == AMF_NULL && !name_len ? 0 : (size_t)name_len + 3;
	if (need && !before_end(pos, end, need))
		return nullptr;
	// An empty name is left out altogether, without a zero length, which is the form array
	// elements need.
	if (name_len) {
		pos = put_be(pos, (uint32_t)name_len, 2);
		memcpy(pos, prop->name.ptr, (size_t)name_len);
		pos += name_len;
	}

	switch (prop->type) {
	case AMF_NUMBER:
		return AMF_WriteNumber(pos, end, prop->u.number);
	case AMF_BOOLEAN:
		/* NaN is "not zero" and so true. */
		return AMF_WriteBoolean(pos, end, !(prop->u.number == 0.0));
	case AMF_STRING:
		return AMF_WriteString(pos, end, &prop->u.text);
	case AMF_NULL:
		if (!before_end(pos, end, 1))
			return nullptr;
		*pos++ = AMF_NULL;
		return pos;
	case AMF_OBJECT:
		return AMF_Encode(&prop->u.object, pos, end);
	case AMF_ECMA_ARRAY:
		return AMF_EncodeEcmaArray(&prop->u.object, pos, end);
	case AMF_STRICT_ARRAY:
		return AMF_EncodeStrictArray(&prop->u.object, pos, end);
	// Dates and XML documents, which the decoder can produce, also end here.
	default:
		RTMP_LogMessage(RTMP_LOG_ERROR, "%s, invalid type. %d", "AMFProp_Encode",
				(int)prop->type);
		return nullptr;
	}
}

char *AMF_Encode(const AMFObj *obj, char *pos, char *end)
{
	// An empty object takes 4 bytes, marker plus end marker, but needs 5 free because of the
	// strict rule.
	if (!before_end(pos, end, 4))
		return nullptr;
	*pos++ = AMF_OBJECT;
	pos = encode_props(obj, pos, end);
	return write_end_marker(pos, end);
}

char *AMF_EncodeEcmaArray(const AMFObj *obj, char *pos, char *end)
{
	if (!before_end(pos, end, 4))
		return nullptr;
	*pos++ = AMF_ECMA_ARRAY;
	pos = AMF_WriteInt32(pos, end, (uint32_t)obj->count);
	if (!pos)
		return nullptr;
	pos = encode_props(obj, pos, end);
	return write_end_marker(pos, end);
}

char *AMF_EncodeStrictArray(const AMFObj *obj, char *pos, char *end)
{
	if (!before_end(pos, end, 4))
		return nullptr;
	*pos++ = AMF_STRICT_ARRAY;
	pos = AMF_WriteInt32(pos, end, (uint32_t)obj->count);
	if (!pos)
		return nullptr;
	// No end marker follows: the count written above is what tells a reader where the array ends.
	return encode_props(obj, pos, end);
}
