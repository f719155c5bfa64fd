// The check that keeps a luma wipe's picture inside the module's own list of wipes.
#include "luma-wipe.h"

#include <string.h>

static bool plain_file_name(const char *name)
{
	return *name && !strchr(name, '/') && !strchr(name, '\\') && !strstr(name, "..");
}

bool luma_wipe_listed(zub_data_t *wipes, const char *name)
{
	if (!wipes || !name || !plain_file_name(name))
		return false;

	for (zub_data_item_t *item = zub_data_first(wipes); item; zub_data_item_next(&item)) {
		const char *file = zub_data_item_get_string(item);
		if (file && strcmp(file, name) == 0) {
			zub_data_item_release(&item);
			return true;
		}
	}
	return false;
}
