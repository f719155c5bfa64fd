/* AMF0 decoding: big-endian reads, properties and objects. */
#include "amf-internal.h"
#include "rtmp-log.h"

#include <cstring>

namespace
{

// Turns AMF0 bytes into properties and objects by recursion: an object reads properties up to its
// end marker, and a property holding a container reads that container one depth level further
// down. The decoders return the bytes used or -1, and callers advance by that number. Texts are
// not copied but point into the input, so the buffer must outlive the decoded values; the property
// arrays are allocated and belong to their object. The AMF_Read helpers check no bounds, so the
// length has to be tested before they are called.
const char *refused_text(uint8_t marker)
{
	switch (marker) {
	case AMF_MOVIECLIP:
		return "AMF_MOVIECLIP reserved!";
	case AMF_REFERENCE:
		return "AMF_REFERENCE not supported!";
	case AMF_RECORDSET:
		return "AMF_RECORDSET reserved!";
	case AMF_TYPED_OBJECT:
		return "AMF_TYPED_OBJECT not supported!";
	default:
		return nullptr;
	}
}

/* A text of a 32-bit length; -1 when it is longer than what remains. */
int read_long_text(const char *data, int len, TextRef *out)
{
	if (len < 4)
		return -1;
	uint32_t n = AMF_ReadInt32(data);
	// Subtracting from `len`, known to be at least 4, avoids the overflow that adding 4 to `n`
	// could cause. With `len` 10, a text of 6 fits and one of 7 is refused.
	if (n > (uint32_t)(len - 4))
		return -1;
	out->ptr = n ? (char *)data + 4 : nullptr;
	out->len = (int32_t)n;
	return 4 + (int)n;
}

int decode_strict_array(AMFObj *obj, const char *data, int len, int depth)
{
	// `obj` must arrive empty, as amf_prop_reset leaves it, because unlike amf0_decode_object this
	// function does not reset it.
	if (len < 4)
		return -1;
	uint32_t count = AMF_ReadInt32(data);
	int used = 4;
	/* Every value takes at least its marker byte. */
	if (count > (uint32_t)(len - used))
		return -1;
	for (uint32_t i = 0; i < count; i++) {
		if (len - used <= 0)
			return -1;
		AMFProp elem;
		int n = amf0_decode_prop(&elem, data + used, len - used, false, depth);
		if (n < 0) {
			// The failed element may hold part of a container. Elements added earlier stay in
			// `obj` for the caller to clear.
			AMFProp_Clear(&elem);
			return -1;
		}
		AMF_AddProp(obj, &elem);
		used += n;
	}
	return used;
}

} // namespace

uint16_t AMF_ReadInt16(const char *data)
{
	// Read as unsigned bytes, since a plain char above 0x7F may be negative and would spread its
	// sign over the result.
	const uint8_t *b = (const uint8_t *)data;
	return (uint16_t)((b[0] << 8) | b[1]);
}

uint32_t AMF_ReadInt24(const char *data)
{
	const uint8_t *b = (const uint8_t *)data;
	return ((uint32_t)b[0] << 16) | ((uint32_t)b[1] << 8) | b[2];
}

uint32_t AMF_ReadInt32(const char *data)
{
	const uint8_t *b = (const uint8_t *)data;
	return ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
}

double AMF_ReadNumber(const char *data)
{
	const uint8_t *b = (const uint8_t *)data;
	// The first byte ends up highest on any host: 3F F0 followed by six zero bytes gives 1.0.
	uint64_t bits = 0;
	for (int i = 0; i < 8; i++)
		bits = (bits << 8) | b[i];
	double value;
	memcpy(&value, &bits, sizeof(value));
	return value;
}

void AMF_ReadString(const char *data, TextRef *out)
{
	uint16_t n = AMF_ReadInt16(data);
	out->ptr = n ? (char *)data + 2 : nullptr;
	out->len = n;
}

void amf_prop_reset(AMFProp *prop)
{
	memset(prop, 0, sizeof(*prop));
	prop->type = AMF_INVALID;
}

