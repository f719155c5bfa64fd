/* Procedure handlers: declared procedures called by name. */
#include "callback/proc.h"
#include "callback/decl.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/darray.h"
#include "util/threading.h"

#include <cstring>
#include <pthread.h>

namespace {

// Keeps a list of procedures per handler and runs one by name. proc_handler_add reduces a
// declaration to its function name and appends it with a callback and data pointer;
// proc_handler_call searches the list for that name and passes the callback its data and the
// caller's params. The handler's mutex guards the list in both, but is not held during the
// callback.
struct proc_info {
	const char *name; /* from the declaration cache: lives as long as the process */
	void *data;
	proc_callback_t callback;
};

} // namespace

struct proc_handler {
	pthread_mutex_t mutex;
	DARRAY(struct proc_info) procs;
};

proc_handler_t *proc_handler_create(void)
{
	proc_handler_t *handler = (proc_handler_t *)bzalloc(sizeof(*handler));
	if (init_recursive_mutex(&handler->mutex) != 0) {
		blog(LOG_ERROR, "Couldn't create proc_handler mutex");
		bfree(handler);
		return nullptr;
	}
	return handler;
}

void proc_handler_destroy(proc_handler_t *handler)
{
	if (!handler)
		return;
	// Frees only the array: the names belong to the declaration cache, and the data pointers stay
	// with whoever registered them.
	da_free(handler->procs);
	pthread_mutex_destroy(&handler->mutex);
	bfree(handler);
}

void proc_handler_add(proc_handler_t *handler, const char *decl_string, proc_callback_t proc,
		      void *data)
{
	if (!handler)
		return;

	struct proc_info pi = {};
	pi.name = decl_function_name(decl_string);
	if (!pi.name) {
		blog(LOG_ERROR, "Function declaration invalid: %s", decl_string);
		return;
	}
	pi.callback = proc;
	pi.data = data;

	pthread_mutex_lock(&handler->mutex);
	for (size_t i = 0; i < handler->procs.num; i++) {
		// Only names are compared, so a declaration with different parameters still counts as a
		// duplicate and the first registration stays.
		if (strcmp(handler->procs.array[i].name, pi.name) == 0) {
			blog(LOG_WARNING, "Procedure '%s' already exists", pi.name);
			pthread_mutex_unlock(&handler->mutex);
			return;
		}
	}
	da_push_back(handler->procs, &pi);
	pthread_mutex_unlock(&handler->mutex);
}

bool proc_handler_call(proc_handler_t *handler, const char *name, calldata_t *params)
{
	if (!handler || !name)
		return false;

	proc_callback_t callback = nullptr;
	void *data = nullptr;
	bool found = false;

	pthread_mutex_lock(&handler->mutex);
	for (size_t i = 0; i < handler->procs.num; i++) {
		const struct proc_info &pi = handler->procs.array[i];
		if (strcmp(pi.name, name) == 0) {
			// Copied out because a da_push_back on another thread may move the array once the lock
			// is released.
			callback = pi.callback;
			data = pi.data;
			found = true;
			break;
		}
	}
	pthread_mutex_unlock(&handler->mutex);

	/* Outside the lock, so procedures may call procedures and run side by side. */
	if (!found)
		return false;
	callback(data, params);
	return true;
}
