// CRC-32 (ISO-HDLC) with its standard 256-entry table, built at compile time.
#include "crc32.h"

#include <array>

namespace {

// Reduces each possible byte value through eight polynomial steps at compile time, so the checksum
// loop needs only one lookup and one shift per input byte.
constexpr std::array<uint32_t, 256> make_table()
{
	std::array<uint32_t, 256> table{};
	for (uint32_t i = 0; i < 256; i++) {
		uint32_t c = i;
		for (int k = 0; k < 8; k++)
			c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
		table[i] = c;
	}
	return table;
}

constexpr std::array<uint32_t, 256> crc_table = make_table();

} // namespace

uint32_t calc_crc32(uint32_t crc, const void *buf, size_t size)
{
	const uint8_t *p = static_cast<const uint8_t *>(buf);
	// Undoes the inversion that ended the previous call; a starting crc of 0 becomes all ones.
	uint32_t c = ~crc;
	for (size_t i = 0; i < size; i++)
		c = crc_table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
	return ~c;
}
