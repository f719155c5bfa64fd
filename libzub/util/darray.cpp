// Out-of-line dynamic array operations (the rest are inline in darray.h).
#include "darray.h"
#include "base.h"

#include <cstdlib>

// Changes an array's length, zero-filling the elements it gains, and relocates one element by way
// of a temporary heap copy. Both treat elements as raw bytes found by index times element size.
void dyn_array_resize(const size_t element_size, struct darray *dst, const size_t new_num)
{
	if (new_num == dst->num)
		return;
	if (new_num == 0) {
		dst->num = 0;
		return;
	}

	size_t old_num = dst->num;
	darray_reserve_grow(element_size, dst, new_num);
	dst->num = new_num;
	if (new_num > old_num)
		memset(darray_item(element_size, dst, old_num), 0, element_size * (new_num - old_num));
}

void darray_move_item(const size_t element_size, struct darray *dst, const size_t from, const size_t to)
{
	if (from == to)
		return;

	void *temp = malloc(element_size);
	if (!temp)
		bcrash("darray_move_item: out of memory");

	void *p_from = darray_item(element_size, dst, from);
	void *p_to = darray_item(element_size, dst, to);
	memcpy(temp, p_from, element_size);

	// Moving 3 to 1 shifts elements 1 and 2 up; moving 1 to 3 shifts 2 and 3 down.
	if (to < from)
		memmove(darray_item(element_size, dst, to + 1), p_to, element_size * (from - to));
	else
		memmove(p_from, darray_item(element_size, dst, from + 1), element_size * (to - from));

	memcpy(p_to, temp, element_size);
	free(temp);
}
