/* Run-time loading of EGL and OpenGL ES for the effect engine. */
#include "egl-library.h"

#include <util/base.h>
#include <util/platform.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace
{

// Guards the writing of api and of the two module handles; readers take no lock and depend on
// loaded instead.
std::mutex load_mutex;
EglApi api;
// The handles survive a failed attempt and are never closed, so the bound function pointers stay
// valid until the process ends.
void *egl_module = nullptr;
void *gles_module = nullptr;
/* Set once api is complete; the lookups read the modules only after seeing it. */
std::atomic<bool> loaded{false};

// A variable set to an empty string counts as unset.
const char *env_or(const char *variable, const char *fallback)
{
	const char *value = getenv(variable);
	return value && *value ? value : fallback;
}

/* Binds every member from the two modules; false at the first missing one. */
bool bind_all(EglApi &table)
{
	// Once this turns false the remaining expansions do nothing, so only the first missing entry
	// point is logged.
	bool all = true;
#define BIND_FROM(module, name)                                                                    \
	if (all) {                                                                                 \
		table.name = reinterpret_cast<decltype(table.name)>(os_dlsym(module, #name));      \
		if (!table.name) {                                                                 \
			blog(LOG_WARNING, "EffectHandle: '%s' lacks %s", #module, #name);          \
			all = false;                                                               \
		}                                                                                  \
	}
#define BIND_EGL(name) BIND_FROM(egl_module, name)
#define BIND_GLES(name) BIND_FROM(gles_module, name)
	// The lists in the header also declare the members of EglApi, so a name added there is both
	// declared and bound. The optional eglProgramCacheResizeANGLE stays outside them, as its
	// absence must not fail the load.
	EGL_API_FUNCS(BIND_EGL)
	GLES_API_FUNCS(BIND_GLES)
#undef BIND_GLES
#undef BIND_EGL
#undef BIND_FROM
	table.eglProgramCacheResizeANGLE = reinterpret_cast<egl_program_cache_resize_func>(
	    os_dlsym(egl_module, "eglProgramCacheResizeANGLE"));
	return all;
}

} // namespace

const char *egl_library_name()
{
	return env_or("TAVI_EFFECT_EGL", "libEGL.so.1");
}

const char *gles_library_name()
{
	return env_or("TAVI_EFFECT_GLES", "libGLESv2.so.2");
}

bool egl_library_load()
{
	std::lock_guard<std::mutex> lock(load_mutex);
	if (loaded)
		return true;
	// A retry opens only what is still missing: if EGL opened but OpenGL ES did not, the next call
	// tries just the latter.
	if (!egl_module)
		egl_module = os_dlopen(egl_library_name());
	if (!gles_module)
		gles_module = os_dlopen(gles_library_name());
	if (!egl_module || !gles_module)
		return false;
	// Binding goes into a local table, so a partial failure leaves api all null.
	EglApi table;
	if (!bind_all(table))
		return false;
	api = table;
	// Set last: a thread that sees loaded as true also sees the finished api and module handles.
	loaded = true;
	return true;
}

// Returns a reference without checking, so callers go through a successful load first; the engine
// does so by way of eglReady.
const EglApi &egl_api()
{
	return api;
}

void *egl_lookup(const char *name)
{
	// Tests loaded rather than the handle, which may already be set by an attempt that failed
	// later.
	return loaded && name ? os_dlsym(egl_module, name) : nullptr;
}

void *gles_lookup(const char *name)
{
	return loaded && name ? os_dlsym(gles_module, name) : nullptr;
}
