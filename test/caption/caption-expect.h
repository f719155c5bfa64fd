/* Expected caption bytes worked out from the CEA-608 and caption user-data rules on their
 * own, without the encoder's tables, and a reader of what the encoder wrote. */
#pragma once

#include "caption/sei-builder.h"

#include <cstdint>
#include <vector>

namespace expect
{

/* The byte with bit 7 set or cleared so that it has an odd number of set bits. */
uint8_t odd(uint8_t byte);
/* Two bytes with parity as one code word. */
uint16_t word(uint8_t first, uint8_t second);
/* A command word on channel 1 (erase, resume, end of caption, tab offsets). */
uint16_t command(uint16_t code);
/* A single basic character, alone in its word. */
uint16_t single(char c);
/* Two basic characters in one word. */
uint16_t pair(char a, char b);
/* The preamble of screen row 0-14 from the CEA-608 row table (rows 1-15): first byte
 * 0x11,0x11,0x12,0x12,0x15,0x15,0x16,0x16,0x17,0x17,0x10,0x13,0x13,0x14,0x14, second
 * byte 0x40 plus 0x20 on the second row of a pair; low bits as given. */
uint16_t preamble(int row, uint8_t low_bits);

/* The code words of every caption payload of a list, in order; a payload whose header,
 * count or markers are wrong fails the test. */
std::vector<uint16_t> words_of(const sei_builder &list);

/* Number of payloads in a list. */
size_t payload_count(const sei_builder &list);

} // namespace expect
