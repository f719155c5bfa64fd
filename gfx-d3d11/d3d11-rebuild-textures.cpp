/* The rebuild of textures after device loss: shared textures are opened again from their
 * handle or become a 2x2 placeholder, the others are made again from their kept
 * description and initial data; an NV12/P010 pair is made once, through its luma plane;
 * keyed-mutex textures take key 0 again. */
#include "d3d11-subsystem.h"

#include "d3d11-texture-data.h"

void fetch_handle_and_acquire(gs_texture *tex, ID3D11Resource *texture, uint32_t *handle)
{
	ComPtr<IDXGIResource> resource;
	if (SUCCEEDED(texture->QueryInterface(IID_IDXGIResource, (void **)resource.Assign())))
		get_shared_handle(resource.Get(), handle);
	device_texture_acquire_sync(tex, 0, INFINITE);
}

/* Opens the kept handle on the new device; false (with the warning) when it no longer
 * opens. */
template <class Native>
static bool reopen_shared(gs_device_t *device, uint32_t handle, REFIID iid, ComPtr<Native> *out)
{
	HRESULT hr = device->device->OpenSharedResource((HANDLE)(uintptr_t)handle, iid,
							(void **)out->Assign());
	if (SUCCEEDED(hr))
		return true;
	blog(LOG_WARNING, "Failed to rebuild shared texture: 0x%08lX", (unsigned long)(uint32_t)hr);
	return false;
}

/* The view descriptions of a placeholder: B8G8R8A8, one level. */
static void placeholder_views(gs_texture &tex, D3D11_SRV_DIMENSION dimension)
{
	tex.levels = 1;
	tex.viewDesc = D3D11_SHADER_RESOURCE_VIEW_DESC{DXGI_FORMAT_B8G8R8A8_UNORM, dimension, 0, 1};
	tex.viewDescLinear = tex.viewDesc;
	tex.viewDescLinear.Format = DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
}

/* --- 2D and cube textures ----------------------------------------------------------------- */

void gs_texture_2d::ReleaseNative()
{
	texture.Release();
	for (int i = 0; i < 6; i++) {
		renderTarget[i].Release();
		renderTargetLinear[i].Release();
	}
	gdiSurface.Release();
	shaderRes.Release();
	shaderResLinear.Release();
}

void gs_texture_2d::BecomePlaceholder()
{
	td = single_texture_desc(2, 2, DXGI_FORMAT_B8G8R8A8_TYPELESS, D3D11_USAGE_DEFAULT,
				 D3D11_BIND_SHADER_RESOURCE, 0);
	width = height = 2;
	dxgiFormatResource = DXGI_FORMAT_B8G8R8A8_TYPELESS;
	dxgiFormatView = DXGI_FORMAT_B8G8R8A8_UNORM;
	dxgiFormatViewLinear = DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
	placeholder_views(*this, D3D11_SRV_DIMENSION_TEXTURE2D);
	isShared = false;
	/* It binds as a shader resource only: render-target views of it cannot exist, and
	 * data kept for the old size is no picture of this one. */
	isRenderTarget = false;
	isGDICompatible = false;
	data = initial_data{};
}

void gs_texture_2d::ReacquireSync()
{
	acquired = false;
	if (td.MiscFlags & D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX)
		fetch_handle_and_acquire(this, texture.Get(), &sharedHandle);
}

void gs_texture_2d::RebuildChroma(ID3D11Texture2D *lumaTexture)
{
	texture.Set(lumaTexture);
	create_views(device, texture.Get(), viewDescLinear.Format, *this, "Failed to create UV SRV",
		     "Failed to create linear UV SRV");
	if (isRenderTarget)
		InitRenderTargets();
}

void gs_texture_2d::Rebuild()
{
	if (chroma)
		return;

	if (twoPlane) {
		HRESULT hr = device->device->CreateTexture2D(&td, nullptr, texture.Assign());
		if (FAILED(hr))
			throw HRError("Failed to create 2D texture", hr);
		create_views(device, texture.Get(), viewDescLinear.Format, *this,
			     "Failed to create Y SRV", "Failed to create linear Y SRV");
		if (isRenderTarget)
			InitRenderTargets();
		if (pairedTexture)
			pairedTexture->RebuildChroma(texture.Get());
		ReacquireSync();
		return;
	}

	if (isShared && !reopen_shared(device, sharedHandle, IID_ID3D11Texture2D, &texture))
		BecomePlaceholder();
	if (!isShared)
		CreateNativeTexture();
	create_views(device, texture.Get(), viewDescLinear.Format, *this, "Failed to create SRV",
		     "Failed to create linear SRV");
	if (isRenderTarget)
		InitRenderTargets();
	InitGdiSurface();
	ReacquireSync();
}

/* --- volume textures ------------------------------------------------------------------------ */

void gs_texture_3d::ReleaseNative()
{
	texture.Release();
	shaderRes.Release();
	shaderResLinear.Release();
}

void gs_texture_3d::Rebuild()
{
	if (isShared && !reopen_shared(device, sharedHandle, IID_ID3D11Texture3D, &texture)) {
		td = D3D11_TEXTURE3D_DESC{};
		td.Width = td.Height = td.Depth = 2;
		td.MipLevels = 1;
		td.Format = DXGI_FORMAT_B8G8R8A8_TYPELESS;
		td.Usage = D3D11_USAGE_DEFAULT;
		td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
		width = height = depth = 2;
		dxgiFormatResource = DXGI_FORMAT_B8G8R8A8_TYPELESS;
		dxgiFormatView = DXGI_FORMAT_B8G8R8A8_UNORM;
		dxgiFormatViewLinear = DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
		placeholder_views(*this, D3D11_SRV_DIMENSION_TEXTURE3D);
		isShared = false;
		data = initial_data{};
	}
	if (!isShared)
		CreateNativeTexture();
	CreateViews();
	acquired = false;
	if (td.MiscFlags & D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX)
		fetch_handle_and_acquire(this, texture.Get(), &sharedHandle);
}
