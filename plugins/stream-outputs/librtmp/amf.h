/* AMF0 and AMF3: the value model, encoders, decoders, lookups and the debug dump.
 *
 * Everything is big-endian on the wire.  Encoders write between a position and an end
 * and return the position after what they wrote, or null when it does not fit; they
 * never write past the end.  Decoders return the bytes consumed or -1; they read only
 * the bytes they are given, bound every length and count by what remains, and refuse
 * nesting deeper than AMF_MAX_DEPTH.  Decoded texts point into the decoded buffer. */
#pragma once

#include "rtmp-textref.h"

ZUB_EXTERN_C_BEGIN

enum amf_type {
	AMF_NUMBER = 0x00,
	AMF_BOOLEAN = 0x01,
	AMF_STRING = 0x02,
	AMF_OBJECT = 0x03,
	AMF_MOVIECLIP = 0x04,
	AMF_NULL = 0x05,
	AMF_UNDEFINED = 0x06,
	AMF_REFERENCE = 0x07,
	AMF_ECMA_ARRAY = 0x08,
	AMF_OBJECT_END = 0x09,
	AMF_STRICT_ARRAY = 0x0A,
	AMF_DATE = 0x0B,
	AMF_LONG_STRING = 0x0C,
	AMF_UNSUPPORTED = 0x0D,
	AMF_RECORDSET = 0x0E,
	AMF_XML_DOC = 0x0F,
	AMF_TYPED_OBJECT = 0x10,
	AMF_AVMPLUS = 0x11,
	AMF_INVALID = 0xFF,
};

enum amf3_type {
	AMF3_UNDEFINED = 0,
	AMF3_NULL = 1,
	AMF3_FALSE = 2,
	AMF3_TRUE = 3,
	AMF3_INTEGER = 4,
	AMF3_DOUBLE = 5,
	AMF3_STRING = 6,
	AMF3_XML_DOC = 7,
	AMF3_DATE = 8,
	AMF3_ARRAY = 9,
	AMF3_OBJECT = 10,
	AMF3_XML = 11,
	AMF3_BYTE_ARRAY = 12,
};

/* Nesting deeper than this fails to decode. */
#define AMF_MAX_DEPTH 64

struct AMFProp;

/* A list of properties.  A decoded object owns its arrays (nested ones too), not the
 * texts; AMF_Clear frees them. */
typedef struct AMFObj {
	int32_t count;
	struct AMFProp *props;
} AMFObj;

/* One named value.  Booleans are numbers 0.0/1.0, dates milliseconds plus utcOffset. */
typedef struct AMFProp {
	TextRef name;
	uint32_t type;
	union {
		double number;
		TextRef text;
		AMFObj object;
	} u;
	int16_t utcOffset;
} AMFProp;

/* ---- Encoders: (position, end[, value]) -> new position, or null when out of room ---- */

char *AMF_WriteInt16(char *pos, char *end, uint16_t value);
char *AMF_WriteInt24(char *pos, char *end, uint32_t value);
char *AMF_WriteInt32(char *pos, char *end, uint32_t value);
/* Marker 0x00 and the double; needs 9 bytes. */
char *AMF_WriteNumber(char *pos, char *end, double value);
/* Marker 0x01 and 0/1; needs 2 bytes. */
char *AMF_WriteBoolean(char *pos, char *end, bool value);
/* A string below 65536 bytes as 0x02 + 16-bit length, else 0x0C + 32-bit length.  Either
 * way it needs length + 5 bytes of room. */
char *AMF_WriteString(char *pos, char *end, const TextRef *text);
/* A property name (16-bit length and bytes) followed by the value as above. */
char *AMF_WriteNamedString(char *pos, char *end, const TextRef *name, const TextRef *text);
char *AMF_WriteNamedNumber(char *pos, char *end, const TextRef *name, double value);
char *AMF_WriteNamedBoolean(char *pos, char *end, const TextRef *name, bool value);

/* One property with its name (when it has one) and value; null for an invalid property,
 * an unencodable type or lack of room. */
char *AMFProp_Encode(const AMFProp *prop, char *pos, char *end);
/* An object (0x03, properties, 00 00 09).  A property that does not fit is logged and
 * ends the property list; null when even the markers do not fit. */
