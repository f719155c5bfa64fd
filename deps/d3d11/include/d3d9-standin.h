/* Stand-in for Direct3D 9Ex and the DXVA2 device manager on Linux: the calls the QuickSync
 * encoder makes to get video surfaces it can lock and fill.  Part of the Direct3D 11
 * stand-in's library, so devices are made on the same scripted adapters (no adapter, no
 * device), failures are injected with d3d11_standin_fail under the call's name, objects
 * are counted by d3d11_standin_live_objects and the calls below are written to its
 * journal.  It is not Direct3D 9: surfaces are bytes in memory, nothing is presented.
 *
 * Objects are reference counted; every out pointer carries one reference that the caller
 * drops with Release.  Interface ids are the stand-in's own numbers. */
#pragma once

#include "d3d11-standin.h"

#define D3D9S_FOURCC(a, b, c, d)                                                                   \
	((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | \
	 ((uint32_t)(uint8_t)(d) << 24))

/* Surface formats: the packed ones by number, the video ones by four-character code. */
enum D3DFORMAT : uint32_t {
	D3DFMT_UNKNOWN = 0,
	D3DFMT_R8G8B8 = 20,
	D3DFMT_A8R8G8B8 = 21,
	D3DFMT_X8R8G8B8 = 22,
	D3DFMT_A2R10G10B10 = 35,
	D3DFMT_P8 = 41,
	D3DFMT_YUY2 = D3D9S_FOURCC('Y', 'U', 'Y', '2'),
	D3DFMT_NV12 = D3D9S_FOURCC('N', 'V', '1', '2'),
	D3DFMT_YV12 = D3D9S_FOURCC('Y', 'V', '1', '2'),
	D3DFMT_P010 = D3D9S_FOURCC('P', '0', '1', '0'),
};
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0 };
enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1 };
enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1 };
typedef uint32_t D3DCOLOR;

#define D3D_SDK_VERSION 32u
#define D3DPRESENT_INTERVAL_ONE 0x1u
#define D3DPRESENTFLAG_LOCKABLE_BACKBUFFER 0x1u
#define D3DPRESENTFLAG_VIDEO 0x10u
#define D3DCREATE_FPU_PRESERVE 0x2u
#define D3DCREATE_MULTITHREADED 0x4u
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x20u
#define D3DCLEAR_TARGET 0x1u
#define D3DLOCK_NOSYSLOCK 0x800u

/* What a video service's CreateSurface makes. */
#define DXVA2_VideoDecoderRenderTarget 0u
#define DXVA2_VideoProcessorRenderTarget 1u

#define D3DERR_NOTAVAILABLE ((HRESULT)0x8876086A)
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086C)
#define DXVA2_E_NOT_INITIALIZED ((HRESULT)0x80041000)
#define DXVA2_E_NEW_VIDEO_DEVICE ((HRESULT)0x80041001)
#define E_HANDLE ((HRESULT)0x80070006)

struct POINT {
	LONG x, y;
};

/* The presentation parameters of a device (the fields the encoder fills). */
struct D3DPRESENT_PARAMETERS {
	UINT BackBufferWidth, BackBufferHeight;
	D3DFORMAT BackBufferFormat;
	UINT BackBufferCount;
	D3DSWAPEFFECT SwapEffect;
	HWND hDeviceWindow;
	BOOL Windowed;
	DWORD Flags;
	UINT PresentationInterval;
};
/* A full-screen display mode; windowed devices pass none. */
struct D3DDISPLAYMODEEX {
	UINT Width, Height, RefreshRate;
	D3DFORMAT Format;
};
struct D3DSURFACE_DESC {
	D3DFORMAT Format;
	D3DPOOL Pool;
	DWORD Usage;
	UINT Width, Height;
};
struct D3DLOCKED_RECT {
	INT Pitch;
	void *pBits;
};

enum d3d9_iid : IID {
	IID_IDirect3D9Ex = 0x240,
	IID_IDirect3DDevice9,
	IID_IDirect3DDevice9Ex,
	IID_IDirect3DSurface9,
	IID_IDirect3DDeviceManager9,
	IID_IDirectXVideoDecoderService,
	IID_IDirectXVideoProcessorService,
};

/* A surface in memory: rows of the format's bytes at a pitch of at least the width,
 * chroma planes after the luma rows (NV12, P010: one plane at the same pitch; YV12: V,
 * then U, each at half the pitch). */
