/* Swap chains of the Direct3D 11 backend: the swap model, buffers, formats and flags a
 * window's chain gets, how it follows its monitor into and out of HDR, resizing and
 * presenting, and the HDR test of a monitor with its per-device cache. */
#include "d3d11-subsystem.h"

/* --- construction ----------------------------------------------------------------------- */

gs_swap_chain::gs_swap_chain(gs_device_t *device, const gs_init_data *data)
    : gs_obj(device, gs_type::gs_swap_chain), hwnd((HWND)data->window), initData(*data),
      target(device), zs(device)
{
	UINT backBuffers = data->num_backbuffers;
	UINT swapFlags = 0;
	DXGI_SWAP_EFFECT effect = DXGI_SWAP_EFFECT_DISCARD;
	ComPtr<IDXGIFactory5> factory5;
	// A factory that answers IDXGIFactory5 gets the flip model; otherwise the chain keeps the
	// DISCARD model, no flags and the caller's buffer count.
	if (SUCCEEDED(
		device->factory->QueryInterface(IID_IDXGIFactory5, (void **)factory5.Assign()))) {
		// The flip model needs at least two buffers: a request for 1 becomes 2, while 3 stays 3.
		backBuffers = backBuffers < 2 ? 2 : backBuffers;
		swapFlags = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
		effect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
		BOOL tearing = false;
		if (SUCCEEDED(factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING,
							    &tearing, sizeof(tearing))) &&
		    tearing) {
			// Present accepts the tearing flag only on a chain created with the matching swap
			// flag, so both are set together. It also needs a sync interval of 0, which
			// device_present uses.
			presentFlags = DXGI_PRESENT_ALLOW_TEARING;
			swapFlags |= DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
		}
	}

	// The space must be known before the description is filled, because an HDR monitor gets 16-bit
	// float buffers in place of the requested format. The test may also renew device->factory, so
	// it runs before the chain is made.
	space = MonitorSpace();
	const gs_color_format bufferFormat = space == GS_CS_709_SCRGB ? GS_RGBA16F : data->format;

	swapDesc.BufferDesc.Width = data->cx;
	swapDesc.BufferDesc.Height = data->cy;
	swapDesc.BufferDesc.Format = ConvertGSTextureFormatView(bufferFormat);
	swapDesc.SampleDesc.Count = 1;
	swapDesc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
	swapDesc.BufferCount = backBuffers;
	swapDesc.OutputWindow = hwnd;
	swapDesc.Windowed = true;
	swapDesc.SwapEffect = effect;
	swapDesc.Flags = swapFlags;

	HRESULT hr =
	    device->factory->CreateSwapChain(device->device.Get(), &swapDesc, swap.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create swap chain", hr);
	// Keeps DXGI from switching the window to full screen on Alt+Enter. The call has to go to the
	// factory that made the chain.
	device->factory->MakeWindowAssociation(hwnd, DXGI_MWA_NO_ALT_ENTER);
	InitWaitable();

	// InitZStencilBuffer, reached through InitViews, reads zs.format, so it has to be set first.
	zs.format = data->zsformat;
	zs.dxgiFormat = ConvertGSZStencilFormat(data->zsformat);
	InitViews(data->cx, data->cy);
}

gs_swap_chain::~gs_swap_chain()
{
	if (hWaitable)
		CloseHandle(hWaitable);
}

void gs_swap_chain::InitWaitable()
{
	if (!(swapDesc.Flags & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT))
		return;
	ComPtr<IDXGISwapChain2> swap2;
	HRESULT hr = swap->QueryInterface(IID_IDXGISwapChain2, (void **)swap2.Assign());
	if (SUCCEEDED(hr)) {
		// The caller owns this handle, which is why the destructor and ReleaseNative close it.
		hWaitable = swap2->GetFrameLatencyWaitableObject();
		if (hWaitable)
			hr = swap2->SetMaximumFrameLatency(40);
	}
	if (FAILED(hr))
		throw HRError("Could not relax frame latency", hr);
}

/* The target's formats follow the monitor's HDR state now; its colour format stays the
 * one asked for. */
