/* Volume textures of the Direct3D 11 backend: native creation with the kept initial data,
 * sharing and the shader views. */
#include "d3d11-subsystem.h"

#include "d3d11-texture-data.h"

// Builds a volume texture in one pass through its constructor: description, copies of the initial
// data, native texture, optional sharing, then the two shader views. The order matters, since
// sharing and views need the native texture, and CreateNativeTexture takes td and data from the
// members. No render target views are made.
gs_texture_3d::gs_texture_3d(gs_device_t *device, uint32_t width, uint32_t height, uint32_t depth,
			     gs_color_format colorFormat, uint32_t levels,
			     const uint8_t *const *data_in, uint32_t flags)
    : gs_texture(device, gs_type::gs_texture_3d, GS_TEXTURE_3D, levels, colorFormat), width(width),
      height(height), depth(depth), flags(flags),
      dxgiFormatResource(ConvertGSTextureFormatResource(colorFormat)),
      dxgiFormatView(ConvertGSTextureFormatView(colorFormat)),
      dxgiFormatViewLinear(ConvertGSTextureFormatViewLinear(colorFormat)),
      isDynamic((flags & GS_DYNAMIC) != 0),
      isShared((flags & (GS_SHARED_TEX | GS_SHARED_KM_TEX)) != 0),
      genMipmaps((flags & GS_BUILD_MIPMAPS) != 0)
{
	td.Width = width;
	td.Height = height;
	td.Depth = depth;
	td.MipLevels = genMipmaps ? 0 : levels;
	td.Format = dxgiFormatResource;
	td.Usage = isDynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
	td.CPUAccessFlags = isDynamic ? D3D11_CPU_ACCESS_WRITE : 0;
	td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
	if (flags & GS_SHARED_KM_TEX)
		td.MiscFlags = D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX;
	else if (flags & GS_SHARED_TEX)
		td.MiscFlags = D3D11_RESOURCE_MISC_SHARED;

	// A volume is one face whose depth halves along with its sides: at 32 bits per pixel a
	// 64x64x16 level takes 262144 bytes and the next, 32x32x8, takes 32768.
	if (data_in)
		make_initial_data(data, data_in, 1, levels, width, height, depth,
				  gs_get_format_bpp(colorFormat), genMipmaps);
	CreateNativeTexture();
	if (isShared)
		share_texture(texture.Get(), (flags & GS_SHARED_KM_TEX) != 0, &sharedHandle,
			      &acquired);

	viewDesc.Format = dxgiFormatView;
	viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
	viewDesc.MostDetailedMip = 0;
	viewDesc.MipLevels = genMipmaps || !levels ? 0xFFFFFFFFu : levels;
	viewDescLinear = viewDesc;
	viewDescLinear.Format = dxgiFormatViewLinear;
	CreateViews();
}

void gs_texture_3d::CreateNativeTexture()
{
	create_with_data(device, data, [&](const D3D11_SUBRESOURCE_DATA *srd) {
		HRESULT hr = device->device->CreateTexture3D(&td, srd, texture.Assign());
		if (FAILED(hr))
			throw HRError("Failed to create 3D texture", hr);
		// With a single face the count read back does not shift the index: copy i goes to
		// subresource i.
		D3D11_TEXTURE3D_DESC made;
		texture->GetDesc(&made);
		return std::pair<ID3D11Resource *, uint32_t>(texture.Get(), made.MipLevels);
	});
}

void gs_texture_3d::CreateViews()
{
	// create_views takes the linear format by value, so it can overwrite viewDescLinear with a
	// copy of viewDesc and still put this format back.
	create_views(device, texture.Get(), viewDescLinear.Format, *this, "Failed to create 3D SRV",
		     "Failed to create linear 3D SRV");
}

gs_texture_3d::~gs_texture_3d() = default;
