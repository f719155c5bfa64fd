/* The pushers' user ids: the session's "encrypId" text read as a decimal int32, the way
 * the service writes it. */
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

/* value as std::stoi reads it (leading blanks, a sign, digits; the rest ignored); false
 * when it does not begin with a number or leaves the int32 range. */
inline bool ReadDecimalInt32(const std::string &value, int32_t &out)
{
	const char *text = value.c_str();
	char *end = nullptr;
	errno = 0;
	const long long n = strtoll(text, &end, 10);
	if (end == text || errno == ERANGE || n < INT32_MIN || n > INT32_MAX)
		return false;
	out = (int32_t)n;
	return true;
}
