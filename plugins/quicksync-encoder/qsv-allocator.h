/* The Direct3D devices and frame allocators the QuickSync sessions feed the runtime with.
 * All state is module-wide and shared by every open session; callers hold the module lock. */
#pragma once

#include "qsv-runtime.h"

#include <cstdint>

/* Initialises `session` with `impl` and `version`, creates the shared device when
 * *device_handle is empty (Direct3D 11, or Direct3D 9 with DXVA2 when `d3d9`), hands it to
 * the session and installs `allocator` with the session as its context.  Returns the first
 * failing status (logged at debug level). */
mfxStatus qsv_initialize(const struct qsv_runtime *runtime, mfxIMPL impl, mfxVersion version,
			 mfxSession *session, mfxFrameAllocator *allocator, mfxHDL *device_handle,
			 bool d3d9);

/* Copies the shared texture `handle` into the Direct3D 11 surface `mid` under the
 * texture's keyed mutex: acquired with `lock_key`, released with *next_key.  -6 when the
 * texture or its mutex cannot be had (the mutex is then untouched). */
mfxStatus qsv_copy_tex(mfxMemId mid, uint32_t handle, uint64_t lock_key, uint64_t *next_key);

/* Releases the devices and video services (when the last session is cleared). */
void qsv_release_devices(void);

/* The adapter number of a session's implementation (its hardware implementation 1 to 4). */
unsigned qsv_adapter_number(mfxIMPL impl);

/* Index of the first surface whose lock count is 0, or -9 (not found). */
int qsv_free_surface_index(mfxFrameSurface1 **surfaces, int count);
