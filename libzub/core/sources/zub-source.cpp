// Source life cycle: creation by type id, release, the two destruction stages and removal.
#include "zub-source-internal.h"
#include "audio-monitor-internal.h"
#include "util/base.h"

#include <string.h>

// The signals of a source's own handler with their parameters, added to each source during
// creation. No count is passed along, so the closing nullptr must stay last.
static const char *source_signals[] = {
    "void destroy(ptr source)",
    "void remove(ptr source)",
    "void save(ptr source)",
    "void load(ptr source)",
    "void activate(ptr source)",
    "void deactivate(ptr source)",
    "void show(ptr source)",
    "void hide(ptr source)",
    "void mute(ptr source, bool muted)",
    "void push_to_mute_changed(ptr source, bool enabled)",
    "void push_to_mute_delay(ptr source, int delay)",
    "void push_to_talk_changed(ptr source, bool enabled)",
    "void push_to_talk_delay(ptr source, int delay)",
    "void enable(ptr source, bool enabled)",
    "void rename(ptr source, string new_name, string prev_name)",
    "void volume(ptr source, in out float volume)",
    "void update_properties(ptr source)",
    "void update_flags(ptr source, int flags)",
    "void audio_sync(ptr source, int out int offset)",
    "void audio_balance(ptr source, in out float balance)",
    "void audio_mixers(ptr source, in out int mixers)",
    "void audio_monitoring(ptr source, int type)",
    "void audio_activate(ptr source)",
    "void audio_deactivate(ptr source)",
    "void filter_add(ptr source, ptr filter)",
    "void filter_remove(ptr source, ptr filter)",
    "void reorder_filters(ptr source)",
    "void transition_start(ptr source)",
    "void transition_video_stop(ptr source)",
    "void transition_stop(ptr source)",
    "void media_play(ptr source)",
    "void media_pause(ptr source)",
    "void media_restart(ptr source)",
    "void media_stopped(ptr source)",
    "void media_next(ptr source)",
    "void media_previous(ptr source)",
    "void media_started(ptr source)",
    "void media_ended(ptr source)",
    nullptr,
};

// Reaches only the source's own handler and carries nothing but the source pointer, so it does not
// suit signals that declare further parameters, such as mute.
void zub_source_signal(zub_source_t *source, const char *signal)
{
	// The parameters live in this stack buffer, so sending needs no allocation, and they are gone
	// once the function returns.
	uint8_t stack[128];
	calldata_t data;
	calldata_init_fixed(&data, stack, sizeof(stack));
	calldata_set_ptr(&data, "source", source);
	signal_handler_signal(source->context.signals, signal, &data);
}

void zub_source_signal_both(zub_source_t *source, const char *global_signal, const char *signal)
{
	uint8_t stack[128];
	calldata_t data;
	calldata_init_fixed(&data, stack, sizeof(stack));
	calldata_set_ptr(&data, "source", source);
	// Listeners on the core's handler never hear of private sources, which filters are too. For
	// other sources the global signal goes out before the source's own.
	if (!source->context.private_)
		signal_handler_signal(zub->signals, global_signal, &data);
	signal_handler_signal(source->context.signals, signal, &data);
}

/* ---------------------------------------------------------------------------------------
 * Destruction */

static void free_graphics(zub_source_t *source)
{
	if (!source->filter_texrender && !source->color_space_texrender)
		return;

	/* Texture renderers exist only once a video reset gave a graphics context. */
	gs_enter_context(zub->video.graphics);
	gs_texrender_destroy(source->filter_texrender);
	gs_texrender_destroy(source->color_space_texrender);
	gs_leave_context();
	source->filter_texrender = nullptr;
	source->color_space_texrender = nullptr;
}

