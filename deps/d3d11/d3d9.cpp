/* The Direct3D 9Ex side of the stand-in: the Direct3D object over the scripted adapters,
 * devices that journal their resets and clears, and surfaces whose bytes live in memory;
 * WindowFromPoint answers the window a test placed. */
#include "d3d9-internal.h"

#include "util/base.h"

#include <atomic>
#include <cstring>

namespace d3d11s
{
namespace
{

// Atomic because a test may place the window while another thread calls WindowFromPoint; null
// until one is placed and again after d3d9_reset.
std::atomic<HWND> window_at_points{nullptr};

/* Bytes of one pixel of the first plane, and rows of the whole surface per luma row
 * count (as a numerator over 2). */
bool surface_layout(D3DFORMAT format, uint32_t *pixel_bytes, uint32_t *rows_x2)
{
	// The factor over 2 keeps 4:2:0 formats in whole numbers: 1080 luma rows times 3 over 2 gives
	// 1620, the last 540 being chroma. An unknown format leaves both outputs unset, so callers
	// must test the result first.
	switch (format) {
	case D3DFMT_NV12:
	case D3DFMT_YV12:
		*pixel_bytes = 1;
		*rows_x2 = 3;
		return true;
	case D3DFMT_P010:
		*pixel_bytes = 2;
		*rows_x2 = 3;
		return true;
	case D3DFMT_YUY2:
		*pixel_bytes = 2;
		*rows_x2 = 2;
		return true;
	case D3DFMT_P8:
		*pixel_bytes = 1;
		*rows_x2 = 2;
		return true;
	case D3DFMT_R8G8B8:
		*pixel_bytes = 3;
		*rows_x2 = 2;
		return true;
	case D3DFMT_A8R8G8B8:
	case D3DFMT_X8R8G8B8:
	case D3DFMT_A2R10G10B10:
		*pixel_bytes = 4;
		*rows_x2 = 2;
		return true;
	default:
		return false;
	}
}

class Surface final : public IDirect3DSurface9, ComCount
{
      public:
	// The vector starts zeroed and is never resized, so the address LockRect hands out stays valid
	// while the surface lives.
	Surface(const D3DSURFACE_DESC &desc, uint32_t pitch, size_t rows)
	    : desc_(desc), pitch_(pitch), bytes_(pitch * rows)
	{
	}

	D3D11S_UNKNOWN(IDirect3DSurface9)

	HRESULT GetDesc(D3DSURFACE_DESC *desc) override
	{
		if (!desc)
			return D3DERR_INVALIDCALL;
		*desc = desc_;
		return S_OK;
	}
	HRESULT LockRect(D3DLOCKED_RECT *locked, const RECT *rect, DWORD) override
	{
		// Only the whole surface can be locked, and a second lock before UnlockRect is refused.
		if (!locked || rect || locked_)
			return D3DERR_INVALIDCALL;
		if (HRESULT hr = injected("LockRect"))
			return hr;
		// Set after the failure rules have passed, so an injected failure leaves the surface
		// unlocked and a retry can succeed.
		locked_ = true;
		locked->Pitch = (INT)pitch_;
		locked->pBits = bytes_.data();
		return S_OK;
	}
	HRESULT UnlockRect() override
	{
		if (!locked_)
			return D3DERR_INVALIDCALL;
		locked_ = false;
		return S_OK;
	}

      private:
	void *offer(REFIID iid)
	{
		// QueryInterface adds the reference once this returns non-null, so an offer must not add
		// one itself.
		return iid == IID_IDirect3DSurface9 ? static_cast<IDirect3DSurface9 *>(this)
						    : nullptr;
	}

	D3DSURFACE_DESC desc_;
	uint32_t pitch_;
	std::vector<uint8_t> bytes_;
	bool locked_ = false;
};

class Device9 final : public IDirect3DDevice9Ex, ComCount
{
      public:
	D3D11S_UNKNOWN(IDirect3DDevice9Ex)

	HRESULT Clear(DWORD count, const RECT *rects, DWORD flags, D3DCOLOR colour, float z,
		      DWORD stencil) override
	{
		// Refused calls return before the journal, so it lists just the clears that succeeded.
		if (count || rects)
			return D3DERR_INVALIDCALL;
		if (HRESULT hr = injected("Clear"))
			return hr;
		// Flags 1, colour 0xFF000000, depth 1 and stencil 0 are journalled as "0x1 0xFF000000 1
		// 0".
		journal("Clear", format("0x%X 0x%08X %g %u", flags, colour, (double)z, stencil));
		return S_OK;
	}
	HRESULT ResetEx(D3DPRESENT_PARAMETERS *params, D3DDISPLAYMODEEX *mode) override
	{
		// Just the windowed form with an explicit device window is accepted; a display mode
		// belongs to full screen and is refused.
		if (!params || mode || !params->Windowed || !params->hDeviceWindow)
			return D3DERR_INVALIDCALL;
		if (HRESULT hr = injected("ResetEx"))
			return hr;
		journal("ResetEx", format("%p", params->hDeviceWindow));
		return S_OK;
	}

