/* Call data stores and lookups over the unpadded entry buffer described in calldata.h. */
#include "callback/calldata.h"
#include "util/base.h"

#include <cstring>

namespace {

/* Sizes are stored unaligned and little-endian, which on this target is the native order,
 * so a plain memcpy reads and writes them. */
inline size_t read_size(const uint8_t *pos)
{
	uint64_t v;
	memcpy(&v, pos, sizeof(v));
	return (size_t)v;
}

inline void write_size(uint8_t *pos, size_t size)
{
	uint64_t v = size;
	memcpy(pos, &v, sizeof(v));
}

/* Walks the entries; on a match returns the offset of the entry's value-size field and
 * true, otherwise the offset of the end marker and false. */
bool find_entry(const calldata_t *data, const char *name, size_t name_size, size_t *offset)
{
	size_t pos = 0;
	for (;;) {
		size_t entry_name_size = read_size(data->stack + pos);
		pos += sizeof(uint64_t);
		if (!entry_name_size) {
			*offset = pos - sizeof(uint64_t);
			return false;
		}
		if (entry_name_size == name_size &&
		    memcmp(data->stack + pos, name, name_size) == 0) {
			*offset = pos + name_size;
			return true;
		}
		pos += entry_name_size;
		pos += read_size(data->stack + pos) + sizeof(uint64_t);
	}
}

/* Makes sure the buffer can hold required bytes.  Equal to the capacity already counts as
 * too much, so a fixed buffer always keeps at least one spare byte. */
bool ensure_capacity(calldata_t *data, size_t required)
{
	if (required < data->capacity)
		return true;

	if (data->fixed) {
		blog(LOG_ERROR, "Tried to go above fixed calldata stack size!");
		return false;
	}

	size_t new_capacity = data->capacity * 2;
	if (new_capacity < required)
		new_capacity = required;
	data->stack = (uint8_t *)brealloc(data->stack, new_capacity);
	data->capacity = new_capacity;
	return true;
}

void write_first_entry(calldata_t *data, const char *name, size_t name_size, const void *in,
		       size_t size)
{
	size_t used = name_size + size + 24;
	data->capacity = used < 128 ? 128 : used;
	data->stack = (uint8_t *)bmalloc(data->capacity);
	data->size = used;

	uint8_t *pos = data->stack;
	write_size(pos, name_size);
	memcpy(pos + 8, name, name_size);
	pos += 8 + name_size;
	write_size(pos, size);
	if (size)
		memcpy(pos + 8, in, size);
	write_size(pos + 8 + size, 0);
}

} // namespace

void calldata_set_data(calldata_t *data, const char *name, const void *in, size_t size)
{
	if (!data || !name || !*name)
		return;

	size_t name_size = strlen(name) + 1;

	if (!data->stack) {
		if (!data->fixed)
			write_first_entry(data, name, name_size, in, size);
		return;
	}

	size_t offset;
	if (find_entry(data, name, name_size, &offset)) {
		size_t old_size = read_size(data->stack + offset);
		size_t value_end = offset + 8 + old_size;

		if (size > old_size) {
			size_t grow = size - old_size;
			if (!ensure_capacity(data, data->size + grow))
				return;
			memmove(data->stack + value_end + grow, data->stack + value_end,
				data->size - value_end);
			data->size += grow;
		} else if (size < old_size) {
			size_t shrink = old_size - size;
			memmove(data->stack + value_end - shrink, data->stack + value_end,
				data->size - value_end);
			data->size -= shrink;
		}

		write_size(data->stack + offset, size);
		if (size)
			memcpy(data->stack + offset + 8, in, size);
		return;
	}

	size_t entry_size = 16 + name_size + size;
	if (!ensure_capacity(data, data->size + entry_size))
		return;

	uint8_t *pos = data->stack + offset;
	write_size(pos, name_size);
	memcpy(pos + 8, name, name_size);
	pos += 8 + name_size;
	write_size(pos, size);
	if (size)
		memcpy(pos + 8, in, size);
	write_size(pos + 8 + size, 0);
	data->size += entry_size;
}

bool calldata_get_data(const calldata_t *data, const char *name, void *out, size_t size)
{
	if (!data || !name || !*name || !data->size || !data->stack)
		return false;

	size_t offset;
	if (!find_entry(data, name, strlen(name) + 1, &offset))
		return false;
	if (read_size(data->stack + offset) != size)
		return false;
	if (size)
		memcpy(out, data->stack + offset + 8, size);
	return true;
}

bool calldata_get_string(const calldata_t *data, const char *name, const char **str)
{
	if (!data || !name || !*name || !data->size || !data->stack)
		return false;

	size_t offset;
	if (!find_entry(data, name, strlen(name) + 1, &offset))
		return false;
	*str = read_size(data->stack + offset) ? (const char *)(data->stack + offset + 8) : nullptr;
	return true;
}
