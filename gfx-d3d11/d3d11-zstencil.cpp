/* Depth/stencil buffers of the Direct3D 11 backend. */
#include "d3d11-subsystem.h"

// Creates a depth/stencil texture and the view used to bind it. InitBuffer fills the two
// descriptions once and keeps them in members, and Rebuild creates both objects from them, so it
// can run again after ReleaseNative without the original arguments.
gs_zstencil_buffer::gs_zstencil_buffer(gs_device_t *device, uint32_t width, uint32_t height,
				       gs_zstencil_format format)
    : gs_obj(device, gs_type::gs_zstencil_buffer), width(width), height(height), format(format),
      dxgiFormat(ConvertGSZStencilFormat(format))
{
	InitBuffer();
}

// Makes an object with no texture or view, of size 0 and without a format.
gs_zstencil_buffer::gs_zstencil_buffer(gs_device_t *device)
    : gs_obj(device, gs_type::gs_zstencil_buffer, false), width(0), height(0), format(GS_ZS_NONE),
      dxgiFormat(DXGI_FORMAT_UNKNOWN)
{
}

void gs_zstencil_buffer::InitBuffer()
{
	td = single_texture_desc(width, height, dxgiFormat, D3D11_USAGE_DEFAULT,
				 D3D11_BIND_DEPTH_STENCIL, 0);
	dsvd = D3D11_DEPTH_STENCIL_VIEW_DESC{};
	dsvd.Format = dxgiFormat;
	dsvd.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
	Rebuild();
}

void gs_zstencil_buffer::ReleaseNative()
{
	texture.Release();
	view.Release();
}

void gs_zstencil_buffer::Rebuild()
{
	HRESULT hr = device->device->CreateTexture2D(&td, nullptr, texture.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create depth stencil texture", hr);
	// The view refers to the texture, so the texture has to be created first.
	hr = device->device->CreateDepthStencilView(texture.Get(), &dsvd, view.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create depth stencil view", hr);
}
