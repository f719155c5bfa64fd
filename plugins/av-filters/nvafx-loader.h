/* The module-wide binding of the audio effects runtime used by the noise suppression
 * filter's "nvafx" method: the library found through "NVAFX_SDK_DIR", its eleven bound
 * functions, the global mutex that serialises effect initialisation across instances,
 * and whether the runtime was probed successfully.
 *
 * nvidia_denoiser_load and nvidia_denoiser_unload run on the module's load and unload
 * thread; the bound functions and the flags are read afterwards from any thread. */
#pragma once

#include "nvafx-api.h"
#include "util/threading.h"

/* Most bytes of the folder named by "NVAFX_SDK_DIR" (a 260-byte buffer, counted as
 * present for lengths 1 to 258). */
#define NVAFX_DIR_BUFFER 260

struct nvafx_runtime {
	void *library;
	NvAFX_GetEffectList_t GetEffectList;
	NvAFX_CreateEffect_t CreateEffect;
	NvAFX_DestroyEffect_t DestroyEffect;
	NvAFX_SetU32_t SetU32;
	NvAFX_SetString_t SetString;
	NvAFX_SetFloat_t SetFloat;
	NvAFX_GetU32_t GetU32;
	NvAFX_GetString_t GetString;
	NvAFX_GetFloat_t GetFloat;
	NvAFX_Load_t Load;
	NvAFX_Run_t Run;
	pthread_mutex_t global_mutex;
	bool global_mutex_initialized;
	bool available;
};

extern struct nvafx_runtime nvafx;

/* Copies "NVAFX_SDK_DIR" into dir (NVAFX_DIR_BUFFER bytes); false when unset, empty or
 * too long. */
bool nvafx_sdk_dir(char dir[NVAFX_DIR_BUFFER]);

/* Loads the runtime from the folder, binds the functions and probes a "denoiser" effect;
 * true and nvafx.available set when every step worked.  Each failure is logged and
 * leaves the runtime unloaded. */
bool nvidia_denoiser_load(void);
/* Clears the bound functions and closes the library. */
void nvidia_denoiser_unload(void);
/* Destroys the global mutex when it was made (module unload, after the unloader). */
void nvidia_denoiser_free_mutex(void);