struct IDirect3DSurface9 : IUnknown {
	virtual HRESULT GetDesc(D3DSURFACE_DESC *desc) = 0;
	/* The whole surface (rect must be null); D3DERR_INVALIDCALL while already locked. */
	virtual HRESULT LockRect(D3DLOCKED_RECT *locked, const RECT *rect, DWORD flags) = 0;
	/* D3DERR_INVALIDCALL when not locked. */
	virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DDevice9 : IUnknown {
	/* Journalled; rects must be null with count 0. */
	virtual HRESULT Clear(DWORD count, const RECT *rects, DWORD flags, D3DCOLOR colour, float z,
			      DWORD stencil) = 0;
};
struct IDirect3DDevice9Ex : IDirect3DDevice9 {
	/* Journalled; windowed parameters with a window and no display mode. */
	virtual HRESULT ResetEx(D3DPRESENT_PARAMETERS *params, D3DDISPLAYMODEEX *mode) = 0;
};

struct IDirect3D9Ex : IUnknown {
	/* The scripted adapters. */
	virtual UINT GetAdapterCount() = 0;
	/* A HAL device on a scripted adapter, windowed and without a display mode;
	 * D3DERR_INVALIDCALL otherwise, D3DERR_NOTAVAILABLE past the last adapter.
	 * Journalled with the adapter and the behaviour flags. */
	virtual HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour,
				       D3DPRESENT_PARAMETERS *params, D3DDISPLAYMODEEX *mode,
				       IDirect3DDevice9Ex **device) = 0;
};

/* The video services of a device (both kinds make surfaces alike). */
struct IDirectXVideoAccelerationService : IUnknown {
	/* back_buffers + 1 surfaces into surfaces[]; a shared_handle place makes one
	 * shareable surface (back_buffers must then be 0) and receives its handle. Pool
	 * default, usage 0, type DXVA2_VideoDecoderRenderTarget or
	 * DXVA2_VideoProcessorRenderTarget; E_INVALIDARG otherwise.  Journalled
	 * ("CreateSurface": size, format, back buffers, type, shared or not). */
	virtual HRESULT CreateSurface(UINT width, UINT height, UINT back_buffers, D3DFORMAT format,
				      D3DPOOL pool, DWORD usage, DWORD type,
				      IDirect3DSurface9 **surfaces, HANDLE *shared_handle) = 0;
};
struct IDirectXVideoDecoderService : IDirectXVideoAccelerationService {
};
struct IDirectXVideoProcessorService : IDirectXVideoAccelerationService {
};

/* Hands one device to its users through device handles.  A handle opened before the
 * device was reset to another answers DXVA2_E_NEW_VIDEO_DEVICE; E_HANDLE for one not
 * open.  Opening and closing handles is journalled. */
struct IDirect3DDeviceManager9 : IUnknown {
	/* E_INVALIDARG for another token or a device not made here. */
	virtual HRESULT ResetDevice(IDirect3DDevice9 *device, UINT token) = 0;
	/* DXVA2_E_NOT_INITIALIZED before a device was set. */
	virtual HRESULT OpenDeviceHandle(HANDLE *handle) = 0;
	virtual HRESULT CloseDeviceHandle(HANDLE handle) = 0;
	/* The device (one reference); no other user waits here, so block is not used. */
	virtual HRESULT LockDevice(HANDLE handle, IDirect3DDevice9 **device, BOOL block) = 0;
	virtual HRESULT UnlockDevice(HANDLE handle, BOOL save_state) = 0;
	/* IID_IDirectXVideoDecoderService or IID_IDirectXVideoProcessorService. */
	virtual HRESULT GetVideoService(HANDLE handle, REFIID iid, void **service) = 0;
};

ZUB_EXTERN_C_BEGIN

/* sdk_version must be D3D_SDK_VERSION. */
EXPORT HRESULT Direct3DCreate9Ex(UINT sdk_version, IDirect3D9Ex **out);
/* A manager without a device and the token its ResetDevice wants. */
EXPORT HRESULT DXVA2CreateDirect3DDeviceManager9(UINT *token, IDirect3DDeviceManager9 **out);
/* The window at a screen point: the one a test set, else none. */
EXPORT HWND WindowFromPoint(POINT point);

/* Test API: the window WindowFromPoint finds at every point (null: none, the default;
 * d3d11_standin_reset forgets it). */
EXPORT void d3d9_standin_set_window_at_points(HWND window);

ZUB_EXTERN_C_END
