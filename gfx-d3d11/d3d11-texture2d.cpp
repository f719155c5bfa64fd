/* 2D and cube textures of the Direct3D 11 backend in their four forms (created, opened from
 * a shared handle, wrapped, and the chroma plane of an NV12/P010 pair), with the copies of
 * initial data kept for a rebuild and the sharing steps that volume textures use too. */
#include "d3d11-subsystem.h"

#include "d3d11-texture-data.h"

// Builds the native texture, shader views and render target views behind 2D and cube textures. A
// created texture runs InitTexture, InitResourceView and, for render targets, InitRenderTargets in
// that order, since the views need the native texture. An opened or wrapped one reads its size and
// format back through InitFromNative instead. CreateNativeTexture uploads the copies held in data,
// and acquired records that this side holds the keyed mutex. Failed native creation throws
// HRError, while a shared handle that cannot be read is only logged and leaves the caller's value
// unchanged.
void get_shared_handle(IDXGIResource *resource, uint32_t *handle)
{
	HANDLE shared = nullptr;
	HRESULT hr = resource->GetSharedHandle(&shared);
	if (FAILED(hr))
		blog(LOG_WARNING, "GetSharedHandle: Failed to get shared handle: %08lX",
		     (unsigned long)(uint32_t)hr);
	else
		*handle = (uint32_t)(uintptr_t)shared;
}

void share_texture(ID3D11Resource *texture, bool keyedMutex, uint32_t *handle, bool *acquired)
{
	texture->SetEvictionPriority(DXGI_RESOURCE_PRIORITY_MAXIMUM);

	ComPtr<IDXGIResource> resource;
	HRESULT hr = texture->QueryInterface(IID_IDXGIResource, (void **)resource.Assign());
	if (FAILED(hr)) {
		blog(LOG_WARNING, "InitTexture: Failed to query interface: %08lX",
		     (unsigned long)(uint32_t)hr);
		return;
	}

	get_shared_handle(resource.Get(), handle);

	if (!keyedMutex)
		return;
	ComPtr<IDXGIKeyedMutex> km;
	hr = texture->QueryInterface(IID_IDXGIKeyedMutex, (void **)km.Assign());
	if (FAILED(hr))
		throw HRError("Failed to query IDXGIKeyedMutex", hr);
	// A new keyed mutex is free under key 0, so this returns at once and the creator starts as its
	// holder. Another device can acquire it only after device_texture_release_sync has passed it
	// on.
	km->AcquireSync(0, INFINITE);
	*acquired = true;
}

gs_texture_2d::gs_texture_2d(gs_device_t *device, uint32_t width, uint32_t height,
			     gs_color_format colorFormat, uint32_t levels,
			     const uint8_t *const *data, uint32_t flags, gs_texture_type type,
			     bool gdiCompatible, bool twoPlane)
    : gs_texture(device, gs_type::gs_texture_2d, type, levels, colorFormat), width(width),
      height(height), flags(flags), dxgiFormatResource(ConvertGSTextureFormatResource(colorFormat)),
      dxgiFormatView(ConvertGSTextureFormatView(colorFormat)),
      dxgiFormatViewLinear(ConvertGSTextureFormatViewLinear(colorFormat)),
      isRenderTarget((flags & GS_RENDER_TARGET) != 0), isGDICompatible(gdiCompatible),
      isDynamic((flags & GS_DYNAMIC) != 0),
      isShared((flags & (GS_SHARED_TEX | GS_SHARED_KM_TEX)) != 0),
      genMipmaps((flags & GS_BUILD_MIPMAPS) != 0), twoPlane(twoPlane)
{
	InitTexture(data);
	InitResourceView();
	if (isRenderTarget)
		InitRenderTargets();
}

gs_texture_2d::gs_texture_2d(gs_device_t *device, uint32_t handle, bool ntHandle)
    : gs_texture(device, gs_type::gs_texture_2d, GS_TEXTURE_2D, 1, GS_UNKNOWN), isShared(true),
      sharedHandle(handle)
{
	HRESULT hr;
	// NT handles can be opened only through ID3D11Device1. On a device without it, hr keeps the
	// failed query and the throw below reports it.
	if (ntHandle) {
		ComPtr<ID3D11Device1> device1;
		hr = device->device->QueryInterface(IID_ID3D11Device1, (void **)device1.Assign());
		if (SUCCEEDED(hr))
			hr = device1->OpenSharedResource1((HANDLE)(uintptr_t)handle,
							  IID_ID3D11Texture2D,
							  (void **)texture.Assign());
	} else {
		hr = device->device->OpenSharedResource(
		    (HANDLE)(uintptr_t)handle, IID_ID3D11Texture2D, (void **)texture.Assign());
	}
	if (FAILED(hr))
		throw HRError("Failed to open shared 2D texture", hr);
	InitFromNative();
}

