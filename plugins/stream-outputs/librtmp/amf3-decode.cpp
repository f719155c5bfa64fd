/* AMF3 decoding: variable-length integers, strings, values and objects.  Every length,
 * count and integer is bounded by the bytes that remain. */
#include "amf-internal.h"
#include "rtmp-log.h"

#include <util/bmem.h>

#include <vector>

namespace
{

constexpr int32_t u29_sign_limit = 0x0FFFFFFF;
constexpr int32_t u29_span = 0x20000000;

const TextRef default_attribute = TEXTREF_C("DEFAULT_ATTRIBUTE");

/* Logs a text that may be long or hold no terminator, cut to what a debug line needs. */
void log_text(const char *format, const TextRef *text)
{
	RTMP_LogMessage(RTMP_LOG_DEBUG, format, text->len > 255 ? 255 : text->len,
			text->ptr ? text->ptr : "");
}

} // namespace

int AMF3ReadU29(const char *data, int len, int32_t *value)
{
	const uint8_t *b = (const uint8_t *)data;
	uint32_t result = 0;
	int i = 0;
	for (; i < 3; i++) {
		if (i >= len)
			return -1;
		if (!(b[i] & 0x80)) {
			*value = (int32_t)((result << 7) | b[i]);
			return i + 1;
		}
		result = (result << 7) | (b[i] & 0x7f);
	}
	if (len < 4)
		return -1;
	result = (result << 8) | b[3];
	int32_t v = (int32_t)result;
	if (v > u29_sign_limit)
		v -= u29_span;
	*value = v;
	return 4;
}

int AMF3ReadString(const char *data, int len, TextRef *out)
{
	int32_t header = 0;
	int used = AMF3ReadU29(data, len, &header);
	out->ptr = nullptr;
	out->len = 0;
	if (used < 0)
		return -1;
	if ((header & 1) == 0) {
		RTMP_LogMessage(RTMP_LOG_DEBUG,
				"%s, string reference, index: %d, not supported, ignoring!",
				"AMF3ReadString", header >> 1);
		return used;
	}
	int32_t n = header >> 1;
	if (n < 0 || n > len - used)
		return -1;
	out->ptr = n ? (char *)data + used : nullptr;
	out->len = n;
	return used + n;
}

int amf3_decode_prop(AMFProp *prop, const char *data, int len, bool names, int depth)
{
	amf_prop_reset(prop);
	if (len <= 0 || !data) {
		RTMP_LogMessage(RTMP_LOG_DEBUG, "empty buffer/no buffer pointer!");
		return -1;
	}
	if (depth > AMF_MAX_DEPTH)
		return -1;

	const int orig_len = len;
	if (names) {
		TextRef name;
		int n = AMF3ReadString(data, len, &name);
		if (n < 0)
			return -1;
		data += n;
		len -= n;
		if (name.len <= 0)
			return n;
		prop->name = name;
	}
	if (len <= 0)
		return -1;

	uint8_t marker = (uint8_t)*data++;
	len--;

	int used = 0;
	switch (marker) {
	case AMF3_UNDEFINED:
	case AMF3_NULL:
		prop->type = AMF_NULL;
		break;
	case AMF3_FALSE:
	case AMF3_TRUE:
		prop->type = AMF_BOOLEAN;
		prop->u.number = marker == AMF3_TRUE ? 1.0 : 0.0;
		break;
	case AMF3_INTEGER: {
		int32_t v = 0;
		used = AMF3ReadU29(data, len, &v);
		prop->type = AMF_NUMBER;
		prop->u.number = v;
		break;
	}
	case AMF3_DOUBLE:
		if (len < 8)
			return -1;
		prop->type = AMF_NUMBER;
		prop->u.number = AMF_ReadNumber(data);
		used = 8;
		break;
	case AMF3_STRING:
	case AMF3_XML_DOC:
	case AMF3_XML:
		prop->type = AMF_STRING;
		used = AMF3ReadString(data, len, &prop->u.text);
		break;
	case AMF3_DATE: {
		int32_t header = 0;
		used = AMF3ReadU29(data, len, &header);
		if (used < 0)
			return -1;
		if ((header & 1) == 0) {
			RTMP_LogMessage(RTMP_LOG_DEBUG, "AMF3_DATE reference: %d, not supported!",
					header >> 1);
			prop->type = AMF_NULL;
			break;
		}
		if (len - used < 8)
			return -1;
		prop->type = AMF_NUMBER;
		prop->u.number = AMF_ReadNumber(data + used);
		used += 8;
		break;
	}
	case AMF3_OBJECT:
		prop->type = AMF_OBJECT;
		used = amf3_decode_object(&prop->u.object, data, len, false, depth + 1);
		break;
	default:
		RTMP_LogMessage(RTMP_LOG_DEBUG,
				"%s - AMF3 unknown/unsupported datatype 0x%02x, @%p",
				"AMF3Prop_Decode", marker, (const void *)(data - 1));
		return -1;
	}
	if (used < 0)
		return -1;
	return orig_len - len + used;
}

