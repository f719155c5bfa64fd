// Doubles as text with "." as decimal point, whatever the locale.
#include "platform.h"

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Formats with snprintf and then edits the buffer in place, so the locale's decimal point must
// become "." before the later steps search for one; reading goes the other way, parsing a bounded
// copy under a private "C" locale.
int os_dtostr(double value, char *dst, size_t size)
{
	if (!dst || !size)
		return -1;

	int ret = snprintf(dst, size, "%.17g", value);
	if (ret < 0 || (size_t)ret >= size)
		return -1;
	size_t len = (size_t)ret;

	const char *point = localeconv()->decimal_point;
	size_t point_len = point ? strlen(point) : 0;
	if (point_len && strcmp(point, ".") != 0) {
		char *found = strstr(dst, point);
		if (found) {
			*found = '.';
			// The count includes the terminator, so a point of several bytes closes up together
			// with the end of the text.
			memmove(found + 1, found + point_len,
				len - (size_t)(found - dst) - point_len + 1);
			len -= point_len - 1;
		}
	}

	if (!strchr(dst, '.') && !strchr(dst, 'e')) {
		if (len + 3 >= size)
			return -1;
		memcpy(dst + len, ".0", 3);
		len += 2;
	}

	char *exp = strchr(dst, 'e');
	if (exp) {
		char *digits = exp + 1;
		// "e+20" becomes "e20", while "e-07" keeps its minus and becomes "e-7".
		if (*digits == '+')
			memmove(digits, digits + 1, strlen(digits + 1) + 1);
		else if (*digits == '-')
			digits++;
		char *first = digits;
		while (*first == '0' && first[1])
			first++;
		memmove(digits, first, strlen(first) + 1);
		len = strlen(dst);
	}
	return (int)len;
}

double os_strtod(const char *str)
{
	if (!str)
		return 0.0;

	static locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
	char buf[64];
	strncpy(buf, str, sizeof(buf) - 1);
	buf[sizeof(buf) - 1] = 0;
	return c_locale ? strtod_l(buf, nullptr, c_locale) : strtod(buf, nullptr);
}
