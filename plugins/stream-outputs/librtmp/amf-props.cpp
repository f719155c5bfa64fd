/* AMF values: property lookups, ownership housekeeping and the debug dump. */
#include "amf.h"
#include "amf-internal.h"
#include "rtmp-log.h"

#include <util/bmem.h>

#include <cstdio>
#include <cstring>

namespace
{

// Looks up, stores, releases and prints decoded AMF values. An object owns its property array and,
// through it, the arrays of nested containers, which AMF_Clear frees by recursion; texts are only
// borrowed and never freed. Lookups and getters hand out pointers or plain copies that share those
// arrays, so their results are usable only while the object lives and must not be cleared
// separately.
constexpr int32_t grow_step = 16;
constexpr size_t print_buf = 255;

// Shared by the failed lookups, and reset by the next one.
AMFProp invalid_prop = {{nullptr, 0}, AMF_INVALID, {0.0}, 0};

bool is_container(uint32_t type)
{
	return type == AMF_OBJECT || type == AMF_ECMA_ARRAY || type == AMF_STRICT_ARRAY;
}

bool starts_with(const TextRef *name, const TextRef *prefix)
{
	// The name must be longer than the prefix; an exact match does not count.
	return name->len > prefix->len && memcmp(name->ptr, prefix->ptr, (size_t)prefix->len) == 0;
}

} // namespace

// An index of 0 or more decides alone, even out of range, so a search by name needs a negative
// one. Among duplicates the first wins. The pointer leads into the array, which a later
// AMF_AddProp may move.
AMFProp *AMF_FindProp(const AMFObj *obj, const TextRef *name, int index)
{
	if (index >= 0) {
		if (index < obj->count)
			return &obj->props[index];
	} else if (name) {
		for (int32_t i = 0; i < obj->count; i++)
			if (textref_eq(&obj->props[i].name, name))
				return &obj->props[i];
	}
	/* Callers may scribble on what they get: hand out a fresh invalid value. */
	amf_prop_reset(&invalid_prop);
	return &invalid_prop;
}

void AMF_AddProp(AMFObj *obj, const AMFProp *prop)
{
	// The capacity is not stored but follows from the count: at 0, 16 and 32 properties the array
	// grows to 16, 32 and 48 places.
	if (obj->count % grow_step == 0)
		obj->props = (AMFProp *)brealloc(obj->props, sizeof(AMFProp) *
								 (size_t)(obj->count + grow_step));
	obj->props[obj->count++] = *prop;
}

// Meaningful for numbers, booleans and dates, the types whose value the decoder keeps in this
// field.
double AMFProp_Number(const AMFProp *prop)
{
	return prop->u.number;
}

void AMFProp_String(const AMFProp *prop, TextRef *out)
{
	if (prop->type == AMF_STRING)
		*out = prop->u.text;
	else
		*out = TextRef{nullptr, 0};
}

// ECMA and strict arrays give an empty object here as well.
void AMFProp_Object(const AMFProp *prop, AMFObj *out)
{
	if (prop->type == AMF_OBJECT)
		*out = prop->u.object;
	else
		*out = AMFObj{0, nullptr};
}

// The type decides whether the union holds an array to free, so it must still be correct at this
// point. The name is kept.
void AMFProp_Clear(AMFProp *prop)
{
	if (is_container(prop->type))
		AMF_Clear(&prop->u.object);
	memset(&prop->u, 0, sizeof(prop->u));
	prop->type = AMF_INVALID;
}

void AMF_Clear(AMFObj *obj)
{
	for (int32_t i = 0; i < obj->count; i++)
		AMFProp_Clear(&obj->props[i]);
	bfree(obj->props);
	// Left empty, the object can be filled again by AMF_AddProp.
	obj->props = nullptr;
	obj->count = 0;
}