gs_texture_2d::gs_texture_2d(gs_device_t *device, ID3D11Texture2D *nativeTexture)
    : gs_texture(device, gs_type::gs_texture_2d, GS_TEXTURE_2D, 1, GS_UNKNOWN)
{
	texture.Set(nativeTexture);
	InitFromNative();
}

gs_texture_2d::gs_texture_2d(gs_device_t *device, ID3D11Texture2D *nativeTexture, uint32_t flags_)
    : gs_texture(device, gs_type::gs_texture_2d, GS_TEXTURE_2D, 1, GS_UNKNOWN), flags(flags_),
      isRenderTarget((flags_ & GS_RENDER_TARGET) != 0), isDynamic((flags_ & GS_DYNAMIC) != 0),
      isShared((flags_ & (GS_SHARED_TEX | GS_SHARED_KM_TEX)) != 0),
      genMipmaps((flags_ & GS_BUILD_MIPMAPS) != 0), twoPlane(true), chroma(true)
{
	texture.Set(nativeTexture);
	texture->GetDesc(&td);
	// The view's format selects the plane: a two-channel format on NV12 or P010 reads the
	// interleaved chroma, at half the luma size each way. A 1920x1080 P010 texture gives 960x540
	// in R16G16.
	const bool p010 = td.Format == DXGI_FORMAT_P010;
	format = p010 ? GS_RG16 : GS_R8G8;
	dxgiFormatResource = p010 ? DXGI_FORMAT_R16G16_UNORM : DXGI_FORMAT_R8G8_UNORM;
	dxgiFormatView = dxgiFormatResource;
	dxgiFormatViewLinear = dxgiFormatResource;
	width = td.Width / 2;
	height = td.Height / 2;
	InitResourceView();
	if (isRenderTarget)
		InitRenderTargets();
}

// Starts without a native texture; gs_swap_chain fills its target later from the chain's buffer.
gs_texture_2d::gs_texture_2d(gs_device_t *device)
    : gs_texture(device, gs_type::gs_texture_2d, GS_TEXTURE_2D, 1, GS_UNKNOWN, false),
      isRenderTarget(true)
{
}

gs_texture_2d::~gs_texture_2d()
{
	/* The partner must not keep pointing at a plane that is gone. */
	if (pairedTexture)
		pairedTexture->pairedTexture = nullptr;
}

void gs_texture_2d::InitTexture(const uint8_t *const *data_in)
{
	const bool cube = type == GS_TEXTURE_CUBE;
	td = D3D11_TEXTURE2D_DESC{};
	td.Width = width;
	td.Height = height;
	// Zero asks D3D11 for the full chain down to 1x1, for example 9 levels for 256x256.
	td.MipLevels = genMipmaps ? 0 : levels;
	td.ArraySize = cube ? 6 : 1;
	// Both planes live in one native resource; the luma format alone tells P010 (GS_R16) from
	// NV12.
	td.Format = twoPlane ? (format == GS_R16 ? DXGI_FORMAT_P010 : DXGI_FORMAT_NV12)
			     : dxgiFormatResource;
	td.SampleDesc.Count = 1;
	td.Usage = isDynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
	td.CPUAccessFlags = isDynamic ? D3D11_CPU_ACCESS_WRITE : 0;
	td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
	// D3D11 accepts the GDI-compatible flag only on textures that can be bound as render targets.
	if (isRenderTarget || isGDICompatible)
		td.BindFlags |= D3D11_BIND_RENDER_TARGET;
	if (cube)
		td.MiscFlags |= D3D11_RESOURCE_MISC_TEXTURECUBE;
	if (isGDICompatible)
		td.MiscFlags |= D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
	// The two sharing modes exclude each other in D3D11, so the keyed mutex wins when both flags
	// are set.
	if (flags & GS_SHARED_KM_TEX)
		td.MiscFlags |= D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX;
	else if (flags & GS_SHARED_TEX)
		td.MiscFlags |= D3D11_RESOURCE_MISC_SHARED;

	// The copies go into the member before native creation, which reads them there and can do so
	// again without the caller's pointers.
	if (data_in)
		make_initial_data(data, data_in, cube ? 6 : 1, levels, width, height, 1,
				  gs_get_format_bpp(format), genMipmaps);
	CreateNativeTexture();
	InitGdiSurface();
	if (isShared)
		share_texture(texture.Get(), (flags & GS_SHARED_KM_TEX) != 0, &sharedHandle,
			      &acquired);
}