// Takes a finished record as well as one whose creation stopped halfway, so it may rely only on
// what the zero-filled allocation and the steps already done have set.
static void free_record(zub_source_t *source)
{
	free_graphics(source);
	zub_source_async_free(source);

	zub_source_audio_free(source);
	if (source->info.type == ZUB_SOURCE_TYPE_TRANSITION)
		transition_free(source);
	// Frees the array alone; destroy_first_stage has already detached and released the filters in
	// it.
	da_free(source->filters);
	// The flag stays false until init_record has made the mutex, so a record that failed earlier
	// does not destroy one that was never initialised.
	if (source->filter_mutex_valid)
		pthread_mutex_destroy(&source->filter_mutex);
	if (source->settings_mutex_valid)
		pthread_mutex_destroy(&source->settings_mutex);
	zub_data_release(source->private_settings);
	zub_context_free(&source->context);

	// Creation replaced the two id strings with copies of its own, unlike the other pointers in
	// info, which still belong to the registered type.
	bfree((char *)source->info.id);
	bfree((char *)source->info.unversioned_id);
	bfree(source);
}

// Runs as a queued task after destroy_first_stage has unlinked the source, and ends by freeing the
// memory.
static void destroy_second_stage(void *param)
{
	zub_source_t *source = static_cast<zub_source_t *>(param);

	/* A walk of the source list that still holds the source ends first. */
	zub_context_sync_mutex(&source->context);

	// Sent while the type's data still exists, so handlers get a source that is whole.
	zub_source_signal_both(source, "source_destroy", "destroy");

	// The data is null when the type is unknown or its create failed; there is nothing to destroy
	// then.
	if (source->context.data && source->info.destroy)
		source->info.destroy(source->context.data);
	source->context.data = nullptr;

	blog(LOG_DEBUG, "%ssource '%s' destroyed", source->context.private_ ? "private " : "",
	     source->context.name);

	audio_monitor_destroy_and_unlist(source->audio.monitor);
	source->audio.monitor = nullptr;

	free_record(source);
}

// prev_next_audio_source holds the address of the pointer that leads to this source, be it the
// list head or the previous source's next field, so both cases need no distinction. Taking B out
// of A, B, C writes C into A's next field and gives C the address of that field.
static void unlink_audio_source(zub_source_t *source)
{
	pthread_mutex_lock(&zub->data.audio_sources_mutex);
	if (source->prev_next_audio_source) {
		*source->prev_next_audio_source = source->next_audio_source;
		if (source->next_audio_source)
			source->next_audio_source->prev_next_audio_source =
			    source->prev_next_audio_source;
		// Null marks the source as not linked, so a second call, or one for a source without
		// audio, changes nothing.
		source->prev_next_audio_source = nullptr;
		source->next_audio_source = nullptr;
	}
	pthread_mutex_unlock(&zub->data.audio_sources_mutex);
}

static void link_audio_source(zub_source_t *source)
{
	zub_source_t **first = reinterpret_cast<zub_source_t **>(&zub->data.first_audio_source);

	pthread_mutex_lock(&zub->data.audio_sources_mutex);
	// The new source goes to the front. With A in the list, adding B gives B, A: the head points
	// to B, and A's back pointer moves from the head to B's next field.
	source->next_audio_source = *first;
	source->prev_next_audio_source = first;
	if (*first)
		(*first)->prev_next_audio_source = &source->next_audio_source;
	*first = source;
	pthread_mutex_unlock(&zub->data.audio_sources_mutex);
}

/* The first stage runs on the thread that dropped the last strong reference. */
static void destroy_first_stage(void *obj)
{
	zub_source_t *source = static_cast<zub_source_t *>(obj);

	// The exchange returns the earlier value, so only the first caller sees 0 and goes on, even if
	// two threads arrive together.
	if (__atomic_exchange_n(&source->destroying, 1, __ATOMIC_ACQ_REL) == 1) {
		blog(LOG_ERROR, "Double destroy just occurred. Something called addref on a "
				"source after it was already fully released, I guess.");
		return;
	}

	if (source->info.type == ZUB_SOURCE_TYPE_TRANSITION)
		zub_transition_clear(source);

	unlink_audio_source(source);

	// A filter can lose its last reference while still in its parent's list. It is taken out there
	// without a release, as its count has already run out.
	zub_source_t *parent = filter_parent_of(source);
	if (parent)
		zub_source_filter_remove_refless(parent, source);

	// Takes the first filter again each round because the list shrinks. The lock is let go before
	// the removal, so the list may change in between; the list's reference is dropped only if this
	// call did the removing.
	for (;;) {
		pthread_mutex_lock(&source->filter_mutex);
		zub_source_t *filter = source->filters.num ? source->filters.array[0] : nullptr;
		pthread_mutex_unlock(&source->filter_mutex);
		if (!filter)
			break;
		if (zub_source_filter_remove_refless(source, filter))
			zub_source_release_internal(filter);
	}

	// Unlinked before the task is queued, so that new walks of the list no longer find the source;
	// the second stage then has only the walks already under way to wait for.
	zub_context_unlink(&source->context);
	zub_queue_task(ZUB_TASK_DESTROY, destroy_second_stage, source, false);
}

