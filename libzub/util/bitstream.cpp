// Most-significant-bit-first bit reader.
#include "bitstream.h"

#include <cstring>

// Walks a borrowed buffer with a byte position and a one-bit mask, building wider reads from
// single bits.
void bitstream_reader_init(struct bitstream_reader *r, const uint8_t *data, size_t len)
{
	memset(r, 0, sizeof(*r));
	r->buf = data;
	r->len = len;
	r->bit = 0x80;
}

uint8_t bitstream_reader_read_bits(struct bitstream_reader *r, int bits)
{
	uint8_t res = 0;
	for (int i = 0; i < bits; i++) {
		uint8_t bit = 0;
		// At the end the position stays put and zeros are shifted in.
		if (r->pos < r->len) {
			bit = (r->buf[r->pos] & r->bit) ? 1 : 0;
			if (r->bit == 1) {
				r->bit = 0x80;
				r->pos++;
			} else {
				r->bit >>= 1;
			}
		}
		res = (uint8_t)((res << 1) | bit);
	}
	return res;
}

uint8_t bitstream_reader_r8(struct bitstream_reader *r)
{
	return bitstream_reader_read_bits(r, 8);
}

uint16_t bitstream_reader_r16(struct bitstream_reader *r)
{
	// A separate statement fixes the order of the two reads, so the high byte comes first.
	uint16_t hi = bitstream_reader_r8(r);
	return (uint16_t)((hi << 8) | bitstream_reader_r8(r));
}
