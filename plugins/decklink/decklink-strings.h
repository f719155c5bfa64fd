/* Text helpers of the module: the driver's wide strings as UTF-8, and the log prefix. */
#pragma once

#include "util/text-convert.h"

#include <string>
#include <wchar.h>

#define DECKLINK_LOG_NAME "decklink"

/* UTF-8 of a wide string; empty for null. */
inline std::string wide_to_utf8(const wchar_t *wide)
{
	if (!wide)
		return std::string();
	const size_t len = wcslen(wide);
	std::string out(len * 4 + 1, '\0');
	const size_t n = os_wcs_to_utf8(wide, len, &out[0], out.size());
	out.resize(n);
	return out;
}