// Drops one strong reference; the last one leads to destroy_first_stage, which init_record
// registers. A null source is ignored.
void zub_source_release_internal(zub_source_t *source)
{
	if (!zub) {
		blog(LOG_WARNING, "Tried to release a source when the ZUB core is shut down!");
		return;
	}
	/* Shutdown destroys every source left, newest first, whatever its count: a source's
	 * destroy that releases one it holds may find it already freed. */
	if (!zub->data.valid)
		return;
	if (source)
		zub_ref_release(&source->context);
}

void zub_source_release(zub_source_t *source)
{
	zub_source_release_internal(source);
}

/* ---------------------------------------------------------------------------------------
 * Creation */

static bool init_record(zub_source_t *source)
{
	if (init_recursive_mutex(&source->filter_mutex) != 0)
		return false;
	source->filter_mutex_valid = true;
	if (init_recursive_mutex(&source->settings_mutex) != 0)
		return false;
	source->settings_mutex_valid = true;
	if (!zub_source_audio_init(source) || !zub_source_async_init(source))
		return false;
	if (source->info.type == ZUB_SOURCE_TYPE_TRANSITION && !transition_init(source))
		return false;

	// Comes after every step that can fail, because from here on dropping the last reference
	// starts the two destruction stages.
	zub_context_init_control(&source->context, source, destroy_first_stage);
	source->deinterlace_top_first = true;
	source->private_settings = zub_data_create();
	return true;
}

/* A record whose creation failed goes through both stages like any other. */
static zub_source_t *creation_failed(zub_source_t *source, bool context_made)
{
	blog(LOG_ERROR, "zub_source_create failed");
	// Without a control there is no reference count to drop, so the record is freed on the spot.
	if (context_made && source->context.control)
		zub_source_release_internal(source);
	else
		free_record(source);
	return nullptr;
}

