// Fuzz entry point for the loader of saved collections: any text is loaded as a
// collection, as one source object and as transform states, inside one core with the
// collection's test types; whatever loaded must save to a text that reads back.
#include "collection.h"
#include "zub-scene.h"
#include "util/base.h"
#include "util/platform.h"

#include <stdlib.h>
#include <string>

static void quiet_log(int, const char *, va_list, void *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool init = [] {
		base_set_log_handler(quiet_log, nullptr);
		if (!zub_startup("en-US", nullptr, nullptr))
			abort();
		register_saved_form_types();
		return true;
	}();
	(void)init;

	std::string text(reinterpret_cast<const char *>(data), size);
	{
		Collection collection;
		collection.load(text.c_str());
		zub_scene_load_transform_states(text.c_str());

		zub_data_t *object = zub_data_create_from_json(text.c_str());
		zub_source_t *source = zub_load_source(object);
		zub_source_load2(source);
		zub_source_release(source);
		zub_data_release(object);

		zub_data_t *saved = zub_data_create_from_json(save_collection().c_str());
		if (!saved)
			abort();
		zub_data_release(saved);
	}
	/* Sources of this input finish destroying before the next one loads. */
	os_task_queue_wait(zub->destruction_task_thread);
	return 0;
}
