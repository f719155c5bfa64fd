// UTF-8 <-> wide (wchar_t, UTF-32 here) <-> locale multibyte conversions.
//
// The UTF-8 decoder replaces malformed sequences with U+FFFD, as the platform decoders
// the rest of the system was designed against do; overlong forms and surrogates are
// malformed.
#include "text-convert.h"
#include "bmem.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr wchar_t REPLACEMENT = 0xFFFD;

// Decodes one code point starting at s[i] (i < n); advances i.
wchar_t decode_utf8(const unsigned char *s, size_t n, size_t &i)
{
	unsigned char c = s[i++];
	if (c < 0x80)
		return c;

	int extra;
	uint32_t cp;
	// Smallest code point that needs this many bytes. C0 80 decodes to 0, below 0x80, and is thus
	// rejected as overlong.
	uint32_t min;
	if ((c & 0xE0) == 0xC0) {
		extra = 1;
		cp = c & 0x1F;
		min = 0x80;
	} else if ((c & 0xF0) == 0xE0) {
		extra = 2;
		cp = c & 0x0F;
		min = 0x800;
	} else if ((c & 0xF8) == 0xF0) {
		extra = 3;
		cp = c & 0x07;
		min = 0x10000;
	} else {
		// A stray continuation byte or a lead from F8 up uses up just this one byte.
		return REPLACEMENT;
	}

	for (int k = 0; k < extra; k++) {
		// The byte that breaks the sequence is not consumed, so decoding resumes on it: E2 82 41
		// gives U+FFFD and then "A".
		if (i >= n || (s[i] & 0xC0) != 0x80)
			return REPLACEMENT;
		// Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
		cp = (cp << 6) | (s[i++] & 0x3F);
	}
	if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
		return REPLACEMENT;
	return (wchar_t)cp;
}

// Writes one to four bytes without a terminator and returns how many, so out needs room for four.
// Surrogates and values above 0x10FFFF are written as U+FFFD, in three bytes.
size_t encode_utf8(uint32_t cp, char *out)
{
	if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
		cp = REPLACEMENT;
	if (cp < 0x80) {
		out[0] = (char)cp;
		return 1;
	}
	if (cp < 0x800) {
		out[0] = (char)(0xC0 | (cp >> 6));
		out[1] = (char)(0x80 | (cp & 0x3F));
		return 2;
	}
	if (cp < 0x10000) {
		out[0] = (char)(0xE0 | (cp >> 12));
		out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
		out[2] = (char)(0x80 | (cp & 0x3F));
		return 3;
	}
	out[0] = (char)(0xF0 | (cp >> 18));
	out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
	out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
	out[3] = (char)(0x80 | (cp & 0x3F));
	return 4;
}

size_t wcs_length(const wchar_t *str)
{
	size_t n = 0;
	while (str[n])
		n++;
	return n;
}

// Writes an empty string into a non-empty destination and reports nothing converted.
size_t fail_into(wchar_t *dst, size_t dst_size)
{
	if (dst && dst_size)
		dst[0] = 0;
	return 0;
}

size_t fail_into(char *dst, size_t dst_size)
{
	if (dst && dst_size)
		dst[0] = 0;
	return 0;
}

} // namespace