void gs_swap_chain::InitViews(uint32_t cx, uint32_t cy)
{
	const gs_color_format viewFormat =
	    MonitorSpace() == GS_CS_709_SCRGB ? GS_RGBA16F : initData.format;
	target.format = initData.format;
	target.dxgiFormatResource = ConvertGSTextureFormatResource(viewFormat);
	target.dxgiFormatView = ConvertGSTextureFormatView(viewFormat);
	target.dxgiFormatViewLinear = ConvertGSTextureFormatViewLinear(viewFormat);
	InitTarget(cx, cy);
	InitZStencilBuffer(cx, cy);
}

void gs_swap_chain::ReleaseNative()
{
	target.ReleaseNative();
	zs.ReleaseNative();
	if (hWaitable)
		CloseHandle(hWaitable);
	// Cleared so that the destructor does not close the handle a second time if no Rebuild
	// follows.
	hWaitable = nullptr;
	swap.Release();
}

void gs_swap_chain::Rebuild()
{
	HRESULT hr =
	    device->factory->CreateSwapChain(device->device.Get(), &swapDesc, swap.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create swap chain", hr);
	/* The closed latency object of the old chain would make every wait fail and drop
	 * every present from now on. */
	InitWaitable();
	InitViews(initData.cx, initData.cy);
}

gs_color_space gs_swap_chain::MonitorSpace()
{
	// Picks the nearest monitor, so a window lying outside the screens still gets an answer.
	HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
	return monitor && device->MonitorIsHdr(monitor) ? GS_CS_709_SCRGB : GS_CS_SRGB;
}

void gs_swap_chain::InitTarget(uint32_t cx, uint32_t cy)
{
	target.width = cx;
	target.height = cy;
	// D3D11 renders to buffer 0 alone and DXGI changes the memory behind it on Present, so one set
	// of views serves all frames.
	HRESULT hr = swap->GetBuffer(0, IID_ID3D11Texture2D, (void **)target.texture.Assign());
	if (FAILED(hr))
		throw HRError("Failed to get swap buffer texture", hr);

	D3D11_RENDER_TARGET_VIEW_DESC rtv{};
	rtv.Format = target.dxgiFormatView;
	rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
	hr = device->device->CreateRenderTargetView(target.texture.Get(), &rtv,
						    target.renderTarget[0].Assign());
	if (FAILED(hr))
		throw HRError("Failed to create swap RTV", hr);
	if (target.dxgiFormatViewLinear == target.dxgiFormatView) {
		target.renderTargetLinear[0] = target.renderTarget[0];
		return;
	}
	rtv.Format = target.dxgiFormatViewLinear;
	hr = device->device->CreateRenderTargetView(target.texture.Get(), &rtv,
						    target.renderTargetLinear[0].Assign());
	if (FAILED(hr))
		throw HRError("Failed to create linear swap RTV", hr);
}

void gs_swap_chain::InitZStencilBuffer(uint32_t cx, uint32_t cy)
{
	zs.width = cx;
	zs.height = cy;
	// D3D11 cannot create a texture with a zero side, which a minimised window can lead to. The
	// buffer is dropped then, so that no depth buffer of an old size stays in use.
	if (zs.format != GS_ZS_NONE && cx != 0 && cy != 0) {
		zs.InitBuffer();
	} else {
		zs.texture.Release();
		zs.view.Release();
	}
}

void gs_swap_chain::Resize(uint32_t cx, uint32_t cy, gs_color_format format)
{
	// ResizeBuffers fails while references to a back buffer are alive, so the texture and its
	// views go first.
	target.texture.Release();
	target.renderTarget[0].Release();
	target.renderTargetLinear[0].Release();
	zs.texture.Release();
	zs.view.Release();

	initData.cx = cx;
	initData.cy = cy;
	// A zero side stands for the client area's own side: with a 1280x720 client area, (0, 600)
	// becomes 1280x600. The real numbers are needed here because the target and the depth buffer
	// are sized from them too.
	if (cx == 0 || cy == 0) {
		RECT client{};
		GetClientRect(hwnd, &client);
		if (cx == 0)
			cx = (uint32_t)client.right;
		if (cy == 0)
			cy = (uint32_t)client.bottom;
	}

	// ResizeBuffers cannot add or remove the waitable and tearing flags, so those of creation are
	// passed again. The format may change, which is how a chain moves between SDR and HDR.
	HRESULT hr = swap->ResizeBuffers(swapDesc.BufferCount, cx, cy,
					 ConvertGSTextureFormatView(format), swapDesc.Flags);
	if (FAILED(hr))
		throw HRError("Failed to resize swap buffers", hr);

	ComPtr<IDXGISwapChain3> swap3;
	if (SUCCEEDED(swap->QueryInterface(IID_IDXGISwapChain3, (void **)swap3.Assign()))) {
		// Float buffers hold linear values and the other formats gamma-encoded ones, both with
		// BT.709 primaries. The tag must match the format, or the picture would be composed with
		// the wrong curve.
		hr = swap3->SetColorSpace1(format == GS_RGBA16F
					       ? DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709
					       : DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
		if (FAILED(hr))
			throw HRError("Failed to set color space", hr);
	}

	target.dxgiFormatResource = ConvertGSTextureFormatResource(format);
	target.dxgiFormatView = ConvertGSTextureFormatView(format);
	target.dxgiFormatViewLinear = ConvertGSTextureFormatViewLinear(format);
	InitTarget(cx, cy);
	InitZStencilBuffer(cx, cy);
}

/* --- the HDR test ------------------------------------------------------------------------ */

bool gs_device::MonitorIsHdr(HMONITOR monitor)
{
	// A factory goes stale when adapters or outputs change, and the cached answers go with it.
	// Without this step a monitor could keep an HDR state it no longer has.
	if (!factory->IsCurrent()) {
		InitFactory();
		monitor_to_hdr.clear();
	}
	for (const auto &entry : monitor_to_hdr)
		if (entry.first == monitor)
			return entry.second;

	ComPtr<IDXGIAdapter> adapter;
	for (UINT a = 0; SUCCEEDED(factory->EnumAdapters(a, adapter.Assign())); a++) {
		ComPtr<IDXGIOutput> output;
		for (UINT o = 0; SUCCEEDED(adapter->EnumOutputs(o, output.Assign())); o++) {
			ComPtr<IDXGIOutput6> output6;
			DXGI_OUTPUT_DESC1 desc;
			// Outputs without IDXGIOutput6 cannot report a colour space and are passed over, like
			// those that drive another monitor.
			if (FAILED(output->QueryInterface(IID_IDXGIOutput6,
							  (void **)output6.Assign())) ||
			    FAILED(output6->GetDesc1(&desc)) || desc.Monitor != monitor)
				continue;
			// HDR shows as the PQ curve (G2084) with BT.2020 primaries; other colour spaces count
			// as SDR.
			const bool hdr =
			    desc.ColorSpace == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;
			monitor_to_hdr.emplace_back(monitor, hdr);
			return hdr;
		}
	}
	// A monitor that was not found is not cached, so the next call searches again.
	return false;
}

namespace
{

/* The HDR state of the current chain's monitor; a factory that cannot be replaced counts
 * as SDR, logged under the export's name. */
gs_color_space monitor_space(const char *name, gs_device_t *device)
{
	return guarded(name, device, GS_CS_SRGB,
		       [&] { return device->curSwapChain->MonitorSpace(); });
}

void resize_internal(gs_device_t *device, uint32_t cx, uint32_t cy, gs_color_space space)
{
	gs_swap_chain *swap = device->curSwapChain;
	// SDR goes back to the format asked for at creation, so leaving HDR restores it.
	const gs_color_format format =
	    space == GS_CS_709_SCRGB ? GS_RGBA16F : swap->initData.format;
	// The context's bindings hold references to the back buffer; left in place they would make
	// ResizeBuffers fail.
	device->context->OMSetRenderTargets(0, nullptr, nullptr);
	guarded("device_resize_internal", device, false, [&] {
		swap->Resize(cx, cy, format);
		// Reached only when Resize has not thrown. After a failed colour change the old space
		// stays, so device_update_color_space tries again on its next call.
		swap->space = space;
		device->curFramebufferInvalidate = true;
		return true;
	});
}

} // namespace

/* --- exports ------------------------------------------------------------------------------ */

extern "C" {

EXPORT gs_swapchain_t *device_swapchain_create(gs_device_t *device, const struct gs_init_data *data)
{
	return guarded("device_swapchain_create", device, (gs_swapchain_t *)nullptr,
		       [&] { return new gs_swap_chain(device, data); });
}

EXPORT void device_load_swapchain(gs_device_t *device, gs_swapchain_t *swapchain)
{
	gs_texture_t *target = device->curRenderTarget;
	gs_zstencil_t *zs = device->curZStencilBuffer;
	// The old chain's own target and depth buffer do not move on to the new chain; null stands in
	// for them. Off-screen targets stay selected across the switch.
	if (gs_swap_chain *old = device->curSwapChain) {
		if (target == &old->target)
			target = nullptr;
		if (zs == &old->zs)
			zs = nullptr;
	}
	const bool cube = target && target->type == GS_TEXTURE_CUBE;

	device->curSwapChain = swapchain;
	if (cube)
		device->SetCubeRenderTarget(target, device->curRenderSide, zs);
	else
		device->SetRenderTarget(target, zs, swapchain ? swapchain->space : GS_CS_SRGB);
}

EXPORT void gs_swapchain_destroy(gs_swapchain_t *swapchain)
{
	if (!swapchain)
		return;
	gs_device_t *device = swapchain->device;
	// Unloading first makes the device let go of the target and depth buffer, which are members of
	// the chain and die with it.
	if (device->curSwapChain == swapchain)
		device_load_swapchain(device, nullptr);
	delete swapchain;
}

EXPORT void device_resize(gs_device_t *device, uint32_t cx, uint32_t cy)
{
	if (!device->curSwapChain) {
		blog(LOG_WARNING, "device_resize (D3D11): No active swap");
		return;
	}
	resize_internal(device, cx, cy, monitor_space("device_resize", device));
}

EXPORT void device_update_color_space(gs_device_t *device)
{
	if (!device->curSwapChain) {
		blog(LOG_WARNING, "device_update_color_space (D3D11): No active swap");
		return;
	}
	const gs_color_space space = monitor_space("device_update_color_space", device);
	// Zero sizes make Resize take the client area, so a change of monitor state alters format and
	// colour space without the caller knowing the size.
	if (space != device->curSwapChain->space)
		resize_internal(device, 0, 0, space);
}

EXPORT void device_get_size(const gs_device_t *device, uint32_t *cx, uint32_t *cy)
{
	if (!device->curSwapChain) {
		blog(LOG_ERROR, "device_get_size (D3D11): no active swap");
		*cx = 0;
		*cy = 0;
		return;
	}
	*cx = device->curSwapChain->target.width;
	*cy = device->curSwapChain->target.height;
}

EXPORT uint32_t device_get_width(const gs_device_t *device)
{
	// Needs no initial values, because device_get_size writes both numbers even without a chain.
	uint32_t cx, cy;
	device_get_size(device, &cx, &cy);
	return cx;
}

EXPORT uint32_t device_get_height(const gs_device_t *device)
{
	uint32_t cx, cy;
	device_get_size(device, &cx, &cy);
	return cy;
}

EXPORT void device_present(gs_device_t *device)
{
	gs_swap_chain *swap = device->curSwapChain;
	if (!swap) {
		blog(LOG_WARNING, "device_present (D3D11): No active swap");
		return;
	}
	/* The chain's queue is full: drop this frame rather than wait. */
	if (swap->hWaitable && WaitForSingleObject(swap->hWaitable, 0) != WAIT_OBJECT_0)
		return;
	const HRESULT hr = swap->swap->Present(0, swap->presentFlags);
	// These two codes mean that the native device is lost along with the objects made from it, so
	// the whole device is rebuilt and not this chain alone.
	if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET)
		device->RebuildDevice();
}

EXPORT bool device_is_monitor_hdr(gs_device_t *device, void *monitor)
{
	return guarded("device_is_monitor_hdr", device, false,
		       [&] { return device->MonitorIsHdr((HMONITOR)monitor); });
}
}
