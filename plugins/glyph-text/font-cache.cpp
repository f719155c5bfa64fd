/* The cache file of the font index: written through a temporary file, read back from an
 * in-memory image with every count and length checked against the bytes that remain. */
#include "font-index.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/file-serializer.h"
#include "util/platform.h"

#include <cstdio>
#include <cstring>

// Stores a font index as a flat little-endian image and rebuilds it from one. Saving writes
// version, checksum and entry count, then each entry's fields in the exact order read_entry takes
// them, so the two sides must change together. Loading compares version and checksum before it
// builds any entry, and hands the index over only once the last entry is complete.
#define CACHE_VERSION 1
/* The smallest entry: every fixed field with empty texts and no sizes. */
#define MIN_ENTRY_SIZE (4 + 4 + 4 + 1 + 4 + 1 + 4 + 1 + 4)
/* Far above any real index; a larger file is not read into memory. */
#define MAX_CACHE_SIZE (64 * 1024 * 1024)

namespace
{

// A cursor over the image. pos and left move together, and a read of bytes that does not fit
// consumes nothing.
struct reader {
	const uint8_t *pos;
	size_t left;

	bool bytes(void *out, size_t n)
	{
		if (n > left)
			return false;
		memcpy(out, pos, n);
		pos += n;
		left -= n;
		return true;
	}
	bool u32(uint32_t *out)
	{
		uint8_t b[4];
		if (!bytes(b, 4))
			return false;
		*out = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 |
		       (uint32_t)b[3] << 24;
		return true;
	}
	bool flag(bool *out)
	{
		uint8_t b;
		if (!bytes(&b, 1))
			return false;
		*out = b != 0;
		return true;
	}
	/* A length-prefixed text; a zero length leaves it absent. */
	bool text(char **out)
	{
		uint32_t n;
		if (!u32(&n) || n > left)
			return false;
		if (n) {
			*out = bstrdup_n((const char *)pos, n);
			pos += n;
			left -= n;
		}
		return true;
	}
};

// On failure the entry may be half filled; its texts and sizes are then freed by font_cache_parse
// through font_index_free.
bool read_entry(reader &r, struct font_index_entry *e)
{
	if (!r.text(&e->face_and_style) || !r.u32(&e->full_len) || !r.u32(&e->face_len) ||
	    !r.flag(&e->is_bitmap) || !r.u32(&e->num_sizes))
		return false;
	// Each size takes four bytes, so with 10 bytes left a count of 3 is refused (10 / 4 is 2).
	// Past this test the reads in the loop cannot fail, which is why their results are ignored.
	if (e->num_sizes > r.left / 4)
		return false;
	if (e->num_sizes) {
		e->sizes = (int *)bmalloc(sizeof(int) * e->num_sizes);
		for (uint32_t i = 0; i < e->num_sizes; i++) {
			uint32_t v = 0;
			r.u32(&v);
			e->sizes[i] = (int)v;
		}
	}
	return r.flag(&e->bold) && r.text(&e->path) && r.flag(&e->italic) && r.u32(&e->index);
}

void write_text(struct serializer *s, const char *text)
{
	// An absent text is written as length 0 and comes back as a null pointer.
	uint32_t n = text ? (uint32_t)strlen(text) : 0;
	s_wl32(s, n);
	s_write(s, text, n);
}

} // namespace

bool font_cache_parse(const uint8_t *data, size_t size, uint32_t expected_checksum,
		      font_index_t *out)
{
	reader r = {data, size};
	uint32_t version, checksum, count;
	if (!r.u32(&version) || version != CACHE_VERSION || !r.u32(&checksum) ||
	    checksum != expected_checksum || !r.u32(&count))
		return false;
	// An entry takes at least 27 bytes, so 100 bytes left allow a count of 3 at most and a short
	// file cannot ask for a huge array.
	if (count > r.left / MIN_ENTRY_SIZE)
		return false;

	font_index_t index = {};
	if (count) {
		da_resize(index, count);
		// When an entry fails midway, font_index_free walks the whole array; the entries not yet
		// read must hold null pointers by then.
		memset(index.array, 0, sizeof(*index.array) * count);
	}
	for (uint32_t i = 0; i < count; i++) {
		if (!read_entry(r, &index.array[i])) {
			font_index_free(&index);
			return false;
		}
	}
	*out = index;
	return true;
}

bool font_cache_load(const char *path, uint32_t expected_checksum, font_index_t *out)
{
	FILE *file = os_fopen(path, "rb");
	if (!file)
		return false;
	int64_t size = os_fgetsize(file);
	bool ok = false;
	if (size > 0 && size <= MAX_CACHE_SIZE) {
		uint8_t *data = (uint8_t *)bmalloc((size_t)size);
		if (fread(data, 1, (size_t)size, file) == (size_t)size)
			ok = font_cache_parse(data, (size_t)size, expected_checksum, out);
		bfree(data);
	}
	fclose(file);
	return ok;
}

void font_cache_save(const char *path, uint32_t checksum, const font_index_t *index)
{
	// font_folder_checksum gives 0 when no font can be listed.
	if (!checksum)
		return;
	struct serializer s;
	if (!file_output_serializer_init_safe(&s, path, "tmp"))
		return;
	s_wl32(&s, CACHE_VERSION);
	s_wl32(&s, checksum);
	s_wl32(&s, (uint32_t)index->num);
	for (size_t i = 0; i < index->num; i++) {
		const struct font_index_entry *e = &index->array[i];
		write_text(&s, e->face_and_style);
		s_wl32(&s, e->full_len);
		s_wl32(&s, e->face_len);
		s_w8(&s, e->is_bitmap ? 1 : 0);
		s_wl32(&s, e->num_sizes);
		for (uint32_t k = 0; k < e->num_sizes; k++)
			s_wl32(&s, (uint32_t)e->sizes[k]);
		s_w8(&s, e->bold ? 1 : 0);
		write_text(&s, e->path);
		s_w8(&s, e->italic ? 1 : 0);
		s_wl32(&s, e->index);
	}
	file_output_serializer_free(&s);
}
