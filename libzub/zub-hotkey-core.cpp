// The hotkey state's part in the core's start-up and shutdown: default action texts, the
// hotkey lock and stop event, and stopping the hotkey thread.
#include "zub-internal.h"

// On a false return the texts, and the lock if only the event failed, stay allocated until
// zub_hotkeys_free releases them.
bool zub_hotkeys_init(struct zub_core *core)
{
	struct zub_core_hotkeys *hotkeys = &core->hotkeys;

	hotkeys->signals = core->signals;
	hotkeys->name_map_once = PTHREAD_ONCE_INIT;

	// Heap copies, not literals, because zub_hotkeys_free passes each one to bfree.
	hotkeys->mute = bstrdup("Mute");
	hotkeys->unmute = bstrdup("Unmute");
	hotkeys->push_to_mute = bstrdup("Push-to-mute");
	hotkeys->push_to_talk = bstrdup("Push-to-talk");
	hotkeys->sceneitem_show = bstrdup("Show '%1'");
	hotkeys->sceneitem_hide = bstrdup("Hide '%1'");

	if (init_recursive_mutex(&hotkeys->mutex) != 0)
		return false;
	// Set only once the lock exists, so zub_hotkeys_free never destroys an uninitialised mutex.
	hotkeys->mutex_valid = true;

	return os_event_init(&hotkeys->stop_event, OS_EVENT_TYPE_MANUAL) == 0;
}

void zub_hotkeys_stop(struct zub_core *core)
{
	struct zub_core_hotkeys *hotkeys = &core->hotkeys;

	if (hotkeys->thread_initialized) {
		// Signal before joining, or the join could wait forever; the event outlives the join
		// because the thread may still be using it.
		os_event_signal(hotkeys->stop_event);
		pthread_join(hotkeys->hotkey_thread, nullptr);
		hotkeys->thread_initialized = false;
	}
	os_event_destroy(hotkeys->stop_event);
	hotkeys->stop_event = nullptr;
}

void zub_hotkeys_free(struct zub_core *core)
{
	struct zub_core_hotkeys *hotkeys = &core->hotkeys;

	// Holds the fields' addresses, so the loop can null the fields themselves and leave no
	// dangling pointers.
	char **texts[] = {&hotkeys->mute,           &hotkeys->unmute,
			  &hotkeys->push_to_mute,   &hotkeys->push_to_talk,
			  &hotkeys->sceneitem_show, &hotkeys->sceneitem_hide};
	for (char **text : texts) {
		bfree(*text);
		*text = nullptr;
	}

	if (hotkeys->mutex_valid) {
		pthread_mutex_destroy(&hotkeys->mutex);
		hotkeys->mutex_valid = false;
	}
}
