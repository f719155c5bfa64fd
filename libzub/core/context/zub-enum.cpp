// Enumerations of the core's objects and the per-frame callback lists.
#include "zub-internal.h"
#include "zub-source-internal.h"

// Walks the core's object lists and hands objects to a caller's function, which returns false to
// stop early. Sources go through walk_sources, while outputs, encoders and services share
// walk_list, which takes no references. A walk holds its list's lock from start to end, including
// during the caller's function. The rest adds and removes draw and tick callbacks, two lists that
// share one lock.
typedef bool (*enum_source_proc_t)(void *param, zub_source_t *source);

/* Walks the source list under its lock.  With hold, each source is kept alive by a
 * temporary reference for the length of its call, and sources being destroyed are
 * skipped. */
static void walk_sources(enum_source_proc_t proc, void *param, bool hold,
			 bool (*wanted)(zub_source_t *source))
{
	if (!zub || !proc)
		return;

	pthread_mutex_lock(&zub->data.sources_mutex);
	struct zub_context_data *context = zub->data.first_source;
	while (context) {
		zub_source_t *source = reinterpret_cast<zub_source_t *>(context);
		struct zub_context_data *next;
		bool go_on = true;

		if (hold) {
			if (!zub_source_get_ref(source)) {
				// The link can be read without a reference, because unlinking needs the list lock
				// held here.
				context = context->next;
				continue;
			}
			if (wanted(source))
				go_on = proc(param, source);
			// Read before the release, which may drop the last reference and free the source.
			next = context->next;
			zub_ref_release(context);
		} else {
			go_on = proc(param, source);
			next = context->next;
		}

		if (!go_on)
			break;
		context = next;
	}
	pthread_mutex_unlock(&zub->data.sources_mutex);
}

static bool is_group(zub_source_t *source)
{
	return source->info.id && strcmp(source->info.id, "group") == 0;
}

static bool enum_sources_wanted(zub_source_t *source)
{
	// Tested before the private flag, so a private group is listed although other private sources
	// are not.
	if (is_group(source))
		return true;
	return !source->context.private_ && source->info.type == ZUB_SOURCE_TYPE_INPUT;
}

static bool enum_scenes_wanted(zub_source_t *source)
{
	return !source->context.private_ && source->info.type == ZUB_SOURCE_TYPE_SCENE;
}

void zub_enum_sources(enum_source_proc_t enum_proc, void *param)
{
	walk_sources(enum_proc, param, true, enum_sources_wanted);
}

void zub_enum_scenes(enum_source_proc_t enum_proc, void *param)
{
	walk_sources(enum_proc, param, true, enum_scenes_wanted);
}

void zub_enum_all_sources(enum_source_proc_t enum_proc, void *param)
{
	// The filter may be null because walk_sources calls it only when it holds references.
	walk_sources(enum_proc, param, false, nullptr);
}

/* Every object of a list, without references. */
template <typename T>
static void walk_list(struct zub_context_data *const *first, pthread_mutex_t *mutex,
		      bool (*proc)(void *param, T *obj), void *param)
{
	if (!proc)
		return;
	pthread_mutex_lock(mutex);
	// first points to the list head rather than copying it, so that the head is read under the
	// lock.
	for (struct zub_context_data *context = *first; context;) {
		// Taken before the call, so that the walk does not touch the object again afterwards.
		struct zub_context_data *next = context->next;
		if (!proc(param, reinterpret_cast<T *>(context)))
			break;
		context = next;
	}
	pthread_mutex_unlock(mutex);
}

void zub_enum_outputs(bool (*enum_proc)(void *param, zub_output_t *output), void *param)
{
	if (zub)
		walk_list(&zub->data.first_output, &zub->data.outputs_mutex, enum_proc, param);
}

void zub_enum_encoders(bool (*enum_proc)(void *param, zub_encoder_t *encoder), void *param)
{
	if (zub)
		walk_list(&zub->data.first_encoder, &zub->data.encoders_mutex, enum_proc, param);
}

void zub_enum_services(bool (*enum_proc)(void *param, zub_service_t *service), void *param)
{
	if (zub)
		walk_list(&zub->data.first_service, &zub->data.services_mutex, enum_proc, param);
}

/* ---------------------------------------------------------------------------------------
 * Per-frame callbacks: inserted at the front, called from the back */

template <typename List, typename Entry> static void add_callback(List &list, const Entry &entry)
{
	pthread_mutex_lock(&zub->data.draw_callbacks_mutex);
	// Duplicates are not filtered: a pair added twice is stored twice and needs two removals.
	da_insert(list, 0, &entry);
	pthread_mutex_unlock(&zub->data.draw_callbacks_mutex);
}

template <typename List, typename Entry> static void remove_callback(List &list, const Entry &entry)
{
	pthread_mutex_lock(&zub->data.draw_callbacks_mutex);
	for (size_t i = 0; i < list.num; i++) {
		// A byte comparison works because both entry types are just two pointers; a member that
		// brought in padding could make equal entries differ.
		if (memcmp(&list.array[i], &entry, sizeof(entry)) == 0) {
			da_erase(list, i);
			break;
		}
	}
	pthread_mutex_unlock(&zub->data.draw_callbacks_mutex);
}

void zub_add_main_render_callback(void (*draw)(void *param, uint32_t cx, uint32_t cy), void *param)
{
	// add_callback uses zub without testing it, so the check has to be made here.
	if (zub)
		add_callback(zub->data.draw_callbacks, draw_callback{draw, param});
}

void zub_remove_main_render_callback(void (*draw)(void *param, uint32_t cx, uint32_t cy),
				     void *param)
{
	if (zub)
		remove_callback(zub->data.draw_callbacks, draw_callback{draw, param});
}

void zub_add_tick_callback(void (*tick)(void *param, float seconds), void *param)
{
	if (zub)
		add_callback(zub->data.tick_callbacks, tick_callback{tick, param});
}

void zub_remove_tick_callback(void (*tick)(void *param, float seconds), void *param)
{
	if (zub)
		remove_callback(zub->data.tick_callbacks, tick_callback{tick, param});
}
