/* The RTMP library's log writer, threshold and hex dumps. */
#include "rtmp-log.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{

/* Set from the output's thread, read by every connection's thread. */
std::atomic<int> log_threshold{RTMP_LOG_ERROR};
// Starts as the default writer, and RTMP_SetLogCallback swaps null for that same default, so
// RTMP_LogMessage can call the loaded pointer unchecked.
std::atomic<rtmp_log_writer_t> log_writer{RTMP_LogDefault};

// Indexed by level: the order must follow rtmp_log_level from RTMP_LOG_CRIT (0) to RTMP_LOG_DEBUG2
// (5).
const char *const level_names[] = {"CRIT", "ERROR", "WARNING", "INFO", "DEBUG", "DEBUG2"};

const char hex_digits[] = "0123456789abcdef";

// Layout of a dump line: offset in columns 2 to 5, colon in 6, hex pairs from 9 to 56, text from
// 60 to 75, blanks up to the full length.
constexpr size_t dump_line_len = 78;
constexpr size_t dump_hex_col = 9;
constexpr size_t dump_text_col = 60;

const char *level_name(int level)
{
	if (level < RTMP_LOG_CRIT || level > RTMP_LOG_DEBUG2)
		return "";
	return level_names[level];
}

bool printable(uint8_t c)
{
	return c >= 0x20 && c < 0x7f;
}

} // namespace

void RTMP_SetLogLevel(int level)
{
	log_threshold = level;
}

int RTMP_GetLogLevel(void)
{
	return log_threshold;
}

void RTMP_SetLogCallback(rtmp_log_writer_t writer)
{
	log_writer = writer ? writer : RTMP_LogDefault;
}

void RTMP_LogMessage(int level, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	log_writer.load()(level, format, args);
	va_end(args);
}

void RTMP_LogDefault(int level, const char *format, va_list args)
{
	char text[2048];
	vsnprintf(text, sizeof(text), format, args);

	// Tested on the formatted text, so the marker is also found when it comes in through an
	// argument.
	if (log_threshold < RTMP_LOG_ALL && strstr(text, "no-name"))
		return;
	if (level > log_threshold)
		return;
	fprintf(stderr, "%s: %s\n", level_name(level), text);
}

void RTMP_LogHexBytes(int level, const uint8_t *data, size_t count)
{
	if (level > log_threshold || count == 0 || !data)
		return;

	// Sixteen pairs and fifteen spaces make 47 characters, which leaves one for the NUL.
	char line[16 * 3];
	size_t pos = 0;
	for (size_t i = 0; i < count; i++) {
		if (pos)
			line[pos++] = ' ';
		line[pos++] = hex_digits[data[i] >> 4];
		line[pos++] = hex_digits[data[i] & 0x0f];
		if (i % 16 == 15 || i + 1 == count) {
			line[pos] = '\0';
			RTMP_LogMessage(level, "%s", line);
			pos = 0;
		}
	}
}

void RTMP_LogHexDump(int level, const uint8_t *data, size_t count)
{
	if (!data || count == 0 || level > log_threshold)
		return;

	char line[dump_line_len + 1];
	for (size_t i = 0; i < count; i++) {
		size_t n = i % 16;
		if (n == 0) {
			// Blanking the whole line first keeps the text column in place when the last line has
			// fewer than 16 bytes.
			memset(line, ' ', dump_line_len);
			line[dump_line_len] = '\0';
			/* Offsets wrap at 0xffff, as other tools reading these dumps expect. */
			unsigned off = (unsigned)(i % 0xffff);
			for (int d = 0; d < 4; d++)
				line[2 + d] = hex_digits[(off >> (12 - 4 * d)) & 0x0f];
			line[6] = ':';
		}
		// One more blank splits the pairs after the eighth: byte 7 starts at column 30, byte 8 at
		// 34.
		size_t col = dump_hex_col + n * 3 + (n >= 8 ? 1 : 0);
		line[col] = hex_digits[data[i] >> 4];
		line[col + 1] = hex_digits[data[i] & 0x0f];
		line[dump_text_col + n] = printable(data[i]) ? (char)data[i] : '.';
		if (n == 15 || i + 1 == count)
			RTMP_LogMessage(level, "%s", line);
	}
}