// Returns a source whose reference the caller owns. Null means no core, no id or failed setup; an
// unknown id or a failing create callback still yields a source, just one without type data.
zub_source_t *zub_source_create_internal(const char *id, const char *name, zub_data_t *settings,
					 zub_data_t *hotkey_data, bool private_,
					 uint32_t last_zub_ver)
{
	if (!zub || !id)
		return nullptr;

	// Zero-filled, which free_record depends on: pointers and mutex flags not set yet read as null
	// and false.
	zub_source_t *source = static_cast<zub_source_t *>(bzalloc(sizeof(zub_source_t)));

	const struct zub_source_info *info = get_source_info(id);
	if (info) {
		source->info = *info;
		// Filters become private whatever the caller asked for, which also drops their hotkey data
		// and the global signals.
		if (info->type == ZUB_SOURCE_TYPE_FILTER)
			private_ = true;
	} else {
		// The source is made all the same, so that its settings can be saved again while the
		// plug-in is absent.
		blog(LOG_ERROR, "Source ID '%s' not found", id);
		source->type_missing = true;
	}
	source->info.id = bstrdup(info ? info->id : id);
	source->info.unversioned_id = bstrdup(info ? info->unversioned_id : id);

	source->mute_unmute_key = (size_t)-1;
	source->push_to_mute_key = (size_t)-1;
	source->push_to_talk_key = (size_t)-1;
	source->last_zub_ver = last_zub_ver;

	if (!zub_context_init(&source->context, ZUB_OBJ_TYPE_SOURCE, settings, name,
			      private_ ? nullptr : hotkey_data, private_))
		return creation_failed(source, false);
	if (!signal_handler_add_array(source->context.signals, source_signals)) {
		free_record(source);
		blog(LOG_ERROR, "zub_source_create failed");
		return nullptr;
	}

	// Defaults go in before create runs, so that the type finds them in its settings. A type may
	// give both callbacks; the one with type_data runs second.
	if (info && info->get_defaults)
		info->get_defaults(source->context.settings);
	if (info && info->get_defaults2)
		info->get_defaults2(info->type_data, source->context.settings);

	if (!init_record(source))
		return creation_failed(source, true);

	/* Settled before create: a type may start a thread there that pushes audio at once. */
	source->flags = source->default_flags;
	source->enabled = true;

	zub_source_audio_register_hotkeys(source);
	// The type receives the source before it is announced or in any list, so others cannot find it
	// through those yet.
	if (info && info->create)
		source->context.data = info->create(source->context.settings, source);
	if (!source->context.data)
		blog(LOG_ERROR, "Failed to create source '%s'!", source->context.name);

	blog(LOG_DEBUG, "%ssource '%s' (%s) created", private_ ? "private " : "",
	     source->context.name, id);

	/* Default flags a type gave while it was created. */
	if (source->flags != source->default_flags)
		source->flags = source->default_flags;

	// Sent before the source is linked below, so a handler that walks the source list does not
	// find the new source there.
	if (!private_) {
		uint8_t stack[128];
		calldata_t data;
		calldata_init_fixed(&data, stack, sizeof(stack));
		calldata_set_ptr(&data, "source", source);
		signal_handler_signal(zub->signals, "source_create", &data);
	}

	// An unknown type has no output flags, as its info was never filled in, and so stays out of
	// the audio list.
	if (source->info.output_flags & ZUB_SOURCE_AUDIO)
		link_audio_source(source);
	// Linking is the last step, so walks of the source list meet only sources that are set up.
	zub_context_link(&source->context, &zub->data.sources_mutex, &zub->data.first_source);
	return source;
}

// Passing the current version marks the settings as new, so that the changes for old saved objects
// are not meant for this source.
zub_source_t *zub_source_create(const char *id, const char *name, zub_data_t *settings,
				zub_data_t *hotkey_data)
{
	return zub_source_create_internal(id, name, settings, hotkey_data, false,
					  ZUB_SOURCE_CURRENT_VERSION);
}

zub_source_t *zub_source_create_private(const char *id, const char *name, zub_data_t *settings)
{
	return zub_source_create_internal(id, name, settings, nullptr, true,
					  ZUB_SOURCE_CURRENT_VERSION);
}

// Used by load_source, which passes on the version the object was saved with.
zub_source_t *source_create_with_last_version(const char *id, const char *name,
					      zub_data_t *settings, zub_data_t *hotkey_data,
					      uint32_t last_zub_ver, bool is_private)
{
	return zub_source_create_internal(id, name, settings, hotkey_data, is_private,
					  last_zub_ver);
}

/* ---------------------------------------------------------------------------------------
 * Removal */

void zub_source_remove(zub_source_t *source)
{
	// Removal marks the source and tells listeners; it frees nothing itself. The source goes once
	// its holders release it, and a later call returns here.
	if (!zub_source_valid(source, __func__, "source") ||
	    __atomic_load_n(&source->removed, __ATOMIC_ACQUIRE))
		return;

	// Handlers may release their references during the signal, so this one keeps the source alive
	// until it is over. Null means the last reference is already gone.
	zub_source_t *held = zub_source_get_ref(source);
	if (!held)
		return;

	/* Scenes read the flag from the graphics thread. */
	__atomic_store_n(&source->removed, true, __ATOMIC_RELEASE);
	// Sent after the flag is set, so a handler that calls zub_source_removed gets true.
	zub_source_signal_both(source, "source_remove", "remove");
	zub_source_release_internal(held);
}

// An invalid source counts as removed, so callers can skip it with the same test.
bool zub_source_removed(const zub_source_t *source)
{
	return zub_source_valid(source, __func__, "source")
		   ? __atomic_load_n(&source->removed, __ATOMIC_ACQUIRE)
		   : true;
}
