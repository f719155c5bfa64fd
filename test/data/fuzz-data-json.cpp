// Fuzz entry point for the settings tree's JSON reader: any accepted text must write
// back to a text that reads back to the very same text, and copies made by apply must
// write the same text too.
#include "zub-data.h"
#include "util/base.h"

#include <stdlib.h>
#include <string.h>
#include <string>

static void quiet_log(int, const char *, va_list, void *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool init = [] {
		base_set_log_handler(quiet_log, nullptr);
		return true;
	}();
	(void)init;

	std::string text(reinterpret_cast<const char *>(data), size);
	zub_data_t *obj = zub_data_create_from_json(text.c_str());
	if (!obj)
		return 0;

	std::string first = zub_data_get_json(obj);
	zub_data_t *again = zub_data_create_from_json(first.c_str());
	if (!again)
		abort();
	if (first != zub_data_get_json(again))
		abort();

	zub_data_t *copy = zub_data_create();
	zub_data_apply(copy, obj);
	if (first != zub_data_get_json(copy))
		abort();

	zub_data_t *defaults = zub_data_get_defaults(obj);
	zub_data_get_json(defaults);

	zub_data_release(defaults);
	zub_data_release(copy);
	zub_data_release(again);
	zub_data_release(obj);
	return 0;
}
