/* A reader of bit fields, most significant bit first, for short binary headers and
 * caption packets.  Reading past the end gives 0 bits.  Belongs to one thread. */
#pragma once

#include "c99defs.h"

ZUB_EXTERN_C_BEGIN

struct bitstream_reader {
	size_t pos;          /* byte position; a size_t so long buffers never wrap */
	uint8_t bit;         /* next bit within the current byte, 0x80 first */
	const uint8_t *buf;  /* not owned */
	size_t len;
};

EXPORT void bitstream_reader_init(struct bitstream_reader *r, const uint8_t *data, size_t len);
/* The next bits bits as an unsigned 8-bit value (counts above 8 keep the last 8 read; 0
 * or less gives 0). */
EXPORT uint8_t bitstream_reader_read_bits(struct bitstream_reader *r, int bits);
EXPORT uint8_t bitstream_reader_r8(struct bitstream_reader *r);
/* Two bytes, the first read being the high byte. */
EXPORT uint16_t bitstream_reader_r16(struct bitstream_reader *r);

ZUB_EXTERN_C_END
