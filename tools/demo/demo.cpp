// Demonstration of what the studio core does so far, on its built-in defaults.
#include <cstdio>

#include "util/base.h"
#include "util/bmem.h"
#include "util/darray.h"
#include "util/dstr.h"

int main()
{
	blog(LOG_INFO, "Tavicast core demonstration");

	struct dstr text = {};
	dstr_safe_printf(&text, "scene: $1, sources: $2", "Main", "3", nullptr, nullptr);
	blog(LOG_INFO, "formatted text: %s", text.array);
	dstr_free(&text);

	DARRAY(int) sizes = {};
	for (int i = 1; i <= 5; i++)
		da_push_back(sizes, &i);
	blog(LOG_INFO, "array of %zu elements, capacity %zu", sizes.num, sizes.capacity);
	da_free(sizes);

	blog(LOG_INFO, "Number of memory leaks: %ld", bnum_allocs());
	return bnum_allocs() == 0 ? 0 : 1;
}
