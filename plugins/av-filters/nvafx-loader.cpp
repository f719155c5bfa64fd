/* Binding of the audio effects runtime for the noise suppression filter. */
#include "nvafx-loader.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/dstr.h"
#include "util/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Finds the audio effects library through an environment variable, binds its functions into one
// global record and tests the GPU by creating and destroying a denoiser effect. Control runs from
// folder to library handle to function pointers to probe, and available turns true only after the
// last step. A failure once the library is open goes back through nvidia_denoiser_unload, which
// empties the record again. The mutex has its own lifetime: unloading leaves it alone, and
// nvidia_denoiser_free_mutex destroys it separately.
struct nvafx_runtime nvafx;

static const char *const disabled_not_found =
    "[noise suppress]: NVIDIA RTX denoiser disabled, redistributable not found";

bool nvafx_sdk_dir(char dir[NVAFX_DIR_BUFFER])
{
	const char *value = getenv("NVAFX_SDK_DIR");
	const size_t len = value ? strlen(value) : 0;
	// An unset variable counts as length 0 and fails here like an empty one. The upper limit of
	// 258 characters plus the terminator fills 259 of the 260 bytes.
	if (len < 1 || len > NVAFX_DIR_BUFFER - 2)
		return false;
	memcpy(dir, value, len + 1);
	return true;
}

void nvidia_denoiser_unload(void)
{
	// The handle moves to a local so that the pointers and the flag are cleared before the library
	// behind them is closed. A second call finds null and closes nothing.
	void *library = nvafx.library;
	nvafx.GetEffectList = nullptr;
	nvafx.CreateEffect = nullptr;
	nvafx.DestroyEffect = nullptr;
	nvafx.SetU32 = nullptr;
	nvafx.SetString = nullptr;
	nvafx.SetFloat = nullptr;
	nvafx.GetU32 = nullptr;
	nvafx.GetString = nullptr;
	nvafx.GetFloat = nullptr;
	nvafx.Load = nullptr;
	nvafx.Run = nullptr;
	nvafx.library = nullptr;
	nvafx.available = false;
	if (library)
		os_dlclose(library);
}

void nvidia_denoiser_free_mutex(void)
{
	if (nvafx.global_mutex_initialized) {
		pthread_mutex_destroy(&nvafx.global_mutex);
		nvafx.global_mutex_initialized = false;
	}
}

/* Loads the library from the folder only: an absolute path keeps the system's search
 * order out of it. */
static void *load_runtime(const char *dir)
{
	char *abs_dir = os_get_abs_path_ptr(dir);
	char *file = os_module_file_name("NVAudioEffects.dll");
	void *library = nullptr;
	// If either string is missing no path is built, and library stays null to report the failure.
	if (abs_dir && file) {
		struct dstr path = {};
		dstr_printf(&path, "%s/%s", abs_dir, file);
		library = os_dlopen(path.array);
		dstr_free(&path);
	}
	bfree(file);
	bfree(abs_dir);
	return library;
}

template <typename T> static bool bind(T &slot, const char *name)
{
	// Cleared first so that a value left by an earlier call is not logged as the error of this
	// lookup.
	errno = 0;
	slot = reinterpret_cast<T>(os_dlsym(nvafx.library, name));
	if (slot)
		return true;
	const unsigned long err = (unsigned long)errno;
	blog(LOG_ERROR, "[noise suppress]: Couldn't load %s from NVAudioEffects.dll: %lu (0x%lx)",
	     name, err, err);
	return false;
}

bool nvidia_denoiser_load(void)
{
	char dir[NVAFX_DIR_BUFFER];
	if (!nvafx_sdk_dir(dir)) {
		blog(LOG_INFO, "%s", disabled_not_found);
		return false;
	}
	nvafx.library = load_runtime(dir);
	if (!nvafx.library) {
		blog(LOG_INFO, "%s", disabled_not_found);
		return false;
	}

	// The mutex survives an unload, so a repeated load must not initialise it again. The flag
	// records success only, which keeps a failed mutex from being destroyed later.
	if (!nvafx.global_mutex_initialized)
		nvafx.global_mutex_initialized =
		    pthread_mutex_init(&nvafx.global_mutex, nullptr) == 0;

	// The chain stops at the first missing function, so one name is logged and the later slots are
	// not tried.
	const bool bound =
	    bind(nvafx.GetEffectList, "NvAFX_GetEffectList") &&
	    bind(nvafx.CreateEffect, "NvAFX_CreateEffect") &&
	    bind(nvafx.DestroyEffect, "NvAFX_DestroyEffect") &&
	    bind(nvafx.SetU32, "NvAFX_SetU32") && bind(nvafx.SetString, "NvAFX_SetString") &&
	    bind(nvafx.SetFloat, "NvAFX_SetFloat") && bind(nvafx.GetU32, "NvAFX_GetU32") &&
	    bind(nvafx.GetString, "NvAFX_GetString") && bind(nvafx.GetFloat, "NvAFX_GetFloat") &&
	    bind(nvafx.Load, "NvAFX_Load") && bind(nvafx.Run, "NvAFX_Run");
	if (!bound) {
		nvidia_denoiser_unload();
		return false;
	}

	NvAFX_Handle handle = nullptr;
	NvAFX_Status err = nvafx.CreateEffect(NVAFX_EFFECT_DENOISER, &handle);
	if (err != NVAFX_STATUS_SUCCESS) {
		if (err == NVAFX_STATUS_GPU_UNSUPPORTED)
			blog(LOG_INFO,
			     "[noise suppress]: NVIDIA RTX denoiser disabled: unsupported GPU");
		else
			blog(LOG_ERROR, "[noise suppress]: NVIDIA RTX denoiser disabled: error %i",
			     err);
		nvidia_denoiser_unload();
		return false;
	}

	err = nvafx.DestroyEffect(handle);
	if (err != NVAFX_STATUS_SUCCESS) {
		blog(LOG_ERROR, "NvAFX_DestroyEffect() failed, error %i", err);
		nvidia_denoiser_unload();
		return false;
	}

	nvafx.available = true;
	blog(LOG_INFO, "[noise suppress]: NVIDIA RTX denoiser enabled");
	return true;
}
