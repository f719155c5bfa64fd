/* The updater's end and the hook tests put in its place. */
#include "updater-ends.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

static std::atomic<UpdaterEndHook> end_hook{nullptr};

void SetUpdaterEndHook(UpdaterEndHook hook)
{
	end_hook = hook;
}

void UpdaterEnd(int status, pid_t started)
{
	if (UpdaterEndHook hook = end_hook.load()) {
		hook(status, started);
		return;
	}
	/* At once, as the worker thread may still hold objects that a normal exit would
	 * destroy under it; the log file is flushed after every line. */
	fflush(nullptr);
	_exit(status);
}
