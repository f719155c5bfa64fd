/* One UTF-8 character at a time, for laying caption text out: length, blankness and code
 * point.  Malformed input never stops the walk and is never read past its terminator. */
#pragma once

#include <cstddef>
#include <cstdint>

/* Bytes of the character at s: 0 at the terminating zero; 1 for a byte that cannot lead
 * a character or whose sequence is cut short, so the walk always moves on. */
size_t utf8_char_length(const char *s);

/* Lead byte 0x00-0x20 or 0x7F, or the no-break space C2 A0. */
bool utf8_char_blank(const char *s);

/* The code point of the character at s (length from utf8_char_length); a malformed byte
 * gives a value no table holds. */
uint32_t utf8_char_code_point(const char *s);
