/* UTF-8 character walking for caption text. */
#include "caption/utf8-char.h"

namespace
{

size_t lead_length(uint8_t lead)
{
	if (lead < 0x80)
		return 1;
	if (lead >= 0xC0 && lead <= 0xDF)
		return 2;
	if (lead >= 0xE0 && lead <= 0xEF)
		return 3;
	if (lead >= 0xF0 && lead <= 0xF7)
		return 4;
	// Continuation bytes 0x80-0xBF and bytes from 0xF8 up cannot lead a character.
	return 0;
}

// Lies above 0x1FFFFF, the largest value four bytes can decode to, so it never equals a decoded
// character.
constexpr uint32_t MALFORMED = 0xFFFFFFFFu;

} // namespace

size_t utf8_char_length(const char *s)
{
	const uint8_t *p = reinterpret_cast<const uint8_t *>(s);
	if (!p[0])
		return 0;
	size_t len = lead_length(p[0]);
	if (!len)
		return 1;
	/* Stops at the terminator too, since 0 is no continuation byte. */
	for (size_t i = 1; i < len; i++) {
		if ((p[i] & 0xC0) != 0x80)
			return 1;
	}
	return len;
}

bool utf8_char_blank(const char *s)
{
	const uint8_t *p = reinterpret_cast<const uint8_t *>(s);
	// The terminator counts as blank too; p[1] is read only after a nonzero p[0].
	return p[0] <= 0x20 || p[0] == 0x7F || (p[0] == 0xC2 && p[1] == 0xA0);
}

uint32_t utf8_char_code_point(const char *s)
{
	const uint8_t *p = reinterpret_cast<const uint8_t *>(s);
	size_t len = utf8_char_length(s);
	if (len == 1)
		return p[0] < 0x80 ? p[0] : MALFORMED;
	if (len == 0)
		return 0;
	// Keeps the lead byte's payload bits: for E2 82 AC the mask is 0x0F, leaving 2, and the loop
	// builds 0x20AC.
	uint32_t cp = p[0] & (0x7F >> len);
	for (size_t i = 1; i < len; i++)
		cp = (cp << 6) | (p[i] & 0x3F);
	return cp;
}
