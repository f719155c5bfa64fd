/* Texture exports of the Direct3D 11 backend: queries, CPU mapping of dynamic textures,
 * shared handles with keyed-mutex hand-over, and GDI device contexts. */
#include "d3d11-subsystem.h"

// Answers queries on textures and lends their memory to the CPU, to other devices or to GDI. The
// 2D and cube functions first narrow the handle with as_2d or as_kind and fall back to a neutral
// result when that gives null. Mapping, mutex ownership and device contexts come in pairs of take
// and give back. The acquired flag, which share_texture also sets at creation, keeps the mutex
// pair in step.
enum gs_texture_type device_get_texture_type(const gs_texture_t *texture)
{
	return texture->type;
}

uint32_t gs_texture_get_width(const gs_texture_t *tex)
{
	const gs_texture_2d *t = as_2d(const_cast<gs_texture_t *>(tex));
	return t ? t->width : 0;
}

uint32_t gs_texture_get_height(const gs_texture_t *tex)
{
	const gs_texture_2d *t = as_2d(const_cast<gs_texture_t *>(tex));
	return t ? t->height : 0;
}

enum gs_color_format gs_texture_get_color_format(const gs_texture_t *tex)
{
	const gs_texture_2d *t = as_2d(const_cast<gs_texture_t *>(tex));
	return t ? t->format : GS_UNKNOWN;
}

void *gs_texture_get_obj(gs_texture_t *tex)
{
	gs_texture_2d *t = as_2d(tex);
	return t ? t->texture.Get() : nullptr;
}

uint32_t gs_cubetexture_get_size(const gs_texture_t *cubetex)
{
	const gs_texture_2d *t = as_kind(const_cast<gs_texture_t *>(cubetex), GS_TEXTURE_CUBE);
	return t ? t->width : 0;
}

enum gs_color_format gs_cubetexture_get_color_format(const gs_texture_t *cubetex)
{
	const gs_texture_2d *t = as_kind(const_cast<gs_texture_t *>(cubetex), GS_TEXTURE_CUBE);
	return t ? t->format : GS_UNKNOWN;
}

/* Volume sizes are not reported; one body answers all four queries. */
static uint32_t voltexture_zero(const gs_texture_t *voltex)
{
	(void)voltex;
	return 0;
}

uint32_t gs_voltexture_get_width(const gs_texture_t *voltex)
{
	return voltexture_zero(voltex);
}

uint32_t gs_voltexture_get_height(const gs_texture_t *voltex)
{
	return voltexture_zero(voltex);
}

uint32_t gs_voltexture_get_depth(const gs_texture_t *voltex)
{
	return voltexture_zero(voltex);
}

enum gs_color_format gs_voltexture_get_color_format(const gs_texture_t *voltex)
{
	return (gs_color_format)voltexture_zero(voltex);
}

bool gs_texture_map(gs_texture_t *tex, uint8_t **ptr, uint32_t *linesize)
{
	gs_texture_2d *t = as_2d(tex);
	if (!t)
		return false;
	D3D11_MAPPED_SUBRESOURCE map;
	// WRITE_DISCARD drops the old content, so the caller must write the whole top level again.
	// Rows lie RowPitch bytes apart, which may be more than their pixels take.
	if (FAILED(t->device->context->Map(t->texture.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &map)))
		return false;
	*ptr = static_cast<uint8_t *>(map.pData);
	*linesize = map.RowPitch;
	return true;
}

void gs_texture_unmap(gs_texture_t *tex)
{
	if (gs_texture_2d *t = as_2d(tex))
		t->device->context->Unmap(t->texture.Get(), 0);
}

uint32_t device_texture_get_shared_handle(gs_texture_t *tex)
{
	gs_texture_2d *t = as_2d(tex);
	return t && t->isShared ? t->sharedHandle : 0xFFFFFFFFu;
}

int device_texture_acquire_sync(gs_texture_t *tex, uint64_t key, uint32_t ms)
{
	gs_texture_2d *t = as_2d(tex);
	if (!t)
		return -1;
	// A holder keeps what it has and the key is not looked at. A new keyed-mutex texture ends here
	// until its first release.
	if (t->acquired)
		return 0;
	ComPtr<IDXGIKeyedMutex> km;
	if (FAILED(t->texture->QueryInterface(IID_IDXGIKeyedMutex, (void **)km.Assign())))
		return -1;
	HRESULT hr = km->AcquireSync(key, ms);
	// WAIT_TIMEOUT and WAIT_ABANDONED are positive values that SUCCEEDED would accept, hence the
	// test for S_OK itself. A timeout returns 138, other results -1.
	if (hr == S_OK) {
		t->acquired = true;
		return 0;
	}
	return hr == WAIT_TIMEOUT ? 138 : -1;
}

int device_texture_release_sync(gs_texture_t *tex, uint64_t key)
{
	gs_texture_2d *t = as_2d(tex);
	if (!t)
		return -1;
	if (!t->acquired)
		return 0;
	ComPtr<IDXGIKeyedMutex> km;
	if (FAILED(t->texture->QueryInterface(IID_IDXGIKeyedMutex, (void **)km.Assign())))
		return -1;
	if (FAILED(km->ReleaseSync(key)))
		return -1;
	// Cleared only after a successful release, so a failed one can be repeated. The next holder
	// has to acquire with the key given here.
	t->acquired = false;
	return 0;
}

/* The GDI-compatible texture, or null with the error line for any other 2D texture. */
static gs_texture_2d *gdi_texture(gs_texture_t *tex, const char *name)
{
	gs_texture_2d *t = as_2d(tex);
	if (t && !t->isGDICompatible) {
		blog(LOG_ERROR, "%s (D3D11): Texture is not GDI compatible", name);
		return nullptr;
	}
	return t;
}

void *gs_texture_get_dc(gs_texture_t *tex)
{
	gs_texture_2d *t = gdi_texture(tex, "gs_texture_get_dc");
	HDC dc = nullptr;
	// The true argument lets GDI start without the texture's current pixels, so the caller has to
	// draw the whole area. Direct3D may use the texture again only after gs_texture_release_dc.
	if (t && t->gdiSurface && FAILED(t->gdiSurface->GetDC(true, &dc)))
		dc = nullptr;
	return dc;
}

void gs_texture_release_dc(gs_texture_t *tex)
{
	gs_texture_2d *t = gdi_texture(tex, "gs_texture_release_dc");
	// A null rectangle marks the whole surface as changed.
	if (t && t->gdiSurface)
		t->gdiSurface->ReleaseDC(nullptr);
}
