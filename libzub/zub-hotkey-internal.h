/* The hotkey part of the core context: the state that start-up and shutdown set up and
 * free.  Hotkey registration, the matcher, the hotkey thread and key names add theirs. */
#pragma once

#include "util/c99defs.h"
#include "util/threading.h"
#include "callback/signal.h"

#include <pthread.h>

struct zub_core_hotkeys {
	pthread_mutex_t mutex; /* recursive */
	bool mutex_valid;

	/* The global signal handler, for the hotkey signals. */
	signal_handler_t *signals;

	/* The key-name map is built once, on first use. */
	pthread_once_t name_map_once;

	/* The hotkey thread and its stop event (manual reset). */
	os_event_t *stop_event;
	pthread_t hotkey_thread;
	bool thread_initialized;

	/* Default action texts, owned copies. */
	char *mute;
	char *unmute;
	char *push_to_mute;
	char *push_to_talk;
	char *sceneitem_show;
	char *sceneitem_hide;
};

struct zub_core;

/* Start-up: empty hotkey state with the default texts, lock and stop event.  False when
 * a lock or event cannot be made. */
bool zub_hotkeys_init(struct zub_core *core);
/* Shutdown, first step: stops and joins the hotkey thread, destroys the stop event and
 * frees the registrations. */
void zub_hotkeys_stop(struct zub_core *core);
/* Shutdown, last step: frees the texts, the key tables and the lock. */
void zub_hotkeys_free(struct zub_core *core);
