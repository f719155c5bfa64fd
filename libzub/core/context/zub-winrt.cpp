// Binding of the optional platform capture module of the graphics thread.  The system
// ships none, so loading normally fails with the loader's own log line.
#include "zub-internal.h"
#include "util/base.h"
#include "util/platform.h"

static const char *const winrt_module = "libzub-winrt";

struct zub_winrt {
	void *module;
	bool initialized;
	void *dispatcher;

	void (*initialize)(void);
	void (*uninitialize)(void);
	void *(*dispatcher_init)(void);
	void (*dispatcher_free)(void *dispatcher);
	void (*capture_thread_start)(void);
	void (*capture_thread_stop)(void);
};

template <typename F> static bool load_func(void *module, const char *name, F *func)
{
	*func = reinterpret_cast<F>(os_dlsym(module, name));
	if (!*func) {
		blog(LOG_ERROR, "Could not load function '%s' from module '%s'", name,
		     winrt_module);
		return false;
	}
	return true;
}

struct zub_winrt *zub_winrt_bind(void)
{
	void *module = os_dlopen(winrt_module);
	if (!module)
		return nullptr;

	struct zub_winrt *winrt = static_cast<struct zub_winrt *>(bzalloc(sizeof(*winrt)));
	winrt->module = module;

	/* Every export is looked up, so that each missing one gets its own line. */
	bool found = load_func(module, "winrt_initialize", &winrt->initialize);
	found = load_func(module, "winrt_uninitialize", &winrt->uninitialize) && found;
	found = load_func(module, "winrt_dispatcher_init", &winrt->dispatcher_init) && found;
	found = load_func(module, "winrt_dispatcher_free", &winrt->dispatcher_free) && found;
	found =
	    load_func(module, "winrt_capture_thread_start", &winrt->capture_thread_start) && found;
	found =
	    load_func(module, "winrt_capture_thread_stop", &winrt->capture_thread_stop) && found;
	if (!found)
		return winrt;

	winrt->initialized = true;
	winrt->initialize();
	winrt->dispatcher = winrt->dispatcher_init();

	gs_enter_context(zub->video.graphics);
	winrt->capture_thread_start();
	gs_leave_context();
	return winrt;
}

void zub_winrt_unbind(struct zub_winrt *winrt)
{
	if (!winrt)
		return;

	if (winrt->initialized) {
		winrt->capture_thread_stop();
		if (winrt->dispatcher)
			winrt->dispatcher_free(winrt->dispatcher);
		winrt->uninitialize();
	}
	os_dlclose(winrt->module);
	bfree(winrt);
}
