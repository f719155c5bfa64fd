/* The Direct3D 9 device the QuickSync sessions share before Windows 8: a Direct3D 9Ex
 * device with the DXVA2 device manager the runtime is given.  Made and destroyed by the
 * allocators (qsv-d3d9.cpp) under the module lock. */
#pragma once

#include "d3d9-standin.h"

#include <mfxvideo.h>

/* A hardware device of a session, behind the slots every kind of device offers. */
class CHWDevice
{
      public:
	virtual ~CHWDevice();
	/* Makes the device on adapter `adapter` for `views` views, presenting into `window`
	 * when there is one. */
	virtual mfxStatus Init(mfxHDL window, mfxU16 views, mfxU32 adapter) = 0;
	/* Resets the device with its presentation parameters. */
	virtual mfxStatus Reset() = 0;
	/* The handle of a type the runtime takes; MFX_ERR_UNSUPPORTED for other types. */
	virtual mfxStatus GetHandle(mfxHandleType type, mfxHDL *handle) = 0;
	virtual mfxStatus SetHandle(mfxHandleType type, mfxHDL handle) = 0;
	virtual mfxStatus RenderFrame(mfxFrameSurface1 *surface, mfxFrameAllocator *allocator) = 0;
	/* Releases everything Init made. */
	virtual void Close() = 0;
	virtual void UpdateTitle(double fps) = 0;
};

class CD3D9Device : public CHWDevice
{
      public:
	~CD3D9Device() override;
	/* More than 2 views: -3.  Direct3D cannot be had: -17; no device: -2; a window's
	 * reset or clear failing: -16; no device manager: -2; the manager not taking the
	 * device: -16.  What was made before a failure stays until Close. */
	mfxStatus Init(mfxHDL window, mfxU16 views, mfxU32 adapter) override;
	/* Resets the device in its window (when it has one) and the manager to it: -16 when
	 * either refuses. */
	mfxStatus Reset() override;
	/* MFX_HANDLE_D3D9_DEVICE_MANAGER: the device manager, without a reference. */
	mfxStatus GetHandle(mfxHandleType type, mfxHDL *handle) override;
	/* The device takes no handles: MFX_ERR_UNSUPPORTED. */
	mfxStatus SetHandle(mfxHandleType type, mfxHDL handle) override;
	/* Encoding presents nothing, and nothing here can show a frame: MFX_ERR_UNSUPPORTED. */
	mfxStatus RenderFrame(mfxFrameSurface1 *surface, mfxFrameAllocator *allocator) override;
	void Close() override;
	/* There is no title to update. */
	void UpdateTitle(double fps) override;
	/* Windowed presentation into `window` with one lockable video back buffer. */
	virtual void FillD3DPP(mfxHDL window, mfxU16 views, D3DPRESENT_PARAMETERS &params);

      private:
	IDirect3D9Ex *d3d_ = nullptr;
	IDirect3DDevice9Ex *device_ = nullptr;
	D3DPRESENT_PARAMETERS params_ = {};
	IDirect3DDeviceManager9 *manager_ = nullptr;
	UINT reset_token_ = 0;
};
