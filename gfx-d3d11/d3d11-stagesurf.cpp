/* Stage surfaces of the Direct3D 11 backend: CPU-readable staging textures that copies
 * land in, in a colour format or in the NV12/P010 layout. */
#include "d3d11-subsystem.h"

gs_stage_surface::gs_stage_surface(gs_device_t *device, uint32_t width, uint32_t height,
				   gs_color_format colorFormat)
    : gs_obj(device, gs_type::gs_stage_surface), width(width), height(height), format(colorFormat),
      dxgiFormat(ConvertGSTextureFormatView(colorFormat))
{
	td = single_texture_desc(width, height, dxgiFormat, D3D11_USAGE_STAGING, 0,
				 D3D11_CPU_ACCESS_READ);
	Rebuild();
}

gs_stage_surface::gs_stage_surface(gs_device_t *device, uint32_t width, uint32_t height, bool p010)
    : gs_obj(device, gs_type::gs_stage_surface), width(width), height(height), format(GS_UNKNOWN),
      dxgiFormat(p010 ? DXGI_FORMAT_P010 : DXGI_FORMAT_NV12)
{
	td = single_texture_desc(width, height, dxgiFormat, D3D11_USAGE_STAGING, 0,
				 D3D11_CPU_ACCESS_READ);
	Rebuild();
}

void gs_stage_surface::Rebuild()
{
	HRESULT hr = device->device->CreateTexture2D(&td, nullptr, texture.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create staging surface", hr);
}
