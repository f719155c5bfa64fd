/* Byte fixtures written as hex text ("02 00 03 61 62 63") and back. */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

/* Converts between hex text and raw bytes. hex_bytes pairs up digits and skips every other
   character, so "02 00" and "0200" both give two bytes; an unpaired last digit is dropped. */
inline std::string hex_bytes(const std::string &hex)
{
	std::string out;
	int hi = -1;
	for (char c : hex) {
		int v = (c >= '0' && c <= '9')   ? c - '0'
			: (c >= 'a' && c <= 'f') ? c - 'a' + 10
			: (c >= 'A' && c <= 'F') ? c - 'A' + 10
						 : -1;
		if (v < 0)
			continue;
		if (hi < 0) {
			hi = v;
		} else {
			out.push_back((char)(hi * 16 + v));
			hi = -1;
		}
	}
	return out;
}

inline std::string to_hex(const char *data, size_t len)
{
	std::string out;
	char buf[4];
	for (size_t i = 0; i < len; i++) {
		/* The cast stops a negative char from printing as ffffffff. */
		snprintf(buf, sizeof(buf), i ? " %02x" : "%02x", (uint8_t)data[i]);
		out += buf;
	}
	return out;
}

inline std::string to_hex(const std::string &s)
{
	return to_hex(s.data(), s.size());
}
