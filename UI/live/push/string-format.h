/* string_format: printf-style formatting of a pattern held in a text, for the push code's
 * log and parameter texts (the program passes one unsigned integer, or two to eight
 * values). */
#pragma once

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

/* The pattern formatted with the arguments: the length is measured first, then the text
 * is formatted into a zeroed buffer of that length + 1.  A measured length that is
 * negative or 2^31 - 1 or more gives an empty text. */
template <class... Args> std::string string_format(const std::string &format, Args... args)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	const int length = snprintf(nullptr, 0, format.c_str(), args...);
	if (length < 0 || length >= INT_MAX)
		return std::string();
	std::vector<char> buffer((size_t)length + 1, '\0');
	snprintf(buffer.data(), buffer.size(), format.c_str(), args...);
#pragma GCC diagnostic pop
	return std::string(buffer.data(), (size_t)length);
}