void gs_texture_2d::CreateNativeTexture()
{
	create_with_data(device, data, [&](const D3D11_SUBRESOURCE_DATA *srd) {
		HRESULT hr = device->device->CreateTexture2D(&td, srd, texture.Assign());
		if (FAILED(hr))
			throw HRError("Failed to create 2D texture", hr);
		// td.MipLevels may be 0, so the real count is read back for create_with_data, which
		// numbers the subresources with it. In a 256x256 cube with 9 levels, the top level of face
		// 2 is 2 * 9 + 0 = 18.
		D3D11_TEXTURE2D_DESC made;
		texture->GetDesc(&made);
		return std::pair<ID3D11Resource *, uint32_t>(texture.Get(), made.MipLevels);
	});
}

void gs_texture_2d::InitGdiSurface()
{
	if (!isGDICompatible)
		return;
	HRESULT hr = texture->QueryInterface(IID_IDXGISurface1, (void **)gdiSurface.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create GDI surface", hr);
}

void gs_texture_2d::InitFromNative()
{
	texture->GetDesc(&td);
	format = ConvertDXGITextureFormat(td.Format);
	// Only the top level is viewed, however many the native texture has.
	levels = 1;
	width = td.Width;
	height = td.Height;
	dxgiFormatResource = ConvertGSTextureFormatResource(format);
	dxgiFormatView = ConvertGSTextureFormatView(format);
	dxgiFormatViewLinear = ConvertGSTextureFormatViewLinear(format);
	InitResourceView();
}

void gs_texture_2d::InitResourceView()
{
	viewDesc = D3D11_SHADER_RESOURCE_VIEW_DESC{};
	viewDesc.Format = dxgiFormatView;
	viewDesc.ViewDimension = type == GS_TEXTURE_CUBE ? D3D11_SRV_DIMENSION_TEXTURECUBE
							 : D3D11_SRV_DIMENSION_TEXTURE2D;
	viewDesc.MostDetailedMip = 0;
	// 0xFFFFFFFF means all levels from the most detailed one on. It covers the two cases in which
	// InitTexture leaves the count to D3D11.
	viewDesc.MipLevels = genMipmaps || !levels ? 0xFFFFFFFFu : levels;
	create_views(device, texture.Get(), dxgiFormatViewLinear, *this, "Failed to create SRV",
		     "Failed to create linear SRV");
}

void gs_texture_2d::InitRenderTargets()
{
	const bool cube = type == GS_TEXTURE_CUBE;
	const bool same = dxgiFormatView == dxgiFormatViewLinear;
	// A cube is rendered one face at a time, so each face gets a view of a single array slice:
	// face 3 uses FirstArraySlice 3 and ArraySize 1.
	for (UINT face = 0; face < (cube ? 6u : 1u); face++) {
		D3D11_RENDER_TARGET_VIEW_DESC rtv{};
		rtv.Format = dxgiFormatView;
		rtv.ViewDimension =
		    cube ? D3D11_RTV_DIMENSION_TEXTURE2DARRAY : D3D11_RTV_DIMENSION_TEXTURE2D;
		rtv.FirstArraySlice = cube ? face : 0;
		rtv.ArraySize = cube ? 1 : 0;
		HRESULT hr = device->device->CreateRenderTargetView(texture.Get(), &rtv,
								    renderTarget[face].Assign());
		if (FAILED(hr))
			throw HRError(cube ? "Failed to create cube RTV" : "Failed to create RTV",
				      hr);
		if (same) {
			renderTargetLinear[face] = renderTarget[face];
			continue;
		}
		rtv.Format = dxgiFormatViewLinear;
		hr = device->device->CreateRenderTargetView(texture.Get(), &rtv,
							    renderTargetLinear[face].Assign());
		if (FAILED(hr))
			throw HRError(cube ? "Failed to create linear cube RTV"
					   : "Failed to create linear RTV",
				      hr);
	}
}
