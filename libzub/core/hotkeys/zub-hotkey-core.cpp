// The hotkey state's part in the core's start-up and shutdown: default action texts, key
// state, lock, stop event and the hotkey thread, and freeing all of it again.
#include "zub-internal.h"

// Brings up the hotkey state in steps and takes it down in two: zub_hotkeys_stop ends the thread
// and frees the records, then zub_hotkeys_free frees the texts, any newer records, the key state
// and the mutex. The keys_valid, mutex_valid and thread_initialized flags record how far
// zub_hotkeys_init got, so teardown skips what was not set up. Records can be freed twice because
// da_free leaves the arrays empty.
static void free_hotkey_records(struct zub_core_hotkeys *hotkeys)
{
	for (size_t i = 0; i < hotkeys->hotkeys.num; i++) {
		zub_hotkey_t *hotkey = &hotkeys->hotkeys.array[i];
		bfree(hotkey->name);
		bfree(hotkey->description);
		zub_weak_object_release(hotkey->registerer);
	}
	da_free(hotkeys->hotkeys);
	da_free(hotkeys->hotkey_pairs);
	da_free(hotkeys->bindings);
}

bool zub_hotkeys_init(struct zub_core *core)
{
	struct zub_core_hotkeys *hotkeys = &core->hotkeys;

	hotkeys->signals = core->signals;

	hotkeys->mute = bstrdup("Mute");
	hotkeys->unmute = bstrdup("Unmute");
	hotkeys->push_to_mute = bstrdup("Push-to-mute");
	hotkeys->push_to_talk = bstrdup("Push-to-talk");
	hotkeys->sceneitem_show = bstrdup("Show '%1'");
	hotkeys->sceneitem_hide = bstrdup("Hide '%1'");

	if (!zub_key_state_init(&hotkeys->keys))
		return false;
	hotkeys->keys_valid = true;

	if (init_recursive_mutex(&hotkeys->mutex) != 0)
		return false;
	hotkeys->mutex_valid = true;

	if (os_event_init(&hotkeys->stop_event, OS_EVENT_TYPE_MANUAL) != 0)
		return false;

	// Started last, as the thread is handed the whole state and may use it at once.
	if (pthread_create(&hotkeys->hotkey_thread, nullptr, zub_hotkey_thread, hotkeys) != 0)
		return false;
	hotkeys->thread_initialized = true;
	return true;
}

void zub_hotkeys_stop(struct zub_core *core)
{
	struct zub_core_hotkeys *hotkeys = &core->hotkeys;

	if (hotkeys->thread_initialized) {
		// A manual event stays signalled, so the thread sees it even if it is not waiting yet. The
		// lock is not held here: a thread waiting for it could not finish, and the join would
		// hang.
		os_event_signal(hotkeys->stop_event);
		pthread_join(hotkeys->hotkey_thread, nullptr);
		hotkeys->thread_initialized = false;
	}
	os_event_destroy(hotkeys->stop_event);
	hotkeys->stop_event = nullptr;

	// The mutex itself outlives this call, so zub_hotkeys_lock keeps working until
	// zub_hotkeys_free.
	if (hotkeys->mutex_valid) {
		pthread_mutex_lock(&hotkeys->mutex);
		free_hotkey_records(hotkeys);
		pthread_mutex_unlock(&hotkeys->mutex);
	}
}

void zub_hotkeys_free(struct zub_core *core)
{
	struct zub_core_hotkeys *hotkeys = &core->hotkeys;

	char **texts[] = {&hotkeys->mute,           &hotkeys->unmute,
			  &hotkeys->push_to_mute,   &hotkeys->push_to_talk,
			  &hotkeys->sceneitem_show, &hotkeys->sceneitem_hide};
	for (char **text : texts) {
		bfree(*text);
		*text = nullptr;
	}

	/* Registrations made while the remaining objects were being destroyed. */
	free_hotkey_records(hotkeys);

	if (hotkeys->keys_valid) {
		zub_key_state_free(&hotkeys->keys);
		hotkeys->keys_valid = false;
	}

	if (hotkeys->mutex_valid) {
		pthread_mutex_destroy(&hotkeys->mutex);
		hotkeys->mutex_valid = false;
	}
}

bool zub_hotkeys_lock(void)
{
	// False before the mutex exists and after it is destroyed; callers then skip their work and
	// must not call zub_hotkeys_unlock.
	if (!zub || !zub->hotkeys.mutex_valid)
		return false;
	pthread_mutex_lock(&zub->hotkeys.mutex);
	return true;
}

void zub_hotkeys_unlock(void)
{
	pthread_mutex_unlock(&zub->hotkeys.mutex);
}
