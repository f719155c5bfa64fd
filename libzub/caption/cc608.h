/* CEA-608 code words for pop-on captions.
 *
 * A code word is 16 bits: the first byte in the high half, the second in the low half;
 * bit 7 of each byte is its odd-parity bit.  Without parity a word is a basic character
 * when its first byte is 0x20-0x7F (the second is 0 or another basic character), a
 * special North American character when (code & 0x7770) == 0x1130 and an extended
 * Western European character when (code & 0x7660) == 0x1220.  Channel 2 sets 0x0800 in
 * non-basic words.  Pure functions; any thread. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

/* Commands for cc608_control. */
enum {
	CC608_ERASE_NON_DISPLAYED = 0x142E,
	CC608_RESUME_CAPTION_LOADING = 0x1420,
	CC608_END_OF_CAPTION = 0x142F,
	CC608_TAB_OFFSET_1 = 0x1721,
	CC608_TAB_OFFSET_2 = 0x1722,
	CC608_TAB_OFFSET_3 = 0x1723,
};

/* Caption styles: colours 0-6 (white, green, blue, cyan, red, yellow, magenta), 7 italics. */
enum {
	CC608_STYLE_WHITE = 0,
	CC608_STYLE_ITALICS = 7,
};

static inline bool cc608_is_basic(uint16_t code)
{
	return (code & 0x6000) != 0;
}

static inline bool cc608_is_special(uint16_t code)
{
	return (code & 0x7770) == 0x1130;
}

static inline bool cc608_is_extended(uint16_t code)
{
	return (code & 0x7660) == 0x1220;
}

/* The code of one UTF-8 character (the first of the string) without parity, channel 1;
 * 0 when the character has no CEA-608 form (control bytes, 0x7F, most non-ASCII). */
EXPORT uint16_t cc608_code_of_char(const char *utf8);

/* The character's code with parity; a non-zero channel marks non-basic codes for channel
 * 2.  0 when the character has no CEA-608 form. */
EXPORT uint16_t cc608_from_char(const char *utf8, int channel);

/* A command word (CC608_*): channel bit 0 sets 0x08 and bit 1 sets 0x01 in the first byte;
 * parity on both bytes. */
EXPORT uint16_t cc608_control(uint16_t command, int channel);

/* Preamble address code placing the cursor at screen row 0-14 (row 15 takes the row
 * table's last entry, row code 1) and column 0-31, white, with underline as given.
 * Columns 4 and above use the indent form (steps of 4); the caller sends the rest of the
 * way as a tab offset.  Parity covers the whole of both bytes.  0 for a row or column out
 * of range. */
EXPORT uint16_t cc608_pac_column(int row, int column, int channel, bool underline);

/* Preamble address code placing the cursor at column 0 of a row (0-15) with a style
 * (0-7) and underline.  0 for a row out of range. */
EXPORT uint16_t cc608_pac_style(int row, int channel, int style, bool underline);

/* Mid-row code switching to a style (0-7) and underline; takes one space on screen. */
EXPORT uint16_t cc608_midrow(int channel, int style, bool underline);

/* Two basic characters in one word (each given as its own code word); 0 when either is
 * not basic. */
EXPORT uint16_t cc608_pair_basic(uint16_t first, uint16_t second);

ZUB_EXTERN_C_END
