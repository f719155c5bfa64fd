// Saving and loading every listed source at once: which sources are saved, and the two
// passes of loading that create all sources before any of them is completed.
#include "zub-source-internal.h"
#include "zub-transition-internal.h"

#include <vector>

/* Filters, private, removed and hidden sources are saved with their owners or not at all. */
static bool saved_with_the_list(zub_source_t *source)
{
	return source->info.type != ZUB_SOURCE_TYPE_FILTER && !source->context.private_ &&
	       !zub_source_removed(source) && !source->hidden;
}

zub_data_array_t *zub_save_sources_filtered(zub_save_source_filter_cb callback, void *param)
{
	zub_data_array_t *array = zub_data_array_create();
	if (!zub || !callback)
		return array;

	/* The list is only read under its lock: a source's save takes the source's own locks
	 * (a scene's), which the graphics thread holds while it may drop a source's last
	 * reference, and that takes the list's lock to unlink it. */
	std::vector<zub_source_t *> listed;
	pthread_mutex_lock(&zub->data.sources_mutex);
	for (struct zub_context_data *context = zub->data.first_source; context;
	     context = context->next) {
		auto *source = reinterpret_cast<zub_source_t *>(context);
		/* A source whose last reference is gone is being destroyed: not listed. */
		if (zub_source_get_ref(source))
			listed.push_back(source);
	}
	pthread_mutex_unlock(&zub->data.sources_mutex);

	for (zub_source_t *source : listed) {
		if (saved_with_the_list(source) && callback(param, source)) {
			zub_data_t *saved = zub_save_source(source);
			zub_data_array_push_back(array, saved);
			zub_data_release(saved);
		}
		zub_source_release_internal(source);
	}
	return array;
}

static bool accept_all(void *param, zub_source_t *source)
{
	UNUSED_PARAMETER(param);
	UNUSED_PARAMETER(source);
	return true;
}

zub_data_array_t *zub_save_sources(void)
{
	return zub_save_sources_filtered(accept_all, nullptr);
}

void zub_load_sources(zub_data_array_t *array, zub_load_source_cb callback, void *param)
{
	if (!zub)
		return;

	pthread_mutex_lock(&zub->data.sources_mutex);

	size_t count = zub_data_array_count(array);
	std::vector<zub_source_t *> created(count, nullptr);
	for (size_t i = 0; i < count; i++) {
		zub_data_t *saved = zub_data_array_item(array, i);
		created[i] = zub_load_source(saved);
		zub_data_release(saved);
	}

	/* Every source exists now, so load callbacks find the sources they name. */
	for (size_t i = 0; i < count; i++) {
		zub_source_t *source = created[i];
		if (!source)
			continue;
		if (source->info.type == ZUB_SOURCE_TYPE_TRANSITION) {
			zub_data_t *saved = zub_data_array_item(array, i);
			transition_load_state(source, saved);
			zub_data_release(saved);
		}
		zub_source_load2(source);
		if (callback)
			callback(param, source);
	}

	for (zub_source_t *source : created)
		zub_source_release(source);

	pthread_mutex_unlock(&zub->data.sources_mutex);
}
