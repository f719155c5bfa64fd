// In-memory output serializer.
#include "array-serializer.h"

#include <cstring>

namespace {

// Backs a serializer with a growing byte array: init links the two records, each write appends,
// and the position is the array's length. Init only zeroes the record, so bytes held from earlier
// use must be freed first.
size_t array_output_write(void *param, const void *data, size_t size)
{
	auto *output = static_cast<struct array_output_data *>(param);
	if (!output || !data || !size)
		return 0; // nothing was written, and the count says so

	// Taken before the resize changes the length: with 3 bytes held, new data starts at index 3.
	size_t old_len = output->bytes.num;
	dyn_array_resize(sizeof(uint8_t), &output->bytes.da, old_len + size);
	memcpy(output->bytes.array + old_len, data, size);
	return size;
}

int64_t array_output_get_pos(void *param)
{
	auto *output = static_cast<struct array_output_data *>(param);
	return (int64_t)output->bytes.num;
}

} // namespace

void array_output_serializer_init(struct serializer *s, struct array_output_data *data)
{
	memset(s, 0, sizeof(*s));
	memset(data, 0, sizeof(*data));
	s->data = data;
	s->write = array_output_write;
	s->get_pos = array_output_get_pos;
}

void array_output_serializer_free(struct array_output_data *data)
{
	da_free(data->bytes);
	memset(data, 0, sizeof(*data));
}
