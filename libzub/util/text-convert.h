/* Conversions between UTF-8 (the core's text), wide text (wchar_t, 32-bit here) and the
 * runtime's multibyte encoding of the current locale.
 *
 * A length argument of 0 means "up to the terminator".  The plain forms write into a
 * caller buffer of out_size units and return the units written without the terminator
 * (a null destination asks for the units needed; a text that does not fit with its
 * terminator gives an empty string and 0).  The _ptr forms return a new block that the
 * caller releases with bfree, or null for a null input.  Failures give 0 and empty
 * strings; nothing is logged.  All functions are reentrant. */
#pragma once

#include "c99defs.h"
#include <wchar.h>

ZUB_EXTERN_C_BEGIN

EXPORT size_t os_utf8_to_wcs(const char *str, size_t len, wchar_t *dst, size_t dst_size);
EXPORT size_t os_wcs_to_utf8(const wchar_t *str, size_t len, char *dst, size_t dst_size);
EXPORT size_t os_mbs_to_wcs(const char *str, size_t len, wchar_t *dst, size_t dst_size);
EXPORT size_t os_wcs_to_mbs(const wchar_t *str, size_t len, char *dst, size_t dst_size);

EXPORT size_t os_utf8_to_wcs_ptr(const char *str, size_t len, wchar_t **pstr);
EXPORT size_t os_wcs_to_utf8_ptr(const wchar_t *str, size_t len, char **pstr);
EXPORT size_t os_mbs_to_wcs_ptr(const char *str, size_t len, wchar_t **pstr);
EXPORT size_t os_wcs_to_mbs_ptr(const wchar_t *str, size_t len, char **pstr);
EXPORT size_t os_utf8_to_mbs_ptr(const char *str, size_t len, char **pstr);
EXPORT size_t os_mbs_to_utf8_ptr(const char *str, size_t len, char **pstr);

/* True when the len bytes at str are well-formed UTF-8 text: no malformed, overlong or
 * surrogate sequence, nothing above U+10FFFF and no NUL byte (which no text file
 * holds).  A null str is valid only with len 0. */
EXPORT bool utf8_is_valid(const char *str, size_t len);

ZUB_EXTERN_C_END
