// Name store: formatted section names with an address that stays valid until freed.
#include "profiler.h"
#include "dstr.h"

#include <pthread.h>

struct profiler_name_store {
	pthread_mutex_t mutex;
	DARRAY(char *) names;
};

profiler_name_store_t *profiler_name_store_create(void)
{
	auto *store = static_cast<profiler_name_store_t *>(bzalloc(sizeof(profiler_name_store_t)));
	if (pthread_mutex_init(&store->mutex, nullptr) != 0) {
		bfree(store);
		return nullptr;
	}
	return store;
}

void profiler_name_store_free(profiler_name_store_t *store)
{
	if (!store)
		return;
	for (size_t i = 0; i < store->names.num; i++)
		bfree(store->names.array[i]);
	da_free(store->names);
	pthread_mutex_destroy(&store->mutex);
	bfree(store);
}

const char *profile_store_name(profiler_name_store_t *store, const char *format, ...)
{
	dstr name = {};
	va_list args;
	va_start(args, format);
	dstr_vprintf(&name, format, args);
	va_end(args);

	// An empty result owns no storage; the name still needs an address of its own.
	if (!name.array)
		name.array = bstrdup("");

	pthread_mutex_lock(&store->mutex);
	da_push_back(store->names, &name.array);
	pthread_mutex_unlock(&store->mutex);
	return name.array;
}
