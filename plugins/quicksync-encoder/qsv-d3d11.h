/* Internal to the allocators: the Direct3D 11 device and frame callbacks. */
#pragma once

#include <mfxvideo.h>

/* Creates the module's Direct3D 11 device on the session's adapter; *handle is the device. */
mfxStatus qsv_d3d11_create_device(mfxSession session, mfxHDL *handle);
void qsv_d3d11_fill_allocator(mfxFrameAllocator *allocator);
void qsv_d3d11_release(void);
