/* Binding of the runtime call table from the dispatcher or the library a test names. */
#include "qsv-runtime.h"

#include "util/base.h"

#include <dlfcn.h>
#include <cstdlib>

// Loads the runtime library and hands out one static table of its calls. Callers get a full table
// or null, never a partly filled one. A failure is remembered too, so later calls do not load
// again until qsv_runtime_unbind resets the state.
static struct qsv_runtime table;
static const struct qsv_runtime *bound;
static void *library;
static bool tried;

// The cast takes its type from the slot, so the slot's declaration must match the library's
// function.
template <typename F> static bool bind_one(F *slot, const char *name)
{
	*slot = reinterpret_cast<F>(dlsym(library, name));
	if (!*slot)
		blog(LOG_WARNING, "qsv: the runtime has no %s", name);
	return *slot != nullptr;
}

const struct qsv_runtime *qsv_runtime_bind(void)
{
	if (tried)
		return bound;
	tried = true;

	const char *name = getenv("TAVI_QSV_RUNTIME");
	// An empty variable counts as unset.
	if (!name || !*name)
		name = "libmfx.so.1";
	library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
	if (!library) {
		blog(LOG_INFO, "qsv: could not load the runtime %s: %s", name, dlerror());
		return nullptr;
	}

	// The chain stops at the first missing call, so only that one is logged.
	bool ok = bind_one(&table.Init, "MFXInit") && bind_one(&table.Close, "MFXClose") &&
		  bind_one(&table.QueryIMPL, "MFXQueryIMPL") &&
		  bind_one(&table.QueryVersion, "MFXQueryVersion") &&
		  bind_one(&table.CORE_SetHandle, "MFXVideoCORE_SetHandle") &&
		  bind_one(&table.CORE_SetFrameAllocator, "MFXVideoCORE_SetFrameAllocator") &&
		  bind_one(&table.CORE_SyncOperation, "MFXVideoCORE_SyncOperation") &&
		  bind_one(&table.ENCODE_Query, "MFXVideoENCODE_Query") &&
		  bind_one(&table.ENCODE_QueryIOSurf, "MFXVideoENCODE_QueryIOSurf") &&
		  bind_one(&table.ENCODE_Init, "MFXVideoENCODE_Init") &&
		  bind_one(&table.ENCODE_GetVideoParam, "MFXVideoENCODE_GetVideoParam") &&
		  bind_one(&table.ENCODE_EncodeFrameAsync, "MFXVideoENCODE_EncodeFrameAsync") &&
		  bind_one(&table.ENCODE_Close, "MFXVideoENCODE_Close");
	if (!ok) {
		dlclose(library);
		library = nullptr;
		return nullptr;
	}
	bound = &table;
	return bound;
}

void qsv_runtime_unbind(void)
{
	// Closing the library can leave the table's pointers dangling, so a table obtained earlier
	// must not be used afterwards.
	if (library)
		dlclose(library);
	library = nullptr;
	bound = nullptr;
	tried = false;
}
