// The object context at the head of every core object: naming, rename history, handlers,
// settings and the link into the core's per-kind lists.
#include "zub-internal.h"
#include "util/base.h"

#include <inttypes.h>
#include <string.h>

/* A null or empty name gets a generated one; a private object given null stays unnamed. */
static char *dup_name(const char *name, bool private_)
{
	if (private_ && !name)
		return nullptr;

	if (!name || !*name) {
		int64_t index = __atomic_fetch_add(&zub->data.unnamed_index, 1, __ATOMIC_RELAXED);
		struct dstr unnamed = {0};
		dstr_printf(&unnamed, "__unnamed%04" PRId64, index);
		return unnamed.array;
	}
	return bstrdup(name);
}

bool zub_context_init(struct zub_context_data *context, enum zub_obj_type type,
		      zub_data_t *settings, const char *name, zub_data_t *hotkey_data,
		      bool private_)
{
	memset(context, 0, sizeof(*context));
	context->private_ = private_;
	context->type = type;

	if (pthread_mutex_init(&context->rename_cache_mutex, nullptr) != 0)
		return false;

	context->signals = signal_handler_create();
	context->procs = proc_handler_create();
	if (!context->signals || !context->procs) {
		zub_context_free(context);
		return false;
	}

	context->name = dup_name(name, private_);

	context->settings = settings ? settings : zub_data_create();
	if (settings)
		zub_data_addref(settings);
	context->hotkey_data = hotkey_data ? hotkey_data : zub_data_create();
	if (hotkey_data)
		zub_data_addref(hotkey_data);
	return true;
}

void zub_context_init_control(struct zub_context_data *context, void *object,
			      void (*destroy)(void *obj))
{
	context->control =
	    static_cast<struct zub_weak_object *>(bzalloc(sizeof(struct zub_weak_object)));
	context->control->object = object;
	context->destroy = destroy;
}

void zub_context_link(struct zub_context_data *context, pthread_mutex_t *mutex,
		      struct zub_context_data **first)
{
	context->mutex = mutex;

	pthread_mutex_lock(mutex);
	context->prev_next = first;
	context->next = *first;
	*first = context;
	if (context->next)
		context->next->prev_next = &context->next;
	pthread_mutex_unlock(mutex);
}

void zub_context_unlink(struct zub_context_data *context)
{
	/* Only the lock is fixed once linked: a neighbour linked or unlinked by another thread
	 * rewrites this object's links, so they are read under the lock alone. */
	if (!context || !context->mutex)
		return;

	pthread_mutex_lock(context->mutex);
	if (context->prev_next) {
		*context->prev_next = context->next;
		if (context->next)
			context->next->prev_next = context->prev_next;
		context->prev_next = nullptr;
	}
	pthread_mutex_unlock(context->mutex);
}

void zub_context_sync_mutex(struct zub_context_data *context)
{
	if (!context || !context->mutex)
		return;
	pthread_mutex_lock(context->mutex);
	pthread_mutex_unlock(context->mutex);
}

void zub_context_set_name(struct zub_context_data *context, const char *name)
{
	pthread_mutex_lock(&context->rename_cache_mutex);

	/* Earlier names stay readable, since callers may still hold their pointers. */
	if (context->name)
		da_push_back(context->rename_cache, &context->name);
	context->name = dup_name(name, context->private_);

	pthread_mutex_unlock(&context->rename_cache_mutex);
}

void zub_context_free(struct zub_context_data *context)
{
	zub_context_free_hotkeys(context);

	signal_handler_destroy(context->signals);
	proc_handler_destroy(context->procs);
	zub_data_release(context->settings);
	zub_context_unlink(context);

	pthread_mutex_destroy(&context->rename_cache_mutex);

	for (size_t i = 0; i < context->rename_cache.num; i++)
		bfree(context->rename_cache.array[i]);
	da_free(context->rename_cache);
	bfree(context->name);

	memset(context, 0, sizeof(*context));
}
