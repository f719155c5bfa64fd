/* Signal handlers: declared signals, their connections, global callbacks and emission. */
#include "callback/signal.h"
#include "callback/decl.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/darray.h"
#include "util/threading.h"

#include <atomic>
#include <cstring>
#include <new>
#include <pthread.h>

namespace {

struct signal_connection {
	signal_callback_t callback;
	void *param;
	bool remove;
	bool keep_ref;
};

struct global_signal_connection {
	global_signal_callback_t callback;
	void *param;
	bool remove;
};

} // namespace

struct signal_info {
	const char *name; /* from the declaration cache: lives as long as the process */
	DARRAY(struct signal_connection) callbacks;
	pthread_mutex_t mutex;
	/* Depth of emissions of this signal in progress on the thread holding mutex (a
	 * callback may emit its own signal again).  While it is non-zero entries are only
	 * marked for removal, so indices stay valid for every walk and for the thread's
	 * current-connection record; the outermost emission erases them. */
	int signalling;
	struct signal_info *next;
};

struct signal_handler {
	struct signal_info *first;
	pthread_mutex_t mutex;
	std::atomic<int32_t> refs;

	DARRAY(struct global_signal_connection) global_callbacks;
	pthread_mutex_t global_signals_mutex;
	/* Walks of the global callbacks in progress (nested emissions of any signal of this
	 * handler); guarded by global_signals_mutex.  Same role as signal_info::signalling. */
	int global_signalling;
};

namespace {

/* The connection whose callback this thread is running right now.  Only the innermost
 * callback counts: entering a callback saves the record and leaving restores it, so a
 * callback that emitted something else can still remove itself afterwards.  Connections
 * are named by owner and index because the arrays may move when a callback connects more. */
struct current_connection {
	struct signal_info *signal;      /* set for a signal connection */
	struct signal_handler *handler;  /* set for a global connection */
	size_t idx;
};

thread_local current_connection current = {nullptr, nullptr, 0};

void signal_info_destroy(struct signal_info *si)
{
	pthread_mutex_destroy(&si->mutex);
	da_free(si->callbacks);
	bfree(si);
}

void signal_handler_actually_destroy(signal_handler_t *handler)
{
	struct signal_info *sig = handler->first;
	while (sig) {
		struct signal_info *next = sig->next;
		signal_info_destroy(sig);
		sig = next;
	}
	da_free(handler->global_callbacks);
	pthread_mutex_destroy(&handler->global_signals_mutex);
	pthread_mutex_destroy(&handler->mutex);
	handler->~signal_handler();
	bfree(handler);
}

/* Drops n references; true when they were the last ones. */
bool release_refs(signal_handler_t *handler, int32_t n)
{
	return handler->refs.fetch_sub(n, std::memory_order_acq_rel) == n;
}

struct signal_info *find_signal(struct signal_handler *handler, const char *name)
{
	if (!name)
		return nullptr;
	pthread_mutex_lock(&handler->mutex);
	struct signal_info *sig = handler->first;
	while (sig && strcmp(sig->name, name) != 0)
		sig = sig->next;
	pthread_mutex_unlock(&handler->mutex);
	return sig;
}

/* Index of the first live (not removed) connection of the pair, or DARRAY_INVALID.  A
 * connection already marked for removal no longer counts as connected: it is gone once
 * the emission ends, so connecting the pair again must add a new entry and disconnecting
 * must pick another one. */
size_t find_connection(struct signal_info *sig, signal_callback_t callback, void *param)
{
	for (size_t i = 0; i < sig->callbacks.num; i++) {
		const struct signal_connection &c = sig->callbacks.array[i];
		if (!c.remove && c.callback == callback && c.param == param)
			return i;
	}
	return DARRAY_INVALID;
}

size_t find_global_connection(signal_handler_t *handler, global_signal_callback_t callback,
			      void *param)
{
	for (size_t i = 0; i < handler->global_callbacks.num; i++) {
		const struct global_signal_connection &c = handler->global_callbacks.array[i];
		if (!c.remove && c.callback == callback && c.param == param)
			return i;
	}
	return DARRAY_INVALID;
}

void connect_internal(signal_handler_t *handler, const char *signal, signal_callback_t callback,
		      void *param, bool keep_ref)
{
	if (!handler)
		return;

	struct signal_info *sig = find_signal(handler, signal);
	if (!sig) {
		blog(LOG_WARNING, "signal_handler_connect: signal '%s' not found", signal);
		return;
	}

	pthread_mutex_lock(&sig->mutex);
	if (keep_ref || find_connection(sig, callback, param) == DARRAY_INVALID) {
		struct signal_connection conn = {callback, param, false, keep_ref};
		if (keep_ref)
			handler->refs.fetch_add(1, std::memory_order_relaxed);
		da_push_back(sig->callbacks, &conn);
	}
	pthread_mutex_unlock(&sig->mutex);
}

} // namespace