// The result covers name, marker and value: a number named "a" takes 3 + 1 + 8 = 12 bytes. The
// type is stored before the value is read, so after a failure AMFProp_Clear recognizes a half-read
// container and frees it.
int amf0_decode_prop(AMFProp *prop, const char *data, int len, bool names, int depth)
{
	amf_prop_reset(prop);
	if (len <= 0 || !data) {
		RTMP_LogMessage(RTMP_LOG_DEBUG, "%s: Empty buffer/no buffer pointer!",
				"AMFProp_Decode");
		return -1;
	}
	if (depth > AMF_MAX_DEPTH) {
		RTMP_LogMessage(RTMP_LOG_DEBUG, "%s: nesting deeper than %d", "AMFProp_Decode",
				AMF_MAX_DEPTH);
		return -1;
	}

	const int orig_len = len;
	if (names) {
		if (len < 4) {
			RTMP_LogMessage(RTMP_LOG_DEBUG,
					"%s: Not enough data for decoding with name, less than 4 "
					"bytes!",
					"AMFProp_Decode");
			return -1;
		}
		int name_size = AMF_ReadInt16(data);
		if (name_size > len - 2) {
			RTMP_LogMessage(RTMP_LOG_DEBUG,
					"%s: Name size out of range: namesize (%d) > len (%d) - 2",
					"AMFProp_Decode", name_size, len);
			return -1;
		}
		AMF_ReadString(data, &prop->name);
		data += 2 + name_size;
		len -= 2 + name_size;
	}
	if (len <= 0)
		return -1;

	uint8_t marker = (uint8_t)*data++;
	len--;
	prop->type = marker;

	int used;
	switch (marker) {
	case AMF_NUMBER:
		if (len < 8)
			return -1;
		prop->u.number = AMF_ReadNumber(data);
		used = 8;
		break;
	case AMF_BOOLEAN:
		if (len < 1)
			return -1;
		prop->u.number = *data ? 1.0 : 0.0;
		used = 1;
		break;
	case AMF_STRING: {
		if (len < 2)
			return -1;
		int n = AMF_ReadInt16(data);
		if (n > len - 2)
			return -1;
		AMF_ReadString(data, &prop->u.text);
		used = 2 + n;
		break;
	}
	case AMF_OBJECT:
		used = amf0_decode_object(&prop->u.object, data, len, true, depth + 1);
		break;
	case AMF_NULL:
	case AMF_UNDEFINED:
	case AMF_UNSUPPORTED:
		// None of the three has a payload, and folding them into one type leaves readers a single
		// case to test.
		prop->type = AMF_NULL;
		used = 0;
		break;
	case AMF_ECMA_ARRAY:
		/* The count is advisory: the end marker is what ends the array. */
		if (len < 4)
			return -1;
		used = amf0_decode_object(&prop->u.object, data + 4, len - 4, true, depth + 1);
		if (used >= 0)
			used += 4;
		break;
	// amf0_decode_object catches a proper end marker before it calls here, so this byte in the
	// place of a value is an error.
	case AMF_OBJECT_END:
		return -1;
	case AMF_STRICT_ARRAY:
		used = decode_strict_array(&prop->u.object, data, len, depth + 1);
		break;
	case AMF_DATE:
		RTMP_LogMessage(RTMP_LOG_DEBUG, "AMF_DATE");
		if (len < 10)
			return -1;
		prop->u.number = AMF_ReadNumber(data);
		prop->utcOffset = (int16_t)AMF_ReadInt16(data + 8);
		used = 10;
		break;
	case AMF_LONG_STRING:
	case AMF_XML_DOC:
		used = read_long_text(data, len, &prop->u.text);
		// As a plain AMF_STRING, a long string is accepted by AMFProp_String; an XML document
		// keeps its own type.
		if (marker == AMF_LONG_STRING)
			prop->type = AMF_STRING;
		break;
	case AMF_AVMPLUS:
		used = amf3_decode_object(&prop->u.object, data, len, true, depth + 1);
		// Set even when the decoding failed, because AMFProp_Clear frees nested properties only
		// for the container types it knows.
		prop->type = AMF_OBJECT;
		break;
	default:
		if (const char *text = refused_text(marker)) {
			RTMP_LogMessage(RTMP_LOG_ERROR, "%s", text);
			return -1;
		}
		RTMP_LogMessage(RTMP_LOG_DEBUG, "%s - unknown datatype 0x%02x, @%p",
				"AMFProp_Decode", marker, (const void *)(data - 1));
		return -1;
	}
	if (used < 0)
		return -1;
	return orig_len - len + used;
}

// Old contents are overwritten, not freed, so pass an object that owns nothing. Data that runs out
// without an end marker also counts as success. On -1 the properties read so far stay in `obj`,
// and the caller has to clear them.
int amf0_decode_object(AMFObj *obj, const char *data, int len, bool names, int depth)
{
	obj->count = 0;
	obj->props = nullptr;
	int used = 0;
	while (len - used > 0) {
		const char *p = data + used;
		if (len - used >= 3 && AMF_ReadInt24(p) == AMF_OBJECT_END) {
			used += 3;
			break;
		}
		AMFProp prop;
		int n = amf0_decode_prop(&prop, p, len - used, names, depth);
		if (n < 0 || n > len - used) {
			AMFProp_Clear(&prop);
			return -1;
		}
		// The record is copied as it is, so a nested array now belongs to `obj` and `prop` must
		// not be cleared.
		AMF_AddProp(obj, &prop);
		used += n;
	}
	return used;
}

int AMFProp_Decode(AMFProp *prop, const char *data, int len, bool names)
{
	return amf0_decode_prop(prop, data, len, names, 0);
}

int AMF_DecodeObject(AMFObj *obj, const char *data, int len, bool names)
{
	return amf0_decode_object(obj, data, len, names, 0);
}
