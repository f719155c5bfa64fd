/* Byte streams over an opaque data pointer (serializer) and the integer writers and
 * readers that format code uses on them.
 *
 * Any callback may be null: writing without write does nothing, reading without read
 * reads nothing, and the position without get_pos is -1.  Multi-byte integers go through
 * write one byte at a time; the big-endian forms (most significant byte first) are the
 * ones FLV and RTMP need.  A serializer belongs to one thread. */
#pragma once

#include "c99defs.h"

#include <string.h>

ZUB_EXTERN_C_BEGIN

enum serialize_seek_type {
	SERIALIZE_SEEK_START = 0,
	SERIALIZE_SEEK_CURRENT = 1,
	SERIALIZE_SEEK_END = 2,
};

struct serializer {
	void *data;
	size_t (*read)(void *data, void *buffer, size_t size);
	size_t (*write)(void *data, const void *buffer, size_t size);
	int64_t (*seek)(void *data, int64_t offset, enum serialize_seek_type seek_type);
	int64_t (*get_pos)(void *data);
};

static inline size_t s_read(struct serializer *s, void *data, size_t size)
{
	return (s && s->read && data && size) ? s->read(s->data, data, size) : 0;
}

static inline size_t s_write(struct serializer *s, const void *data, size_t size)
{
	return (s && s->write && data && size) ? s->write(s->data, data, size) : 0;
}

static inline size_t serialize(struct serializer *s, void *data, size_t len)
{
	if (s) {
		if (s->write)
			return s->write(s->data, data, len);
		if (s->read)
			return s->read(s->data, data, len);
	}
	return 0;
}

/* New position, or -1 when the serializer cannot seek or seeking failed.  An origin
 * outside the three counts from the start; it is read as the number it is, since a value
 * outside an enumeration must not be loaded as one. */
static inline int64_t serializer_seek(struct serializer *s, int64_t offset,
				      enum serialize_seek_type seek_type)
{
	int origin;
	memcpy(&origin, &seek_type, sizeof(origin));
	const enum serialize_seek_type known =
		origin == SERIALIZE_SEEK_CURRENT || origin == SERIALIZE_SEEK_END
			? (enum serialize_seek_type)origin
			: SERIALIZE_SEEK_START;
	return (s && s->seek) ? s->seek(s->data, offset, known) : -1;
}

static inline int64_t serializer_get_pos(struct serializer *s)
{
	return (s && s->get_pos) ? s->get_pos(s->data) : -1;
}

/* --- integer writers ------------------------------------------------------------------ */

static inline void s_w8(struct serializer *s, uint8_t u8)
{
	s_write(s, &u8, sizeof(uint8_t));
}

static inline void s_wl16(struct serializer *s, uint16_t u16)
{
	s_w8(s, (uint8_t)u16);
	s_w8(s, (uint8_t)(u16 >> 8));
}

static inline void s_wl24(struct serializer *s, uint32_t u24)
{
	s_w8(s, (uint8_t)u24);
	s_wl16(s, (uint16_t)(u24 >> 8));
}

static inline void s_wl32(struct serializer *s, uint32_t u32)
{
	s_wl16(s, (uint16_t)u32);
	s_wl16(s, (uint16_t)(u32 >> 16));
}

static inline void s_wl64(struct serializer *s, uint64_t u64)
{
	s_wl32(s, (uint32_t)u64);
	s_wl32(s, (uint32_t)(u64 >> 32));
}

static inline void s_wb16(struct serializer *s, uint16_t u16)
{
	s_w8(s, (uint8_t)(u16 >> 8));
	s_w8(s, (uint8_t)u16);
}

static inline void s_wb24(struct serializer *s, uint32_t u24)
{
	s_wb16(s, (uint16_t)(u24 >> 8));
	s_w8(s, (uint8_t)u24);
}

static inline void s_wb32(struct serializer *s, uint32_t u32)
{
	s_wb16(s, (uint16_t)(u32 >> 16));
	s_wb16(s, (uint16_t)u32);
}

static inline void s_wb64(struct serializer *s, uint64_t u64)
{
	s_wb32(s, (uint32_t)(u64 >> 32));
	s_wb32(s, (uint32_t)u64);
}

ZUB_EXTERN_C_END