signal_handler_t *signal_handler_create(void)
{
	signal_handler_t *handler = (signal_handler_t *)bzalloc(sizeof(*handler));
	new (handler) signal_handler();
	handler->first = nullptr;
	handler->refs.store(1, std::memory_order_relaxed);
	da_init(handler->global_callbacks);
	handler->global_signalling = 0;

	if (pthread_mutex_init(&handler->mutex, nullptr) != 0) {
		blog(LOG_ERROR, "Couldn't create signal handler mutex!");
		handler->~signal_handler();
		bfree(handler);
		return nullptr;
	}
	if (init_recursive_mutex(&handler->global_signals_mutex) != 0) {
		blog(LOG_ERROR, "Couldn't create signal handler global callbacks mutex!");
		pthread_mutex_destroy(&handler->mutex);
		handler->~signal_handler();
		bfree(handler);
		return nullptr;
	}
	return handler;
}

void signal_handler_destroy(signal_handler_t *handler)
{
	if (handler && release_refs(handler, 1))
		signal_handler_actually_destroy(handler);
}

bool signal_handler_add(signal_handler_t *handler, const char *signal_decl)
{
	if (!handler)
		return false;
	/* Every source declares the same few dozen signals: their texts are parsed once. */
	const char *name = decl_function_name(signal_decl);
	if (!name) {
		blog(LOG_ERROR, "Signal declaration invalid: %s", signal_decl);
		return false;
	}

	pthread_mutex_lock(&handler->mutex);

	struct signal_info *last = nullptr;
	for (struct signal_info *sig = handler->first; sig; sig = sig->next) {
		if (strcmp(sig->name, name) == 0) {
			blog(LOG_WARNING, "Signal declaration '%s' exists", name);
			pthread_mutex_unlock(&handler->mutex);
			return false;
		}
		last = sig;
	}

	struct signal_info *si = (struct signal_info *)bzalloc(sizeof(*si));
	if (init_recursive_mutex(&si->mutex) != 0) {
		blog(LOG_ERROR, "Could not create signal");
		pthread_mutex_unlock(&handler->mutex);
		bfree(si);
		return false;
	}
	si->name = name;
	if (last)
		last->next = si;
	else
		handler->first = si;

	pthread_mutex_unlock(&handler->mutex);
	return true;
}

void signal_handler_connect(signal_handler_t *handler, const char *signal,
			    signal_callback_t callback, void *param)
{
	connect_internal(handler, signal, callback, param, false);
}

void signal_handler_connect_ref(signal_handler_t *handler, const char *signal,
				signal_callback_t callback, void *param)
{
	connect_internal(handler, signal, callback, param, true);
}

void signal_handler_disconnect(signal_handler_t *handler, const char *signal,
			       signal_callback_t callback, void *param)
{
	if (!handler)
		return;

	struct signal_info *sig = find_signal(handler, signal);
	if (!sig)
		return;

	bool keep_ref = false;

	pthread_mutex_lock(&sig->mutex);
	size_t idx = find_connection(sig, callback, param);
	if (idx != DARRAY_INVALID) {
		if (sig->signalling) {
			/* Only this thread can be emitting (it holds the lock): erasing would
			 * shift the entries under the running walk. */
			sig->callbacks.array[idx].remove = true;
		} else {
			keep_ref = sig->callbacks.array[idx].keep_ref;
			da_erase(sig->callbacks, idx);
		}
	}
	pthread_mutex_unlock(&sig->mutex);

	if (keep_ref && release_refs(handler, 1))
		signal_handler_actually_destroy(handler);
}