// Runs the decoder twice, first to count and then to write, so a destination that is too small
// gets an empty string and never a cut one. A null dst asks for the count, which leaves out the
// terminator. A len of 0 means up to the terminator.
size_t os_utf8_to_wcs(const char *str, size_t len, wchar_t *dst, size_t dst_size)
{
	if (!str)
		return 0;
	if (dst && !dst_size)
		return 0;

	size_t in_len = len ? len : strlen(str);
	const unsigned char *s = (const unsigned char *)str;
	size_t i = 0;
	// A leading byte order mark is skipped and not counted in the result.
	if (in_len > 2 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
		i = 3;

	// Both passes must begin at the same byte, or the count would not match what is written.
	size_t start = i;
	size_t needed = 0;
	while (i < in_len) {
		decode_utf8(s, in_len, i);
		needed++;
	}
	if (!dst)
		return needed;
	if (needed + 1 > dst_size)
		return fail_into(dst, dst_size);

	i = start;
	size_t out = 0;
	while (i < in_len)
		dst[out++] = decode_utf8(s, in_len, i);
	dst[out] = 0;
	return out;
}

// Works like os_utf8_to_wcs in two passes, with the result counted in bytes, not characters.
size_t os_wcs_to_utf8(const wchar_t *str, size_t len, char *dst, size_t dst_size)
{
	if (!str)
		return 0;
	if (dst && !dst_size)
		return 0;

	size_t in_len = len ? len : wcs_length(str);
	// Scratch space for the counting pass; its contents are not used.
	char buf[4];
	size_t needed = 0;
	for (size_t i = 0; i < in_len; i++)
		needed += encode_utf8((uint32_t)str[i], buf);
	if (!dst)
		return needed;
	if (needed + 1 > dst_size)
		return fail_into(dst, dst_size);

	size_t out = 0;
	for (size_t i = 0; i < in_len; i++)
		out += encode_utf8((uint32_t)str[i], dst + out);
	dst[out] = 0;
	return out;
}

// Relies on the C locale and ignores len, so str must be null-terminated. Unlike the UTF-8 decoder
// it replaces nothing: one invalid sequence fails the whole conversion and gives an empty string
// and 0.
size_t os_mbs_to_wcs(const char *str, size_t len, wchar_t *dst, size_t dst_size)
{
	UNUSED_PARAMETER(len);
	if (!str)
		return 0;
	if (dst && !dst_size)
		return 0;

	size_t needed = mbstowcs(nullptr, str, 0);
	if (needed == (size_t)-1)
		return fail_into(dst, dst_size);
	if (!dst)
		return needed;
	if (needed + 1 > dst_size)
		return fail_into(dst, dst_size);
	// The extra element lets mbstowcs write the terminator too.
	mbstowcs(dst, str, needed + 1);
	return needed;
}

size_t os_wcs_to_mbs(const wchar_t *str, size_t len, char *dst, size_t dst_size)
{
	UNUSED_PARAMETER(len);
	if (!str)
		return 0;
	if (dst && !dst_size)
		return 0;

	// Fails with -1 when a character has no form in the current locale.
	size_t needed = wcstombs(nullptr, str, 0);
	if (needed == (size_t)-1)
		return fail_into(dst, dst_size);
	if (!dst)
		return needed;
	if (needed + 1 > dst_size)
		return fail_into(dst, dst_size);
	wcstombs(dst, str, needed + 1);
	return needed;
}

namespace {

// The _ptr form of a conversion: ask for the size, allocate it, convert.
template <typename From, typename To>
size_t convert_ptr(size_t (*convert)(const From *, size_t, To *, size_t), const From *str,
		   size_t len, To **pstr)
{
	if (!str) {
		*pstr = nullptr;
		return 0;
	}
	// A failed conversion reports 0 here, so one element is allocated and the second call leaves
	// an empty string in it. For a non-null str the caller thus gets a string to release with
	// bfree.
	size_t out_len = convert(str, len, nullptr, 0);
	*pstr = (To *)bmalloc((out_len + 1) * sizeof(To));
	return convert(str, len, *pstr, out_len + 1);
}

} // namespace

size_t os_utf8_to_wcs_ptr(const char *str, size_t len, wchar_t **pstr)
{
	return convert_ptr(os_utf8_to_wcs, str, len, pstr);
}

size_t os_wcs_to_utf8_ptr(const wchar_t *str, size_t len, char **pstr)
{
	return convert_ptr(os_wcs_to_utf8, str, len, pstr);
}

size_t os_mbs_to_wcs_ptr(const char *str, size_t len, wchar_t **pstr)
{
	return convert_ptr(os_mbs_to_wcs, str, len, pstr);
}

size_t os_wcs_to_mbs_ptr(const wchar_t *str, size_t len, char **pstr)
{
	return convert_ptr(os_wcs_to_mbs, str, len, pstr);
}

// Goes through wide text, as there is no direct conversion here. The intermediate string is
// null-terminated, so the second step can pass 0 as its length.
size_t os_utf8_to_mbs_ptr(const char *str, size_t len, char **pstr)
{
	if (!str) {
		*pstr = nullptr;
		return 0;
	}
	wchar_t *wstr = nullptr;
	os_utf8_to_wcs_ptr(str, len, &wstr);
	size_t out_len = os_wcs_to_mbs_ptr(wstr, 0, pstr);
	bfree(wstr);
	return out_len;
}

size_t os_mbs_to_utf8_ptr(const char *str, size_t len, char **pstr)
{
	UNUSED_PARAMETER(len);
	if (!str) {
		*pstr = nullptr;
		return 0;
	}
	wchar_t *wstr = nullptr;
	os_mbs_to_wcs_ptr(str, 0, &wstr);
	size_t out_len = os_wcs_to_utf8_ptr(wstr, 0, pstr);
	bfree(wstr);
	return out_len;
}

// Here len is exact, and 0 means empty text, not "up to the terminator" as in the conversions. A
// null str is valid only with length 0, and a zero byte within the range makes the text invalid.
bool utf8_is_valid(const char *str, size_t len)
{
	if (!str)
		return len == 0;
	const unsigned char *p = (const unsigned char *)str;
	const unsigned char *end = p + len;
	while (p < end) {
		unsigned char c = *p;
		if (c == 0)
			return false;
		if (c < 0x80) {
			p++;
			continue;
		}
		size_t extra;
		uint32_t cp;
		// C0 and C1 could only begin overlong forms, so leaving them out here spares two-byte
		// sequences the range test below.
		if (c >= 0xC2 && c <= 0xDF) {
			extra = 1;
			cp = c & 0x1F;
		} else if (c >= 0xE0 && c <= 0xEF) {
			extra = 2;
			cp = c & 0x0F;
		} else if (c >= 0xF0 && c <= 0xF4) {
			extra = 3;
			cp = c & 0x07;
		} else {
			return false;
		}
		// The lead and all its continuation bytes must fit: E2 82 at the end leaves 2 bytes where
		// 3 are needed. This also keeps the loop below inside the buffer.
		if ((size_t)(end - p) <= extra)
			return false;
		for (size_t i = 1; i <= extra; i++) {
			if ((p[i] & 0xC0) != 0x80)
				return false;
			cp = (cp << 6) | (p[i] & 0x3F);
		}
		// Rejects what the lead byte alone does not show: E0 80 80 is an overlong 0, and ED A0 80
		// gives the surrogate 0xD800.
		if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
		    (cp >= 0xD800 && cp <= 0xDFFF))
			return false;
		p += extra + 1;
	}
	return true;
}
