/* Text files of the text source: a whole file or the last lines of a growing chat log,
 * UTF-16 little-endian after an FF FE mark and UTF-8 otherwise. */
#include "text-ft2.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

// Loads a source's text from a file, whole or, in log mode, as its last lines. ft2_load_text_file
// opens the file, lets one of two readers build a new wide string and replaces srcdata->text only
// when that worked, so a failed read keeps the old text. Both readers check for the UTF-16 mark
// first, since it decides the unit size and the decoder, and both bound how much they read.
#define LOG_BLOCK 4096

// Stops at the first zero unit and ignores an odd last byte; the result is always terminated, even
// when empty.
wchar_t *text_from_utf16le(const uint8_t *bytes, size_t size)
{
	size_t units = size / 2;
	std::wstring wide;
	wide.reserve(units);
	for (size_t i = 0; i < units; i++) {
		uint32_t c = (uint32_t)bytes[2 * i] | (uint32_t)bytes[2 * i + 1] << 8;
		if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
			uint32_t low = (uint32_t)bytes[2 * i + 2] | (uint32_t)bytes[2 * i + 3] << 8;
			if (low >= 0xDC00 && low < 0xE000) {
				c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
				i++;
			}
		}
		if (c == 0)
			break;
		wide.push_back((wchar_t)c);
	}
	wchar_t *out = (wchar_t *)bmalloc(sizeof(wchar_t) * (wide.size() + 1));
	wmemcpy(out, wide.c_str(), wide.size() + 1);
	return out;
}

// Works in place, as out never gets ahead of in.
static void remove_cr(wchar_t *text)
{
	wchar_t *out = text;
	for (const wchar_t *in = text; *in; in++)
		if (*in != L'\r')
			*out++ = *in;
	*out = 0;
}

wchar_t *text_from_utf8_without_cr(const char *bytes, size_t size)
{
	wchar_t *out = nullptr;
	if (size)
		os_utf8_to_wcs_ptr(bytes, size, &out);
	// Empty input and a failed conversion both give an empty string, so callers need no null
	// check.
	if (!out)
		out = (wchar_t *)bzalloc(sizeof(wchar_t));
	remove_cr(out);
	return out;
}

static bool read_at(FILE *file, int64_t pos, void *dst, size_t size)
{
	// An empty vector may have a null data pointer, so nothing is read for size 0.
	if (!size)
		return true;
	return os_fseeki64(file, pos, SEEK_SET) == 0 && fread(dst, 1, size, file) == size;
}

static bool has_utf16_mark(FILE *file, int64_t size)
{
	uint8_t mark[2];
	return size >= 2 && read_at(file, 0, mark, 2) && mark[0] == 0xFF && mark[1] == 0xFE;
}

wchar_t *text_file_read_whole(FILE *file)
{
	int64_t size = os_fgetsize(file);
	if (size < 0)
		return nullptr;
	if (!has_utf16_mark(file, size)) {
		char *utf8 = nullptr;
		os_fread_utf8_bounded(file, FT2_TEXT_FILE_MAX_BYTES, false, &utf8);
		wchar_t *text = text_from_utf8_without_cr(utf8, utf8 ? strlen(utf8) : 0);
		bfree(utf8);
		return text;
	}
	// The mark was found, so size is at least 2 and the subtraction cannot go negative.
	std::vector<uint8_t> bytes((size_t)std::min<int64_t>(size - 2, FT2_TEXT_FILE_MAX_BYTES));
	if (!read_at(file, 2, bytes.data(), bytes.size()))
		return nullptr;
	return text_from_utf16le(bytes.data(), bytes.size());
}

/* Offset just after the line feed past which more than lines line feeds follow, or floor
 * when the walk back reaches it first. */
static int64_t log_start(FILE *file, int64_t floor, int64_t end, size_t unit, uint32_t lines)
{
	uint8_t block[LOG_BLOCK];
	uint32_t count = 0;
	int64_t pos = end;
	while (pos >= floor + (int64_t)unit) {
		int64_t from = std::max<int64_t>(pos - LOG_BLOCK, floor);
		// Keeps the block a whole number of units so that no UTF-16 unit is split: a span of 4095
		// bytes with unit 2 moves from up by one.
		from += (pos - from) % (int64_t)unit;
		if (!read_at(file, from, block, (size_t)(pos - from)))
			return -1;
		for (int64_t at = pos - (int64_t)unit; at >= from; at -= (int64_t)unit) {
			const uint8_t *u = block + (at - from);
			bool lf = u[0] == '\n' && (unit == 1 || u[1] == 0);
			if (lf && ++count > lines)
				return at + (int64_t)unit;
		}
		pos = from;
	}
	return floor;
}

wchar_t *text_file_read_log(FILE *file, uint32_t lines)
{
	int64_t size = os_fgetsize(file);
	if (size < 0)
		return nullptr;
	bool utf16 = has_utf16_mark(file, size);
	size_t unit = utf16 ? 2 : 1;
	// Drops half a unit at the end of a UTF-16 file: size 7 becomes 6.
	int64_t end = utf16 ? (size & ~(int64_t)1) : size;
	/* A log of one endless line is read no further back than the bound. */
	int64_t floor = std::max<int64_t>(end - FT2_TEXT_FILE_MAX_BYTES, 0);
	int64_t start = log_start(file, floor, end, unit, lines);
	if (start < 0)
		return nullptr;

	std::vector<uint8_t> bytes((size_t)(end - start));
	if (!read_at(file, start, bytes.data(), bytes.size()))
		return nullptr;
	size_t skip = 0;
	// A start set by the bound can fall inside a UTF-8 character. Its leftover continuation bytes,
	// three at most, are skipped: if E2 82 AC is cut after E2, then 82 and AC go.
	if (!utf16 && start == floor && floor > 0)
		while (skip < bytes.size() && skip < 3 && (bytes[skip] & 0xC0) == 0x80)
			skip++;
	if (!utf16)
		return text_from_utf8_without_cr((const char *)bytes.data() + skip,
						 bytes.size() - skip);
	wchar_t *text = text_from_utf16le(bytes.data(), bytes.size());
	remove_cr(text);
	return text;
}

void ft2_load_text_file(struct ft2_source *srcdata, const char *path)
{
	/* Opened without waiting: a FIFO or a device would hold the graphics thread. */
	FILE *file = os_fopen_regular(path);
	if (!file) {
		// While the flag stays set, further failures are not logged.
		if (!srcdata->file_load_failed) {
			if (errno == EINVAL)
				blog(LOG_WARNING, "FT2-text: %s is not a regular file", path);
			else
				blog(LOG_WARNING, "Failed to open file %s", path);
			srcdata->file_load_failed = true;
		}
		return;
	}
	wchar_t *text = srcdata->log_mode ? text_file_read_log(file, srcdata->log_lines)
					  : text_file_read_whole(file);
	fclose(file);
	if (!text)
		return;
	bfree(srcdata->text);
	srcdata->text = text;
}
