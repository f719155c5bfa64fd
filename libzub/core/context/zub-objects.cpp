// The core's object lists: their set-up and tear-down, generic object queries, lookups by
// name, enumerations and the per-frame callback lists.
#include "zub-internal.h"
#include "zub-source-internal.h"
#include "zub-output-internal.h"
#include "zub-encoder-internal.h"
#include "zub-service-internal.h"
#include "zub-properties-internal.h"
#include "util/base.h"

#include <string.h>

// Sets up and tears down the lists in zub->data and answers queries and name lookups on the
// objects linked there. Set-up records how far it got in mutexes_made and main_view_valid, and
// zub_free_data undoes only that much, so it also fits after a failed zub_init_data. Queries take
// untyped pointers and rely on an object and its zub_context_data sharing one address. Lookups
// walk a list under its mutex and hand out a new strong reference, which the caller must release.
static const int data_mutex_count = 7;

static pthread_mutex_t *data_mutex(struct zub_core_data *data, int index)
{
	// Set-up and tear-down both go by position here, so a new mutex needs an entry in this array
	// and a higher data_mutex_count. A raised count alone would leave a null entry to be
	// initialised.
	pthread_mutex_t *mutexes[data_mutex_count] = {
	    &data->sources_mutex,        &data->displays_mutex, &data->outputs_mutex,
	    &data->encoders_mutex,       &data->services_mutex, &data->audio_sources_mutex,
	    &data->draw_callbacks_mutex,
	};
	return mutexes[index];
}

bool zub_init_data(void)
{
	struct zub_core_data *data = &zub->data;

	/* Recursive, so that a callback of a walk may use the same list. */
	for (int i = 0; i < data_mutex_count; i++) {
		if (init_recursive_mutex(data_mutex(data, i)) != 0)
			return false;
		// Counts finished mutexes only: if the one at index 3 fails, this stays 3 and
		// zub_free_data destroys indexes 0 to 2.
		data->mutexes_made = i + 1;
	}

	if (!zub_view_init_lock(&data->main_view))
		return false;
	data->main_view_valid = true;

	data->private_data = zub_data_create();
	// Set last, so a set-up that returned early never marks the data as valid.
	data->valid = true;
	return true;
}

/* Destroys every object of one list, newest first, whatever their counts, and returns how
 * many there were.  Each is unlinked first, so the loop ends even if a destroy function
 * leaves its object in the list. */
static int destroy_all(struct zub_context_data **first, pthread_mutex_t *mutex)
{
	int count = 0;
	for (;;) {
		// The lock covers only taking the head off the list; the destroy function below runs after
		// this loop has let go of it.
		pthread_mutex_lock(mutex);
		struct zub_context_data *context = *first;
		zub_context_unlink(context);
		pthread_mutex_unlock(mutex);
		if (!context)
			break;

		// Ignores the strong count, so an object that still has owners is destroyed too and
		// counted as remaining.
		zub_ref_destroy_now(context);
		count++;
	}
	return count;
}

static void log_remaining(int count, const char *format)
{
	if (count)
		blog(LOG_INFO, format, count);
}

void zub_free_data(void)
{
	struct zub_core_data *data = &zub->data;

	data->valid = false;

	if (data->main_view_valid) {
		zub_view_free(&data->main_view);
		data->main_view_valid = false;
	}

	// Emptying a list locks its mutex, so the lists are touched only when the whole set was made.
	if (data->mutexes_made == data_mutex_count) {
		blog(LOG_INFO, "Freeing ZUB context data");

		log_remaining(destroy_all(&data->first_source, &data->sources_mutex),
			      "\t%d source(s) were remaining");
		log_remaining(destroy_all(&data->first_output, &data->outputs_mutex),
			      "\t%d output(s) were remaining");
		log_remaining(destroy_all(&data->first_encoder, &data->encoders_mutex),
			      "\t%d encoder(s) were remaining");
		log_remaining(zub_destroy_all_displays(), "\t%d display(s) were remaining");
		log_remaining(destroy_all(&data->first_service, &data->services_mutex),
			      "\t%d service(s) were remaining");

		// Waits for the destruction thread before the mutexes go, since work queued there by the
		// destroy calls may still need them.
		os_task_queue_wait(zub->destruction_task_thread);
	}

	for (int i = 0; i < data->mutexes_made; i++)
		pthread_mutex_destroy(data_mutex(data, i));
	// With the count back at zero, a second call skips both the lists and the mutexes.
	data->mutexes_made = 0;

	da_free(data->draw_callbacks);
	da_free(data->tick_callbacks);
	zub_data_release(data->private_data);
	data->private_data = nullptr;
}