int amf3_decode_object(AMFObj *obj, const char *data, int len, bool marker, int depth)
{
	obj->count = 0;
	obj->props = nullptr;
	if (len <= 0 || depth > AMF_MAX_DEPTH)
		return -1;

	int used = 0;
	if (marker) {
		if ((uint8_t)data[0] != AMF3_OBJECT)
			RTMP_LogMessage(RTMP_LOG_ERROR,
					"AMF3 Object encapsulated in AMF stream does "
					"not start with AMF3_OBJECT!");
		used = 1;
	}

	int32_t header = 0;
	int n = AMF3ReadU29(data + used, len - used, &header);
	if (n < 0)
		return -1;
	used += n;
	if ((header & 1) == 0) {
		RTMP_LogMessage(RTMP_LOG_DEBUG, "Object reference, index: %d", header >> 1);
		return used;
	}

	bool externalizable = false;
	bool dynamic = false;
	std::vector<TextRef> members;
	if (header & 2) {
		externalizable = (header >> 2) & 1;
		dynamic = (header >> 3) & 1;
		uint32_t member_count = (uint32_t)header >> 4;

		TextRef class_name;
		n = AMF3ReadString(data + used, len - used, &class_name);
		if (n < 0)
			return -1;
		used += n;
		RTMP_LogMessage(
		    RTMP_LOG_DEBUG,
		    "Class name: %.*s, externalizable: %d, dynamic: %d, classMembers: %d",
		    class_name.len > 255 ? 255 : class_name.len,
		    class_name.ptr ? class_name.ptr : "", externalizable, dynamic,
		    (int)member_count);

		/* Each member name takes at least one byte: a count beyond what remains
		 * cannot be real and must not size anything. */
		if (member_count > (uint32_t)(len - used)) {
			RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, invalid class encoding!",
					"AMF3_Decode");
			return len;
		}
		members.reserve(member_count);
		for (uint32_t i = 0; i < member_count; i++) {
			TextRef member;
			n = AMF3ReadString(data + used, len - used, &member);
			if (n < 0)
				return -1;
			used += n;
			log_text("Member: %.*s", &member);
			members.push_back(member);
		}
	} else {
		RTMP_LogMessage(RTMP_LOG_DEBUG, "Class reference: %d", header >> 2);
	}

	if (externalizable) {
		RTMP_LogMessage(RTMP_LOG_DEBUG, "Externalizable, TODO check");
		AMFProp prop;
		n = amf3_decode_prop(&prop, data + used, len - used, false, depth);
		if (n < 0) {
			RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, failed to decode AMF3 property!",
					"AMF3_Decode");
			AMFProp_Clear(&prop);
			return -1;
		}
		used += n;
		prop.name = default_attribute;
		AMF_AddProp(obj, &prop);
		RTMP_LogMessage(RTMP_LOG_DEBUG, "class object!");
		return used;
	}

	for (const TextRef &member : members) {
		if (len - used <= 0) {
			RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, invalid class encoding!",
					"AMF3_Decode");
			return len;
		}
		AMFProp prop;
		n = amf3_decode_prop(&prop, data + used, len - used, false, depth);
		if (n < 0) {
			RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, failed to decode AMF3 property!",
					"AMF3_Decode");
			AMFProp_Clear(&prop);
			return -1;
		}
		used += n;
		prop.name = member;
		AMF_AddProp(obj, &prop);
	}

	if (dynamic) {
		while (len - used > 0) {
			AMFProp prop;
			n = amf3_decode_prop(&prop, data + used, len - used, true, depth);
			if (n < 0) {
				RTMP_LogMessage(RTMP_LOG_DEBUG,
						"%s, failed to decode AMF3 property!",
						"AMF3_Decode");
				AMFProp_Clear(&prop);
				return -1;
			}
			used += n;
			if (prop.name.len <= 0)
				break; /* the empty name that ends the member list */
			AMF_AddProp(obj, &prop);
		}
	}
	RTMP_LogMessage(RTMP_LOG_DEBUG, "class object!");
	return used;
}

int AMF3Prop_Decode(AMFProp *prop, const char *data, int len, bool names)
{
	return amf3_decode_prop(prop, data, len, names, 0);
}

int AMF3_Decode(AMFObj *obj, const char *data, int len, bool marker)
{
	return amf3_decode_object(obj, data, len, marker, 0);
}
