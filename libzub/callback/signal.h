/* Signal handlers: named, declared events that any thread may connect to and emit.
 *
 * A handler holds signals declared by text (see decl.h).  Callbacks connect to a signal by
 * name and receive the emitter's call data; global callbacks receive every signal of the
 * handler together with its name.
 *
 * Locking: the handler's list lock is held only while the signal list is searched or
 * extended; each signal has a recursive lock held for its whole emission, and the global
 * callbacks share one recursive lock held for their whole walk.  No two of these are held
 * together.  Consequences for callers:
 *   - emissions of one signal run one at a time across threads; connects and disconnects
 *     from other threads wait for a running emission to end;
 *   - a callback may connect, disconnect, remove itself or emit again on its own thread;
 *   - a connection removed during an emission is not called again in it and is erased when
 *     the outermost emission of that signal ends; one appended during it is called in it.
 *
 * A handler lives while references remain: its creator's and one per connection made with
 * signal_handler_connect_ref. */
#pragma once

#include "util/c99defs.h"
#include "callback/calldata.h"

ZUB_EXTERN_C_BEGIN

struct signal_handler;
typedef struct signal_handler signal_handler_t;

typedef void (*signal_callback_t)(void *param, calldata_t *data);
typedef void (*global_signal_callback_t)(void *param, const char *signal_name, calldata_t *data);

/* A new handler with one reference, or null after an error log line. */
EXPORT signal_handler_t *signal_handler_create(void);

/* Drops one reference; the last frees every signal, connection and lock.  Null is ignored. */
EXPORT void signal_handler_destroy(signal_handler_t *handler);

/* Parses signal_decl and adds the signal; a text parsed before (by any handler) is not
 * parsed again.  False (with an error or warning log line) when the declaration is invalid
 * or a signal of that name exists. */
EXPORT bool signal_handler_add(signal_handler_t *handler, const char *signal_decl);

/* Adds every declaration of a null-terminated list; true only when all were added. */
static inline bool signal_handler_add_array(signal_handler_t *handler, const char **signal_decls)
{
	bool success = true;
	if (!signal_decls)
		return false;
	while (*signal_decls)
		if (!signal_handler_add(handler, *(signal_decls++)))
			success = false;
	return success;
}

/* Connects callback/param to the named signal unless that pair is already connected.
 * Logs a warning when the signal is not declared. */
EXPORT void signal_handler_connect(signal_handler_t *handler, const char *signal,
				   signal_callback_t callback, void *param);

/* Always appends the connection and makes it hold a reference to the handler, so the
 * handler outlives it. */
EXPORT void signal_handler_connect_ref(signal_handler_t *handler, const char *signal,
				       signal_callback_t callback, void *param);

/* Removes the first connection of callback/param from the named signal.  When that
 * connection held the last reference, the handler is freed. */
EXPORT void signal_handler_disconnect(signal_handler_t *handler, const char *signal,
				      signal_callback_t callback, void *param);

/* Connects a callback that receives every signal of the handler, after the signal's own
 * connections, unless the pair is already connected.  A null callback does nothing. */
EXPORT void signal_handler_connect_global(signal_handler_t *handler,
					  global_signal_callback_t callback, void *param);
EXPORT void signal_handler_disconnect_global(signal_handler_t *handler,
					     global_signal_callback_t callback, void *param);

/* Calls every connection of the named signal in connection order, then every global
 * callback.  An undeclared name does nothing at all.  Allocates nothing. */
EXPORT void signal_handler_signal(signal_handler_t *handler, const char *signal, calldata_t *params);

/* From inside a callback: removes the connection (or global connection) being called on
 * this thread.  Elsewhere it does nothing. */
EXPORT void signal_handler_remove_current(void);

ZUB_EXTERN_C_END