/* ---------------------------------------------------------------------------------------
 * Generic queries */

static struct zub_context_data *context_of(void *obj)
{
	return static_cast<struct zub_context_data *>(obj);
}

enum zub_obj_type zub_obj_get_type(void *obj)
{
	return obj ? context_of(obj)->type : ZUB_OBJ_TYPE_INVALID;
}

// The type tag picks the cast, so it must match the real object. The result is the object's own
// id, not a copy; null and invalid objects give null.
const char *zub_obj_get_id(void *obj)
{
	if (!obj)
		return nullptr;

	switch (context_of(obj)->type) {
	case ZUB_OBJ_TYPE_SOURCE:
		return static_cast<zub_source_t *>(obj)->info.id;
	case ZUB_OBJ_TYPE_OUTPUT:
		return static_cast<zub_output_t *>(obj)->info.id;
	case ZUB_OBJ_TYPE_ENCODER:
		return static_cast<zub_encoder_t *>(obj)->info.id;
	case ZUB_OBJ_TYPE_SERVICE:
		return static_cast<zub_service_t *>(obj)->info.id;
	// Named instead of covered by a default, so that compilers with switch warnings can report a
	// newly added type.
	case ZUB_OBJ_TYPE_INVALID:
		break;
	}
	return nullptr;
}

void *zub_obj_get_data(void *obj)
{
	return obj ? context_of(obj)->data : nullptr;
}

/* Button callbacks without their own parameter get the object's instance data. */
void *zub_object_instance_data(void *object)
{
	return zub_obj_get_data(object);
}

// An object without instance data counts as invalid, just like a null pointer.
bool zub_obj_invalid(void *obj)
{
	return !obj || !context_of(obj)->data;
}

bool zub_obj_is_private(void *obj)
{
	return obj && context_of(obj)->private_;
}

/* ---------------------------------------------------------------------------------------
 * Lookups by name */

typedef bool (*lookup_filter_t)(struct zub_context_data *context);

// The mutex stays held until the reference is taken, so destroy_all cannot unlink the match in
// between. Null means no name, no match or a match already expiring.
static void *get_context_by_name(struct zub_context_data **first, pthread_mutex_t *mutex,
				 const char *name, lookup_filter_t filter)
{
	if (!name)
		return nullptr;

	void *found = nullptr;
	pthread_mutex_lock(mutex);
	for (struct zub_context_data *context = *first; context; context = context->next) {
		if (!filter(context) || !context->name || strcmp(context->name, name) != 0)
			continue;
		/* The newest match decides, even while it is being destroyed. */
		found = zub_object_get_ref(context);
		break;
	}
	pthread_mutex_unlock(mutex);
	return found;
}

static bool is_public(struct zub_context_data *context)
{
	return !context->private_;
}

// Valid only for entries of the source list, because the cast reads source fields. Private
// transitions pass, unlike with is_public.
static bool is_transition(struct zub_context_data *context)
{
	return reinterpret_cast<zub_source_t *>(context)->info.type == ZUB_SOURCE_TYPE_TRANSITION;
}

// Transitions live in the same list, so a public one can be returned here as well.
zub_source_t *zub_get_source_by_name(const char *name)
{
	if (!zub)
		return nullptr;
	return static_cast<zub_source_t *>(get_context_by_name(
	    &zub->data.first_source, &zub->data.sources_mutex, name, is_public));
}

zub_source_t *zub_get_transition_by_name(const char *name)
{
	if (!zub)
		return nullptr;
	return static_cast<zub_source_t *>(get_context_by_name(
	    &zub->data.first_source, &zub->data.sources_mutex, name, is_transition));
}

zub_output_t *zub_get_output_by_name(const char *name)
{
	if (!zub)
		return nullptr;
	return static_cast<zub_output_t *>(get_context_by_name(
	    &zub->data.first_output, &zub->data.outputs_mutex, name, is_public));
}

zub_encoder_t *zub_get_encoder_by_name(const char *name)
{
	if (!zub)
		return nullptr;
	return static_cast<zub_encoder_t *>(get_context_by_name(
	    &zub->data.first_encoder, &zub->data.encoders_mutex, name, is_public));
}

zub_service_t *zub_get_service_by_name(const char *name)
{
	if (!zub)
		return nullptr;
	return static_cast<zub_service_t *>(get_context_by_name(
	    &zub->data.first_service, &zub->data.services_mutex, name, is_public));
}
