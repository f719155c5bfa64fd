/* The hotkey part of the core context: the hotkey, pair and binding records, the switches
 * of the matcher, the key state and the texts, with the functions the hotkey files share.
 * Every field below the lock is guarded by it unless noted. */
#pragma once

#include "util/c99defs.h"
#include "util/darray.h"
#include "util/threading.h"
#include "callback/signal.h"
#include "zub-hotkey.h"
#include "zub-key-internal.h"

#include <pthread.h>

struct zub_hotkey {
	zub_hotkey_id id;
	char *name;
	char *description;
	zub_hotkey_func func;
	void *data;
	/* How many of its bindings are held now. */
	int pressed;
	zub_hotkey_registerer_t registerer_type;
	/* Weak reference of the owner; null for the host's hotkeys. */
	struct zub_weak_object *registerer;
	zub_hotkey_id pair_partner_id;
};

struct zub_hotkey_pair {
	zub_hotkey_pair_id pair_id;
	zub_hotkey_id id[2];
	zub_hotkey_active_func func[2];
	/* Whether each side's action is held; while one is, the other side does nothing. */
	bool held[2];
	void *data[2];
};
typedef struct zub_hotkey_pair zub_hotkey_pair_t;

struct zub_hotkey_binding {
	zub_key_combination_t key;
	bool pressed;
	bool modifiers_match;
	zub_hotkey_id hotkey_id;
	/* Always the hotkey's current slot: refreshed whenever the hotkey array changes. */
	zub_hotkey_t *hotkey;
};

struct zub_core_hotkeys {
	pthread_mutex_t mutex; /* recursive */
	bool mutex_valid;

	zub_hotkey_id next_id;
	zub_hotkey_pair_id next_pair_id;
	DARRAY(zub_hotkey_t) hotkeys;
	DARRAY(zub_hotkey_pair_t) hotkey_pairs;
	DARRAY(zub_hotkey_binding_t) bindings;

	/* The hotkey thread and its stop event (manual reset). */
	os_event_t *stop_event;
	pthread_t hotkey_thread;
	bool thread_initialized;

	bool thread_disable_press;
	bool strict_modifiers;
	bool reroute_hotkeys;
	zub_hotkey_callback_router_func router_func;
	void *router_func_data;

	/* Virtual keys, the name map and the per-key texts; made before the thread starts
	 * and freed after it has ended. */
	struct zub_key_state keys;
	bool keys_valid;

	/* The global signal handler, for the hotkey signals. */
	signal_handler_t *signals;

	/* Action texts of the audio and scene item hotkeys, owned copies. */
	char *mute;
	char *unmute;
	char *push_to_mute;
	char *push_to_talk;
	char *sceneitem_show;
	char *sceneitem_hide;
};

struct zub_core;
struct zub_context_data;

/* Start-up: empty hotkey state with the default texts, key state, lock, stop event and
 * the running hotkey thread.  False when any of them cannot be made. */
bool zub_hotkeys_init(struct zub_core *core);
/* Shutdown, first step: stops and joins the hotkey thread, destroys the stop event and
 * frees the registrations. */
void zub_hotkeys_stop(struct zub_core *core);
/* Shutdown, last step: frees the texts, the key state and the lock. */
void zub_hotkeys_free(struct zub_core *core);

/* Unregisters every hotkey and pair of a core object that is being destroyed and frees
 * its lists and hotkey data. */
void zub_context_free_hotkeys(struct zub_context_data *context);

/* ---------------------------------------------------------------------------------------
 * Shared by the hotkey files; all of these expect the lock to be held. */

/* Takes the hotkey lock; false (nothing locked) without a started core. */
bool zub_hotkeys_lock(void);
void zub_hotkeys_unlock(void);

/* The hotkey or pair with that id, or null. */
zub_hotkey_t *zub_hotkeys_find(zub_hotkey_id id);
zub_hotkey_pair_t *zub_hotkeys_find_pair(zub_hotkey_pair_id id);

/* Emits one of the hotkey signals with the record under "key". */
void zub_hotkeys_signal(const char *signal, zub_hotkey_t *hotkey);

/* Points every binding at its hotkey's current slot; ends the process when a binding's
 * hotkey is not registered. */
void zub_hotkeys_fix_binding_pointers(void);

/* Takes the hotkey's bindings out, releasing held ones first (with a callback when the
 * hotkey stops being pressed, only when notify). */
void zub_hotkeys_remove_bindings(zub_hotkey_id id, bool notify);

/* Appends bindings from a saved array (null adds none). */
void zub_hotkeys_add_saved_bindings(zub_hotkey_t *hotkey, zub_data_array_t *data);

/* Runs the matcher over one binding.  key_down: 1 or 0 for a known key state, -1 to ask
 * the keyboard. */
void zub_hotkeys_match_binding(zub_hotkey_binding_t *binding, uint32_t modifiers, bool no_press,
			       bool strict, int key_down);

/* Calls the hotkey's callback, or with rerouting on its router when one is set. */
void zub_hotkeys_call(zub_hotkey_t *hotkey, bool pressed);

/* Whether a binding with binding_modifiers matches the held modifiers. */
bool zub_hotkeys_modifiers_match(uint32_t binding_modifiers, uint32_t modifiers, bool strict);

/* The hotkey thread. */
void *zub_hotkey_thread(void *param);