// Goes depth first, so a match inside an earlier object wins over a later one at this level.
// Strict arrays are not entered, and `out` is untouched on false.
bool FindPropertyDeep(const AMFObj *obj, const TextRef *name, AMFProp *out)
{
	for (int32_t i = 0; i < obj->count; i++) {
		const AMFProp *p = &obj->props[i];
		if (textref_eq(&p->name, name)) {
			*out = *p;
			return true;
		}
		if ((p->type == AMF_OBJECT || p->type == AMF_ECMA_ARRAY) &&
		    FindPropertyDeep(&p->u.object, name, out))
			return true;
	}
	return false;
}

bool FindPropertyByPrefix(const AMFObj *obj, const TextRef *prefix, AMFProp *out)
{
	for (int32_t i = 0; i < obj->count; i++) {
		const AMFProp *p = &obj->props[i];
		if (starts_with(&p->name, prefix)) {
			*out = *p;
			return true;
		}
		// Only plain objects are entered, unlike in FindPropertyDeep.
		if (p->type == AMF_OBJECT && FindPropertyByPrefix(&p->u.object, prefix, out))
			return true;
	}
	return false;
}

void AMF_DumpObject(const AMFObj *obj)
{
	RTMP_LogMessage(RTMP_LOG_DEBUG, "(object begin)");
	for (int32_t i = 0; i < obj->count; i++)
		AMFProp_Print(&obj->props[i]);
	RTMP_LogMessage(RTMP_LOG_DEBUG, "(object end)");
}

void AMFProp_Print(const AMFProp *prop)
{
	if (prop->type == AMF_INVALID) {
		RTMP_LogMessage(RTMP_LOG_DEBUG, "Property: INVALID");
		return;
	}
	if (prop->type == AMF_NULL) {
		RTMP_LogMessage(RTMP_LOG_DEBUG, "Property: NULL");
		return;
	}

	char name[print_buf];
	// The explicit precision is needed because the text has no terminating zero; names are cut or
	// padded to 18 characters.
	if (prop->name.len > 0)
		snprintf(name, sizeof(name), "Name: %18.*s, ",
			 prop->name.len > 18 ? 18 : prop->name.len, prop->name.ptr);
	else
		snprintf(name, sizeof(name), "no-name.");

	const char *kind = nullptr;
	switch (prop->type) {
	case AMF_OBJECT:
		kind = "OBJECT";
		break;
	case AMF_ECMA_ARRAY:
		kind = "ECMA_ARRAY";
		break;
	case AMF_STRICT_ARRAY:
		kind = "STRICT_ARRAY";
		break;
	}
	if (kind) {
		RTMP_LogMessage(RTMP_LOG_DEBUG, "Property: <%s%s>", name, kind);
		// Nested values print through mutual recursion with AMF_DumpObject.
		AMF_DumpObject(&prop->u.object);
		return;
	}

	char value[print_buf];
	switch (prop->type) {
	case AMF_NUMBER:
		snprintf(value, sizeof(value), "NUMBER:\t%.2f", prop->u.number);
		break;
	case AMF_BOOLEAN:
		snprintf(value, sizeof(value), "BOOLEAN:\t%s",
			 prop->u.number != 0.0 ? "TRUE" : "FALSE");
		break;
	case AMF_STRING:
	case AMF_XML_DOC:
		// An empty text may have a null pointer, and snprintf cuts one too long for the buffer.
		snprintf(value, sizeof(value), "STRING:\t%.*s", prop->u.text.len,
			 prop->u.text.ptr ? prop->u.text.ptr : "");
		break;
	case AMF_DATE:
		snprintf(value, sizeof(value), "DATE:\ttimestamp: %.2f, UTC offset: %d",
			 prop->u.number, prop->utcOffset);
		break;
	default:
		snprintf(value, sizeof(value), "INVALID TYPE 0x%02x", (unsigned)prop->type);
		break;
	}
	RTMP_LogMessage(RTMP_LOG_DEBUG, "Property: <%s%s>", name, value);
}