void signal_handler_connect_global(signal_handler_t *handler, global_signal_callback_t callback,
				   void *param)
{
	if (!handler || !callback)
		return;

	pthread_mutex_lock(&handler->global_signals_mutex);
	if (find_global_connection(handler, callback, param) == DARRAY_INVALID) {
		struct global_signal_connection conn = {callback, param, false};
		da_push_back(handler->global_callbacks, &conn);
	}
	pthread_mutex_unlock(&handler->global_signals_mutex);
}

void signal_handler_disconnect_global(signal_handler_t *handler, global_signal_callback_t callback,
				      void *param)
{
	if (!handler || !callback)
		return;

	pthread_mutex_lock(&handler->global_signals_mutex);
	size_t idx = find_global_connection(handler, callback, param);
	if (idx != DARRAY_INVALID) {
		if (handler->global_signalling)
			handler->global_callbacks.array[idx].remove = true;
		else
			da_erase(handler->global_callbacks, idx);
	}
	pthread_mutex_unlock(&handler->global_signals_mutex);
}

void signal_handler_signal(signal_handler_t *handler, const char *signal, calldata_t *params)
{
	if (!handler)
		return;

	struct signal_info *sig = find_signal(handler, signal);
	if (!sig)
		return;

	int32_t removed_refs = 0;

	pthread_mutex_lock(&sig->mutex);
	sig->signalling++;

	/* The count is read afresh each turn: a callback may append connections, which then
	 * run in this same emission. */
	for (size_t i = 0; i < sig->callbacks.num; i++) {
		struct signal_connection *conn = &sig->callbacks.array[i];
		if (conn->remove)
			continue;

		signal_callback_t callback = conn->callback;
		void *param = conn->param;
		current_connection saved = current;
		current = {sig, nullptr, i};
		callback(param, params);
		current = saved;
	}

	if (--sig->signalling == 0) {
		for (size_t i = sig->callbacks.num; i > 0; i--) {
			struct signal_connection *conn = &sig->callbacks.array[i - 1];
			if (!conn->remove)
				continue;
			if (conn->keep_ref)
				removed_refs++;
			da_erase(sig->callbacks, i - 1);
		}
	}
	pthread_mutex_unlock(&sig->mutex);

	pthread_mutex_lock(&handler->global_signals_mutex);
	handler->global_signalling++;

	for (size_t i = 0; i < handler->global_callbacks.num; i++) {
		struct global_signal_connection *conn = &handler->global_callbacks.array[i];
		if (conn->remove)
			continue;

		global_signal_callback_t callback = conn->callback;
		void *param = conn->param;
		current_connection saved = current;
		current = {nullptr, handler, i};
		callback(param, sig->name, params);
		current = saved;
	}

	if (--handler->global_signalling == 0) {
		for (size_t i = handler->global_callbacks.num; i > 0; i--) {
			if (handler->global_callbacks.array[i - 1].remove)
				da_erase(handler->global_callbacks, i - 1);
		}
	}
	pthread_mutex_unlock(&handler->global_signals_mutex);

	/* One atomic subtraction: a separate read and store would lose a concurrent change
	 * and free the handler too early or never.  The emitter still holds its own
	 * reference, so this never frees. */
	if (removed_refs)
		handler->refs.fetch_sub(removed_refs, std::memory_order_acq_rel);
}

void signal_handler_remove_current(void)
{
	/* The current connection's lock is held by this thread (it is running the callback),
	 * so marking needs no further locking. */
	if (current.signal)
		current.signal->callbacks.array[current.idx].remove = true;
	else if (current.handler)
		current.handler->global_callbacks.array[current.idx].remove = true;
}