char *AMF_Encode(const AMFObj *obj, char *pos, char *end);
/* An ECMA array (0x08, 32-bit count, properties, 00 00 09); failures as AMF_Encode. */
char *AMF_EncodeEcmaArray(const AMFObj *obj, char *pos, char *end);
/* A strict array (0x0A, 32-bit count, values, no end marker).  A value that does not fit
 * ends the list: the position after the last good value is returned. */
char *AMF_EncodeStrictArray(const AMFObj *obj, char *pos, char *end);

/* ---- Decoders ---- */

/* Big-endian reads of exactly 2, 3, 4 or 8 bytes; the caller guarantees them. */
uint16_t AMF_ReadInt16(const char *data);
uint32_t AMF_ReadInt24(const char *data);
uint32_t AMF_ReadInt32(const char *data);
double AMF_ReadNumber(const char *data);
/* The text whose 16-bit length starts data (null pointer for length 0); the caller
 * guarantees 2 + length bytes. */
void AMF_ReadString(const char *data, TextRef *out);

/* Decodes one AMF0 property (with a 16-bit name first when names is true) from len bytes.
 * Returns the bytes consumed, or -1 with whatever nested objects were decoded left in
 * prop (AMFProp_Clear frees them). */
int AMFProp_Decode(AMFProp *prop, const char *data, int len, bool names);
/* Decodes properties until 00 00 09 or the end of the bytes.  Returns the bytes consumed
 * or -1; on failure the properties decoded so far stay in obj (AMF_Clear frees them). */
int AMF_DecodeObject(AMFObj *obj, const char *data, int len, bool names);

/* Reads an AMF3 variable-length integer (1 to 4 bytes) into *value, signed 29-bit when
 * four bytes were used.  Returns the bytes used, or -1 when len cannot hold it. */
int AMF3ReadU29(const char *data, int len, int32_t *value);
/* Reads an AMF3 string: an inline text (out points into data) or an unsupported
 * reference (out empty).  Returns the bytes used, or -1 when the text is longer than
 * what remains. */
int AMF3ReadString(const char *data, int len, TextRef *out);
/* Decodes one AMF3 value (with a name first when names is true).  An empty name
 * consumes only itself and leaves prop invalid: it ends a dynamic member list. */
int AMF3Prop_Decode(AMFProp *prop, const char *data, int len, bool names);
/* Decodes an AMF3 object; with marker true the 0x0A marker is expected first.  A member
 * that fails ends the object with -1. */
int AMF3_Decode(AMFObj *obj, const char *data, int len, bool marker);

/* ---- Access and housekeeping ---- */

/* index >= 0: that property; index < 0: the first whose name equals *name.  A shared,
 * read-only invalid property (type AMF_INVALID) when there is none. */
AMFProp *AMF_FindProp(const AMFObj *obj, const TextRef *name, int index);
/* Appends a shallow copy of prop; the object now owns prop's nested arrays. */
void AMF_AddProp(AMFObj *obj, const AMFProp *prop);
double AMFProp_Number(const AMFProp *prop);
/* The text of a string property, else an empty text. */
void AMFProp_String(const AMFProp *prop, TextRef *out);
/* The nested properties of an object property (not owned by out), else an empty object. */
void AMFProp_Object(const AMFProp *prop, AMFObj *out);
/* Frees nested arrays, empties the value and makes the property invalid. */
void AMFProp_Clear(AMFProp *prop);
/* Clears every property and frees the array. */
void AMF_Clear(AMFObj *obj);
/* The first property named exactly *name, depth first through objects and ECMA arrays;
 * *out receives a shallow copy. */
bool FindPropertyDeep(const AMFObj *obj, const TextRef *name, AMFProp *out);
/* The first property whose name is longer than *prefix and starts with it, depth first
 * through objects only; *out receives a shallow copy. */
bool FindPropertyByPrefix(const AMFObj *obj, const TextRef *prefix, AMFProp *out);

/* Debug dumps at RTMP_LOG_DEBUG. */
void AMF_DumpObject(const AMFObj *obj);
void AMFProp_Print(const AMFProp *prop);

ZUB_EXTERN_C_END