      private:
	void *offer(REFIID iid)
	{
		if (iid == IID_IDirect3DDevice9 || iid == IID_IDirect3DDevice9Ex)
			return static_cast<IDirect3DDevice9Ex *>(this);
		return nullptr;
	}
};

class Direct3D9 final : public IDirect3D9Ex, ComCount
{
      public:
	D3D11S_UNKNOWN(IDirect3D9Ex)

	UINT GetAdapterCount() override { return (UINT)adapters().size(); }

	HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND, DWORD behaviour,
			       D3DPRESENT_PARAMETERS *params, D3DDISPLAYMODEEX *mode,
			       IDirect3DDevice9Ex **device) override
	{
		if (!device)
			return D3DERR_INVALIDCALL;
		*device = nullptr;
		if (type != D3DDEVTYPE_HAL || !params || !params->Windowed || mode)
			return D3DERR_INVALIDCALL;
		// The count is taken afresh on each call: with two scripted adapters, 0 and 1 pass and 2
		// is not available.
		if (adapter >= GetAdapterCount())
			return D3DERR_NOTAVAILABLE;
		// Asked after the argument checks, so an injected failure meets only calls that would
		// otherwise succeed.
		if (HRESULT hr = injected("CreateDeviceEx"))
			return hr;
		// The device object keeps neither adapter nor behaviour flags; this entry is their only
		// record.
		journal("CreateDeviceEx", format("%u 0x%X", adapter, behaviour));
		*device = new Device9;
		return S_OK;
	}

      private:
	void *offer(REFIID iid)
	{
		return iid == IID_IDirect3D9Ex ? static_cast<IDirect3D9Ex *>(this) : nullptr;
	}
};

} // namespace

bool is_device9(IDirect3DDevice9 *device)
{
	// A null pointer gives false too.
	return dynamic_cast<Device9 *>(device) != nullptr;
}

HRESULT new_surfaces(UINT width, UINT height, UINT count, D3DFORMAT format,
		     IDirect3DSurface9 **surfaces)
{
	uint32_t pixel_bytes, rows_x2;
	// The size limits also keep the pitch small: 16384 pixels of 4 bytes make 65536, far inside 32
	// bits.
	if (!width || !height || width > 16384 || height > 16384 ||
	    !surface_layout(format, &pixel_bytes, &rows_x2))
		return E_INVALIDARG;
	/* Rows start on 64 bytes, as video surfaces' rows do. */
	const uint32_t pitch = (width * pixel_bytes + 63) & ~63u;
	// Rounds up for odd heights: 5 rows of NV12 give (15 + 1) / 2 = 8, five luma and three chroma.
	// A P010 surface of 100 by 50 gets a pitch of 256 (200 rounded up) and 75 rows.
	const size_t rows = ((size_t)height * rows_x2 + 1) / 2;
	D3DSURFACE_DESC desc = {format, D3DPOOL_DEFAULT, 0, width, height};
	// Each surface starts with one reference, which passes to the caller; a count of 0 writes
	// nothing and still succeeds.
	for (UINT i = 0; i < count; i++)
		surfaces[i] = new Surface(desc, pitch, rows);
	return S_OK;
}

void d3d9_reset()
{
	window_at_points = nullptr;
}

} // namespace d3d11s

using namespace d3d11s;

HRESULT Direct3DCreate9Ex(UINT sdk_version, IDirect3D9Ex **out)
{
	if (!out)
		return E_POINTER;
	*out = nullptr;
	announce();
	static std::once_flag once;
	// Logged once per process, even when the version or a failure rule then refuses the call.
	std::call_once(once, [] {
		blog(LOG_INFO, "d3d9 stand-in: devices on the scripted adapters, video surfaces "
			       "in memory; nothing is presented");
	});
	if (sdk_version != D3D_SDK_VERSION)
		return D3DERR_INVALIDCALL;
	if (HRESULT hr = injected("Direct3DCreate9Ex"))
		return hr;
	*out = new Direct3D9;
	return S_OK;
}

HWND WindowFromPoint(POINT)
{
	// The point is ignored; every position answers the same window.
	return window_at_points;
}

void d3d9_standin_set_window_at_points(HWND window)
{
	window_at_points = window;
}
