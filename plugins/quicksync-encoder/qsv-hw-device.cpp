/* The Direct3D 9Ex device and its DXVA2 device manager. */
#include "qsv-hw-device.h"
#include "qsv-allocator-internal.h"

namespace
{
// Makes a windowed Direct3D 9Ex device and ties it to a DXVA2 device manager, the handle a session
// is given. Init builds the Direct3D object, the device and the manager in that order, each step
// needing the one before. Reset reuses the stored parameters and token, and Close also cleans up
// after an Init that stopped half way.
constexpr D3DCOLOR OPAQUE_BLACK = 0xFF000000u;
} // namespace

CHWDevice::~CHWDevice() = default;

CD3D9Device::~CD3D9Device()
{
	Close();
}

void CD3D9Device::FillD3DPP(mfxHDL window, mfxU16, D3DPRESENT_PARAMETERS &params)
{
	// Cleared first, so that fields not set below are zero. Without a window, the back buffer's
	// width and height stay 0.
	params = {};
	params.Windowed = true;
	params.hDeviceWindow = (HWND)window;
	params.Flags = D3DPRESENTFLAG_VIDEO | D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
	params.BackBufferCount = 1;
	params.BackBufferFormat = D3DFMT_X8R8G8B8;
	params.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
	params.SwapEffect = D3DSWAPEFFECT_DISCARD;
	/* The back buffer is never shown; the window's size is as good as any. */
	RECT client = {};
	if (window && GetClientRect((HWND)window, &client)) {
		params.BackBufferWidth = (UINT)(client.right - client.left);
		params.BackBufferHeight = (UINT)(client.bottom - client.top);
	}
}

mfxStatus CD3D9Device::Init(mfxHDL window, mfxU16 views, mfxU32 adapter)
{
	if (views > 2)
		return MFX_ERR_UNSUPPORTED;
	if (FAILED(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d_)))
		return MFX_ERR_DEVICE_FAILED;

	FillD3DPP(window, views, params_);
	// The multithreaded flag lets several threads use the device. FPU_PRESERVE stops Direct3D 9
	// from lowering the calling thread's floating-point precision.
	if (FAILED(d3d_->CreateDeviceEx(adapter, D3DDEVTYPE_HAL, (HWND)window,
					D3DCREATE_SOFTWARE_VERTEXPROCESSING |
					    D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE,
					&params_, nullptr, &device_)))
		return MFX_ERR_NULL_PTR;
	if (window) {
		if (FAILED(device_->ResetEx(&params_, nullptr)))
			return MFX_ERR_UNDEFINED_BEHAVIOR;
		if (FAILED(device_->Clear(0, nullptr, D3DCLEAR_TARGET, OPAQUE_BLACK, 1.0f, 0)))
			return MFX_ERR_UNDEFINED_BEHAVIOR;
	}

	if (FAILED(DXVA2CreateDirect3DDeviceManager9(&reset_token_, &manager_)))
		return MFX_ERR_NULL_PTR;
	// The manager accepts a device only with the token it returned at its creation, so the token
	// is kept for Reset.
	if (FAILED(manager_->ResetDevice(device_, reset_token_)))
		return MFX_ERR_UNDEFINED_BEHAVIOR;
	return MFX_ERR_NONE;
}

mfxStatus CD3D9Device::Reset()
{
	if (!device_ || !manager_)
		return MFX_ERR_NOT_INITIALIZED;
	// A device without a window skips its own reset, as in Init, but the manager is still told.
	if (params_.hDeviceWindow && FAILED(device_->ResetEx(&params_, nullptr)))
		return MFX_ERR_UNDEFINED_BEHAVIOR;
	if (FAILED(manager_->ResetDevice(device_, reset_token_)))
		return MFX_ERR_UNDEFINED_BEHAVIOR;
	return MFX_ERR_NONE;
}

mfxStatus CD3D9Device::GetHandle(mfxHandleType type, mfxHDL *handle)
{
	if (type != MFX_HANDLE_D3D9_DEVICE_MANAGER || !manager_ || !handle)
		return MFX_ERR_UNSUPPORTED;
	*handle = manager_;
	return MFX_ERR_NONE;
}

mfxStatus CD3D9Device::SetHandle(mfxHandleType, mfxHDL)
{
	return MFX_ERR_UNSUPPORTED;
}

mfxStatus CD3D9Device::RenderFrame(mfxFrameSurface1 *, mfxFrameAllocator *)
{
	return MFX_ERR_UNSUPPORTED;
}

void CD3D9Device::Close()
{
	// Released in the reverse order of creation, users before what they use.
	qsv_release(&manager_);
	qsv_release(&device_);
	qsv_release(&d3d_);
}

void CD3D9Device::UpdateTitle(double) {}
