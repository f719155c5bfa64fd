/* The rebuild after device loss: the native device is replaced in place and every object
 * the device handed out makes its native objects again, so that every handle the core
 * holds stays valid.  Runs inside the present that found the device removed or reset;
 * a failure leaves nothing usable and ends the process. */
#include "d3d11-subsystem.h"

#include "d3d11-shaders.h"

/* --- buffers and shaders ----------------------------------------------------------------- */

void gs_vertex_buffer::ReleaseNative()
{
	vertexBuffer.Release();
	normalBuffer.Release();
	colorBuffer.Release();
	tangentBuffer.Release();
	uvBuffers.clear();
}

void gs_index_buffer::Rebuild()
{
	// bd and srd were filled by InitBuffer in the constructor, and the index memory is owned until
	// the destructor runs, so the same creation call can be repeated on the new device.
	HRESULT hr = device->device->CreateBuffer(&bd, &srd, indexBuffer.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create buffer", hr);
}

void gs_shader::ResetParams()
{
	// Values set before the loss are dropped and the parameters go back to their defaults, so
	// callers have to set their own again before drawing. The sampler link is cleared as well.
	for (gs_shader_param &param : params) {
		param.nextSampler = nullptr;
		param.curValue.clear();
		gs_shader_set_default(&param);
	}
}

void gs_vertex_shader::ReleaseNative()
{
	shader.Release();
	layout.Release();
	constants.Release();
}

void gs_vertex_shader::Rebuild()
{
	CreateNative();
	// Direct3D cannot create a buffer of zero bytes, so a shader without constants has none to
	// make again.
	if (constantSize)
		CreateConstantBuffer();
	ResetParams();
}

void gs_pixel_shader::ReleaseNative()
{
	shader.Release();
	constants.Release();
}

void gs_pixel_shader::Rebuild()
{
	CreateNative();
	if (constantSize)
		CreateConstantBuffer();
	ResetParams();
}

/* --- the device ---------------------------------------------------------------------------- */

void gs_device::RebuildDevice()
{
	blog(LOG_WARNING, "Device Remove/Reset!  Rebuilding all assets...");
	// The callbacks run first, while the old device still exists, so that their owners can let go
	// of what they made from it.
	for (const gs_device_loss &callbacks : loss_callbacks)
		callbacks.device_loss_release(callbacks.data);

	try {
		// Every object lets go before any is rebuilt: a native object still held would keep the
		// old device alive after the release below.
		for (gs_obj *obj = first_obj; obj; obj = obj->next)
			obj->ReleaseNative();
		for (DepthStencilStateEntry &entry : zstencilStates)
			entry.state.Release();
		for (RasterStateEntry &entry : rasterStates)
			entry.state.Release();
		for (BlendStateEntry &entry : blendStates)
			entry.state.Release();

		// The context holds references to whatever is bound. ClearState drops them and Flush lets
		// the destruction that Direct3D has put off take place, before the context and the device
		// are released.
		context->ClearState();
		context->Flush();
		context.Release();
		device.Release();
		adapter.Release();
		factory.Release();

		InitFactory();
		InitAdapter(adpIdx);
		static const D3D_FEATURE_LEVEL levels[] = {
		    D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
		// An explicit adapter requires D3D_DRIVER_TYPE_UNKNOWN; another driver type makes the call
		// fail. The feature levels are tried in the order listed, highest first.
		HRESULT hr = D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr,
					       D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels, 3,
					       D3D11_SDK_VERSION, device.Assign(), nullptr,
					       context.Assign());
		if (FAILED(hr))
			throw HRError("Failed to create device", hr);

		// Each Rebuild creates through the device's native pointer, so the new device has to be in
		// place by now.
		for (gs_obj *obj = first_obj; obj; obj = obj->next)
			obj->Rebuild();

		// The new context has nothing bound, while these fields still describe the old one. Left
		// as they were, comparisons such as those in SetTopology and BindVertexBuffers would skip
		// calls the new context needs. The three changed flags likewise mark the blend, raster and
		// depth state as due again.
		curRenderTarget = nullptr;
		curZStencilBuffer = nullptr;
		curRenderSide = 0;
		for (int i = 0; i < D3D11_DEVICE_UNITS; i++) {
			curTextures[i] = nullptr;
			curSamplers[i] = nullptr;
		}
		curVertexBuffer = nullptr;
		curIndexBuffer = nullptr;
		curVertexShader = nullptr;
		curPixelShader = nullptr;
		curSwapChain = nullptr;
		lastVertexBuffer = nullptr;
		lastVertexShader = nullptr;
		curDepthStencilState = nullptr;
		curRasterState = nullptr;
		curBlendState = nullptr;
		curTopology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
		zstencilStateChanged = true;
		rasterStateChanged = true;
		blendStateChanged = true;

		// The cached entries stay in place with their descriptions; only the native state inside
		// each one is made again.
		for (DepthStencilStateEntry &entry : zstencilStates) {
			hr = device->CreateDepthStencilState(&entry.dsd, entry.state.Assign());
			if (FAILED(hr))
				throw HRError("Failed to create depth stencil state", hr);
		}
		for (RasterStateEntry &entry : rasterStates) {
			hr = device->CreateRasterizerState(&entry.rd, entry.state.Assign());
			if (FAILED(hr))
				throw HRError("Failed to create rasterizer state", hr);
		}
		for (BlendStateEntry &entry : blendStates) {
			hr = device->CreateBlendState(&entry.bd, entry.state.Assign());
			if (FAILED(hr))
				throw HRError("Failed to create blend state", hr);
		}

		// Runs last, with the new native device, when the objects and cached states exist again.
		for (const gs_device_loss &callbacks : loss_callbacks)
			callbacks.device_loss_rebuild(device.Get(), callbacks.data);
	} catch (const HRError &error) {
		bcrash("Failed to recreate D3D11: %s (%08lX)", error.str,
		       (unsigned long)(uint32_t)error.hr);
	} catch (const char *message) {
		bcrash("Failed to recreate D3D11: %s", message);
	}
}
