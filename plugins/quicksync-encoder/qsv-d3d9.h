/* Internal to the allocators: the Direct3D 9 device with its DXVA2 manager, and the frame
 * callbacks over its video surfaces. */
#pragma once

#include "d3d9-standin.h"

#include <mfxvideo.h>

/* A Direct3D 9 frame: its surface and, for an external frame, the surface's share
 * handle. */
struct qsv_d3d9_mid {
	IDirect3DSurface9 *surface;
	HANDLE handle;
};

/* Creates the module's Direct3D 9 device on the session's adapter, in the window at the
 * screen's origin if any; *handle is the device manager, of which the module holds one
 * reference.  A failure leaves nothing behind. */
mfxStatus qsv_d3d9_create_device(mfxSession session, mfxHDL *handle);
void qsv_d3d9_fill_allocator(mfxFrameAllocator *allocator);
/* Destroys the device, closes the video services' device handles and drops the manager
 * and the services. */
void qsv_d3d9_release(void);
