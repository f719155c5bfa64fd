/* Expected caption bytes from the rules, and a reader of caption payloads. */
#include "caption/caption-expect.h"

#include <gtest/gtest.h>

#include <cstring>

namespace expect
{

// Only the low seven bits count; bit 7 of the input is discarded. 0x41 has two set bits and
// becomes 0xC1, 0x45 has three and stays, and 0 becomes 0x80.
uint8_t odd(uint8_t byte)
{
	int bits = 0;
	for (int i = 0; i < 7; i++)
		bits += (byte >> i) & 1;
	return static_cast<uint8_t>((byte & 0x7F) | (bits % 2 ? 0 : 0x80));
}

uint16_t word(uint8_t first, uint8_t second)
{
	return static_cast<uint16_t>(odd(first) << 8 | odd(second));
}

uint16_t command(uint16_t code)
{
	return word(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code));
}

// The empty second byte still gets parity, so 'A' gives 0xC180.
uint16_t single(char c)
{
	return word(static_cast<uint8_t>(c), 0);
}

uint16_t pair(char a, char b)
{
	return word(static_cast<uint8_t>(a), static_cast<uint8_t>(b));
}

// The row is not checked and must be 0-14. Row 5 with low bits 0 is 0x15, 0x60, which parity turns
// into 0x15E0.
uint16_t preamble(int row, uint8_t low_bits)
{
	static const uint8_t first[15] = {0x11, 0x11, 0x12, 0x12, 0x15, 0x15, 0x16, 0x16,
					  0x17, 0x17, 0x10, 0x13, 0x13, 0x14, 0x14};
	static const bool second_of_pair[15] = {false, true,  false, true,  false,
						true,  false, true,  false, true,
						false, false, true,  false, true};
	return word(first[row],
		    static_cast<uint8_t>(0x40 | (second_of_pair[row] ? 0x20 : 0) | low_bits));
}

std::vector<uint16_t> words_of(const sei_builder &list)
{
	const uint8_t head[] = {0xB5, 0x00, 0x31, 'G', 'A', '9', '4', 0x03};
	std::vector<uint16_t> words;
	for (const sei_payload *p = list.head; p; p = p->next) {
		EXPECT_EQ(4, p->type);
		// Eleven bytes are the size with no entries: eight of header, the count, 0xFF and the end
		// marker. Shorter payloads are skipped because the reads below would leave the data.
		if (p->size < 11) {
			ADD_FAILURE() << "payload of " << p->size << " bytes";
			continue;
		}
		EXPECT_EQ(0, memcmp(p->data, head, sizeof(head)));
		size_t count = p->data[8] & 0x1F;
		EXPECT_EQ(0x40, p->data[8] & 0xE0);
		EXPECT_EQ(0xFF, p->data[9]);
		EXPECT_EQ(11 + 3 * count, p->size);
		// The second condition keeps reads inside the payload when the count claims more entries
		// than the size holds, a mismatch already reported above.
		for (size_t i = 0; i < count && 10 + 3 * i + 2 < p->size; i++) {
			const uint8_t *entry = p->data + 10 + 3 * i;
			EXPECT_EQ(0xFC, entry[0]) << "entry " << i;
			words.push_back(static_cast<uint16_t>(entry[1] << 8 | entry[2]));
		}
		EXPECT_EQ(0xFF, p->data[p->size - 1]);
	}
	return words;
}

size_t payload_count(const sei_builder &list)
{
	size_t n = 0;
	for (const sei_payload *p = list.head; p; p = p->next)
		n++;
	return n;
}

} // namespace expect
