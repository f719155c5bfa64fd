/* Stand-in for Direct3D 11 and DXGI on Linux: the interfaces, result codes and numbers
 * that the graphics backend calls, answered from scripted adapters with every resource
 * kept in memory.  It is not Direct3D: nothing reaches a GPU, and draws are recorded, not
 * rasterised.  With no script there is no adapter, so a device cannot be made.
 *
 * Objects are reference counted: every out pointer carries one reference that the caller
 * drops with Release.  One instance per process (a shared library), so that devices,
 * shared handles and keyed mutexes meet in one registry.  The test API at the end scripts
 * adapters and injects failures; TAVI_D3D11_SCRIPT (a JSON text or the path of a JSON
 * file) and TAVI_D3D11_FAIL ("Call=HRESULT[@n],...") do the same from the environment when
 * the first factory is made.  Device calls are for one thread at a time; keyed mutexes,
 * shared handles and the test API may be used from any thread. */
#pragma once

#include "com-basics.h"
#include "util/c99defs.h"

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

typedef int BOOL;
typedef int32_t INT;
typedef void *HANDLE; /* shared handles: a 32-bit id in a pointer */
typedef void *HDC;    /* an opaque token; nothing can draw on it here */
typedef float FLOAT;

struct LARGE_INTEGER {
	int64_t QuadPart;
};
struct LUID {
	uint32_t LowPart;
	int32_t HighPart;
};
struct RECT {
	LONG left, top, right, bottom;
};

#define WAIT_TIMEOUT ((HRESULT)0x102)
#define WAIT_ABANDONED ((HRESULT)0x80)
#define INFINITE 0xFFFFFFFFu

#define DXGI_ERROR_NOT_FOUND ((HRESULT)0x887A0002)
#define DXGI_ERROR_UNSUPPORTED ((HRESULT)0x887A0004)
#define DXGI_ERROR_DEVICE_REMOVED ((HRESULT)0x887A0005)
#define DXGI_ERROR_INVALID_CALL ((HRESULT)0x887A0001)
#define DXGI_ERROR_DEVICE_RESET ((HRESULT)0x887A0007)
#define DXGI_ERROR_WAS_STILL_DRAWING ((HRESULT)0x887A000A)
#define DXGI_ERROR_ACCESS_LOST ((HRESULT)0x887A0026)
#define DXGI_ERROR_WAIT_TIMEOUT ((HRESULT)0x887A0027)

/* Windows and monitors are opaque keys of the stand-in's tables (an X11 window id works). */
typedef void *HWND;
typedef void *HMONITOR;
#define MONITOR_DEFAULTTONEAREST 2u
#define WAIT_OBJECT_0 0u
#define WAIT_FAILED 0xFFFFFFFFu

/* Formats: the numbers of the ones the backend names; the rest are the stand-in's own. */
enum DXGI_FORMAT : uint32_t {
	DXGI_FORMAT_UNKNOWN = 0,
	DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
	DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
	DXGI_FORMAT_R16G16B16A16_UNORM = 11,
	DXGI_FORMAT_R32G32_FLOAT = 16,
	DXGI_FORMAT_R10G10B10A2_UNORM = 24,
	DXGI_FORMAT_R8G8B8A8_TYPELESS = 27,
	DXGI_FORMAT_R8G8B8A8_UNORM = 28,
	DXGI_FORMAT_R16G16_FLOAT = 34,
	DXGI_FORMAT_R16G16_UNORM = 35,
	DXGI_FORMAT_R32_FLOAT = 41,
	DXGI_FORMAT_R32_UINT = 42,
	DXGI_FORMAT_R8G8_UNORM = 49,
	DXGI_FORMAT_R16_FLOAT = 54,
	DXGI_FORMAT_R16_UNORM = 56,
	DXGI_FORMAT_R16_UINT = 57,
	DXGI_FORMAT_R8_UNORM = 61,
	DXGI_FORMAT_A8_UNORM = 65,
	DXGI_FORMAT_BC1_UNORM = 71,
	DXGI_FORMAT_BC2_UNORM = 74,
	DXGI_FORMAT_BC3_UNORM = 77,
	DXGI_FORMAT_B8G8R8A8_UNORM = 87,
	DXGI_FORMAT_B8G8R8X8_UNORM = 88,
	DXGI_FORMAT_B8G8R8A8_TYPELESS = 90,
	DXGI_FORMAT_B8G8R8X8_TYPELESS = 92,
	DXGI_FORMAT_NV12 = 103,
	DXGI_FORMAT_P010 = 104,
	DXGI_FORMAT_YUY2 = 107,
	DXGI_FORMAT_P8 = 113,
	DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 0x1001,
	DXGI_FORMAT_B8G8R8A8_UNORM_SRGB = 0x1002,
	DXGI_FORMAT_B8G8R8X8_UNORM_SRGB = 0x1003,
	DXGI_FORMAT_D16_UNORM = 0x1010,
	DXGI_FORMAT_D24_UNORM_S8_UINT = 0x1011,
	DXGI_FORMAT_D32_FLOAT = 0x1012,
	DXGI_FORMAT_D32_FLOAT_S8X24_UINT = 0x1013,
};

enum D3D_FEATURE_LEVEL : uint32_t {
	D3D_FEATURE_LEVEL_10_0 = 0xa000,
	D3D_FEATURE_LEVEL_10_1 = 0xa100,
	D3D_FEATURE_LEVEL_11_0 = 0xb000,
	D3D_FEATURE_LEVEL_11_1 = 0xb100,
};
enum D3D_DRIVER_TYPE : uint32_t { D3D_DRIVER_TYPE_UNKNOWN = 0 };
#define D3D11_CREATE_DEVICE_BGRA_SUPPORT 0x20u
#define D3D11_SDK_VERSION 7u

enum D3D11_USAGE : uint32_t {
	D3D11_USAGE_DEFAULT = 0,
	D3D11_USAGE_IMMUTABLE = 1,
	D3D11_USAGE_DYNAMIC = 2,
	D3D11_USAGE_STAGING = 3,
};
#define D3D11_BIND_VERTEX_BUFFER 0x1u
#define D3D11_BIND_INDEX_BUFFER 0x2u
#define D3D11_BIND_CONSTANT_BUFFER 0x4u
#define D3D11_BIND_SHADER_RESOURCE 0x8u
#define D3D11_BIND_RENDER_TARGET 0x20u
#define D3D11_BIND_DEPTH_STENCIL 0x40u
#define D3D11_BIND_DECODER 0x200u
#define D3D11_CPU_ACCESS_WRITE 0x10000u
#define D3D11_CPU_ACCESS_READ 0x20000u
#define D3D11_RESOURCE_MISC_SHARED 0x2u
#define D3D11_RESOURCE_MISC_TEXTURECUBE 0x4u
#define D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX 0x100u
#define D3D11_RESOURCE_MISC_GDI_COMPATIBLE 0x200u
#define DXGI_RESOURCE_PRIORITY_MAXIMUM 0xC8000000u

#define D3D11_FORMAT_SUPPORT_TEXTURE2D 0x20u
#define D3D11_FORMAT_SUPPORT_RENDER_TARGET 0x4000u

/* One vertex input of a vertex shader's input layout. */
enum D3D11_INPUT_CLASSIFICATION : uint32_t { D3D11_INPUT_PER_VERTEX_DATA = 0 };
struct D3D11_INPUT_ELEMENT_DESC {
	const char *SemanticName;
	UINT SemanticIndex;
	DXGI_FORMAT Format;
	UINT InputSlot;
	UINT AlignedByteOffset;
	D3D11_INPUT_CLASSIFICATION InputSlotClass;
	UINT InstanceDataStepRate;
};
enum D3D11_MAP : uint32_t {
	D3D11_MAP_READ = 1,
	D3D11_MAP_WRITE = 2,
	D3D11_MAP_READ_WRITE = 3,
	D3D11_MAP_WRITE_DISCARD = 4
};
#define D3D11_MAP_FLAG_DO_NOT_WAIT 0x100000u
enum D3D11_FEATURE : uint32_t { D3D11_FEATURE_D3D11_OPTIONS = 7 };
enum D3D11_RESOURCE_DIMENSION : uint32_t {
	D3D11_RESOURCE_DIMENSION_BUFFER = 1,
	D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
	D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};
enum D3D11_SRV_DIMENSION : uint32_t {
	D3D11_SRV_DIMENSION_TEXTURE2D = 4,
	D3D11_SRV_DIMENSION_TEXTURE3D = 8,
	D3D11_SRV_DIMENSION_TEXTURECUBE = 9,
};
enum D3D11_RTV_DIMENSION : uint32_t {
	D3D11_RTV_DIMENSION_TEXTURE2D = 4,
	D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
};
enum D3D11_DSV_DIMENSION : uint32_t { D3D11_DSV_DIMENSION_TEXTURE2D = 3 };
enum D3D11_FILTER : uint32_t {
	D3D11_FILTER_MIN_MAG_MIP_POINT = 0x00,
	D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR = 0x01,
	D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x04,
	D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR = 0x05,
	D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT = 0x10,
	D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x11,
	D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
	D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
	D3D11_FILTER_ANISOTROPIC = 0x55,
};
enum D3D11_TEXTURE_ADDRESS_MODE : uint32_t {
	D3D11_TEXTURE_ADDRESS_WRAP = 1,
	D3D11_TEXTURE_ADDRESS_MIRROR = 2,
	D3D11_TEXTURE_ADDRESS_CLAMP = 3,
	D3D11_TEXTURE_ADDRESS_BORDER = 4,
	D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5,
};
#define D3D11_FLOAT32_MAX 3.402823466e+38f
enum D3D11_QUERY : uint32_t { D3D11_QUERY_TIMESTAMP = 2, D3D11_QUERY_TIMESTAMP_DISJOINT = 3 };

/* Pipeline state: the numbers of the real interface, so that journals read alike. */
enum D3D11_BLEND : uint32_t {
	D3D11_BLEND_ZERO = 1,
	D3D11_BLEND_ONE = 2,
	D3D11_BLEND_SRC_COLOR = 3,
	D3D11_BLEND_INV_SRC_COLOR = 4,
	D3D11_BLEND_SRC_ALPHA = 5,
	D3D11_BLEND_INV_SRC_ALPHA = 6,
	D3D11_BLEND_DEST_ALPHA = 7,
	D3D11_BLEND_INV_DEST_ALPHA = 8,
	D3D11_BLEND_DEST_COLOR = 9,
	D3D11_BLEND_INV_DEST_COLOR = 10,
	D3D11_BLEND_SRC_ALPHA_SAT = 11,
};
enum D3D11_BLEND_OP : uint32_t {
	D3D11_BLEND_OP_ADD = 1,
	D3D11_BLEND_OP_SUBTRACT = 2,
	D3D11_BLEND_OP_REV_SUBTRACT = 3,
	D3D11_BLEND_OP_MIN = 4,
	D3D11_BLEND_OP_MAX = 5,
};
enum D3D11_COMPARISON_FUNC : uint32_t {
	D3D11_COMPARISON_NEVER = 1,
	D3D11_COMPARISON_LESS = 2,
	D3D11_COMPARISON_EQUAL = 3,
	D3D11_COMPARISON_LESS_EQUAL = 4,
	D3D11_COMPARISON_GREATER = 5,
	D3D11_COMPARISON_NOT_EQUAL = 6,
	D3D11_COMPARISON_GREATER_EQUAL = 7,
	D3D11_COMPARISON_ALWAYS = 8,
};
enum D3D11_STENCIL_OP : uint32_t {
	D3D11_STENCIL_OP_KEEP = 1,
	D3D11_STENCIL_OP_ZERO = 2,
	D3D11_STENCIL_OP_REPLACE = 3,
	D3D11_STENCIL_OP_INCR_SAT = 4,
	D3D11_STENCIL_OP_DECR_SAT = 5,
	D3D11_STENCIL_OP_INVERT = 6,
	D3D11_STENCIL_OP_INCR = 7,
	D3D11_STENCIL_OP_DECR = 8,
};
enum D3D11_CULL_MODE : uint32_t { D3D11_CULL_NONE = 1, D3D11_CULL_FRONT = 2, D3D11_CULL_BACK = 3 };
enum D3D11_FILL_MODE : uint32_t { D3D11_FILL_WIREFRAME = 2, D3D11_FILL_SOLID = 3 };
enum D3D11_DEPTH_WRITE_MASK : uint32_t {
	D3D11_DEPTH_WRITE_MASK_ZERO = 0,
	D3D11_DEPTH_WRITE_MASK_ALL = 1,
};
enum D3D11_PRIMITIVE_TOPOLOGY : uint32_t {
	D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
	D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
	D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
	D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
	D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
	D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
};
#define D3D11_CLEAR_DEPTH 0x1u
#define D3D11_CLEAR_STENCIL 0x2u
#define D3D11_COLOR_WRITE_ENABLE_ALL 0xFu

struct D3D11_RENDER_TARGET_BLEND_DESC {
	BOOL BlendEnable;
	D3D11_BLEND SrcBlend, DestBlend;
	D3D11_BLEND_OP BlendOp;
	D3D11_BLEND SrcBlendAlpha, DestBlendAlpha;
	D3D11_BLEND_OP BlendOpAlpha;
	uint8_t RenderTargetWriteMask;
};
struct D3D11_BLEND_DESC {
	BOOL AlphaToCoverageEnable;
	BOOL IndependentBlendEnable;
	D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};
struct D3D11_RASTERIZER_DESC {
	D3D11_FILL_MODE FillMode;
	D3D11_CULL_MODE CullMode;
	BOOL FrontCounterClockwise;
	INT DepthBias;
	FLOAT DepthBiasClamp, SlopeScaledDepthBias;
	BOOL DepthClipEnable, ScissorEnable, MultisampleEnable, AntialiasedLineEnable;
};
struct D3D11_DEPTH_STENCILOP_DESC {
	D3D11_STENCIL_OP StencilFailOp, StencilDepthFailOp, StencilPassOp;
	D3D11_COMPARISON_FUNC StencilFunc;
};
struct D3D11_DEPTH_STENCIL_DESC {
	BOOL DepthEnable;
	D3D11_DEPTH_WRITE_MASK DepthWriteMask;
	D3D11_COMPARISON_FUNC DepthFunc;
	BOOL StencilEnable;
	uint8_t StencilReadMask, StencilWriteMask;
	D3D11_DEPTH_STENCILOP_DESC FrontFace, BackFace;
};
struct D3D11_VIEWPORT {
	FLOAT TopLeftX, TopLeftY, Width, Height, MinDepth, MaxDepth;
};
typedef RECT D3D11_RECT;

/* Interface ids of this stand-in. */
enum d3d11_iid : IID {
	IID_IDXGIFactory1 = 0x200,
	IID_IDXGIAdapter,
	IID_IDXGIAdapter1,
	IID_IDXGIDevice,
	IID_IDXGIDevice1,
	IID_IDXGIResource,
	IID_IDXGIKeyedMutex,
	IID_IDXGISurface1,
	IID_ID3D11Device,
	IID_ID3D11Device1,
	IID_ID3D11Resource,
	IID_ID3D11Texture2D,
	IID_ID3D11Texture3D,
	IID_ID3D11Buffer,
	IID_IDXGIFactory5,
	IID_IDXGIOutput,
	IID_IDXGIOutput6,
	IID_IDXGISwapChain,
	IID_IDXGISwapChain2,
	IID_IDXGISwapChain3,
	IID_ID3D10Multithread,
	IID_IDXGIOutput1,
	IID_IDXGIOutput5,
};

/* Swap chains and outputs. */
enum DXGI_SWAP_EFFECT : uint32_t {
	DXGI_SWAP_EFFECT_DISCARD = 0,
	DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
};
#define DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT 0x40u
#define DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING 0x800u
#define DXGI_PRESENT_ALLOW_TEARING 0x200u
#define DXGI_USAGE_RENDER_TARGET_OUTPUT 0x20u
#define DXGI_MWA_NO_ALT_ENTER 0x2u
enum DXGI_FEATURE : uint32_t { DXGI_FEATURE_PRESENT_ALLOW_TEARING = 0 };
enum DXGI_COLOR_SPACE_TYPE : uint32_t {
	DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 = 0,
	DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709 = 1,
	DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 = 12,
};
struct DXGI_RATIONAL {
	UINT Numerator, Denominator;
};
struct DXGI_MODE_DESC {
	UINT Width, Height;
	DXGI_RATIONAL RefreshRate;
	DXGI_FORMAT Format;
	UINT ScanlineOrdering, Scaling;
};

struct DXGI_ADAPTER_DESC {
	wchar_t Description[128];
	UINT VendorId;
	UINT DeviceId;
	UINT SubSysId;
	UINT Revision;
	size_t DedicatedVideoMemory;
	size_t DedicatedSystemMemory;
	size_t SharedSystemMemory;
	LUID AdapterLuid;
};
struct DXGI_ADAPTER_DESC1 : DXGI_ADAPTER_DESC {
	UINT Flags;
};

struct DXGI_SAMPLE_DESC {
	UINT Count;
	UINT Quality;
};
struct DXGI_SWAP_CHAIN_DESC {
	DXGI_MODE_DESC BufferDesc;
	DXGI_SAMPLE_DESC SampleDesc;
	UINT BufferUsage;
	UINT BufferCount;
	HWND OutputWindow;
	BOOL Windowed;
	DXGI_SWAP_EFFECT SwapEffect;
	UINT Flags;
};
/* What an output tells of itself (IDXGIOutput6 adds the colour and luminance fields). */
struct DXGI_OUTPUT_DESC {
	wchar_t DeviceName[32];
	RECT DesktopCoordinates;
	BOOL AttachedToDesktop;
	UINT Rotation;
	HMONITOR Monitor;
};
struct DXGI_OUTPUT_DESC1 : DXGI_OUTPUT_DESC {
	UINT BitsPerColor;
	DXGI_COLOR_SPACE_TYPE ColorSpace;
	FLOAT MinLuminance, MaxLuminance, MaxFullFrameLuminance;
};
struct D3D11_TEXTURE2D_DESC {
	UINT Width, Height, MipLevels, ArraySize;
	DXGI_FORMAT Format;
	DXGI_SAMPLE_DESC SampleDesc;
	D3D11_USAGE Usage;
	UINT BindFlags, CPUAccessFlags, MiscFlags;
};
struct D3D11_TEXTURE3D_DESC {
	UINT Width, Height, Depth, MipLevels;
	DXGI_FORMAT Format;
	D3D11_USAGE Usage;
	UINT BindFlags, CPUAccessFlags, MiscFlags;
};
struct D3D11_BUFFER_DESC {
	UINT ByteWidth;
	D3D11_USAGE Usage;
	UINT BindFlags, CPUAccessFlags, MiscFlags, StructureByteStride;
};
struct D3D11_SUBRESOURCE_DATA {
	const void *pSysMem;
	UINT SysMemPitch;
	UINT SysMemSlicePitch;
};
struct D3D11_MAPPED_SUBRESOURCE {
	void *pData;
	UINT RowPitch;
	UINT DepthPitch;
};
struct D3D11_BOX {
	UINT left, top, front, right, bottom, back;
};

/* One view description serves the three kinds (the stand-in's own, simpler shape): the
 * fields a dimension does not use stay 0. */
struct D3D11_SHADER_RESOURCE_VIEW_DESC {
	DXGI_FORMAT Format;
	D3D11_SRV_DIMENSION ViewDimension;
	UINT MostDetailedMip;
	UINT MipLevels;
};
struct D3D11_RENDER_TARGET_VIEW_DESC {
	DXGI_FORMAT Format;
	D3D11_RTV_DIMENSION ViewDimension;
	UINT MipSlice;
	UINT FirstArraySlice;
	UINT ArraySize;
};
struct D3D11_DEPTH_STENCIL_VIEW_DESC {
	DXGI_FORMAT Format;
	D3D11_DSV_DIMENSION ViewDimension;
	UINT Flags;
	UINT MipSlice;
};
struct D3D11_SAMPLER_DESC {
	D3D11_FILTER Filter;
	D3D11_TEXTURE_ADDRESS_MODE AddressU, AddressV, AddressW;
	FLOAT MipLODBias;
	UINT MaxAnisotropy;
	UINT ComparisonFunc;
	FLOAT BorderColor[4];
	FLOAT MinLOD, MaxLOD;
};
struct D3D11_QUERY_DESC {
	D3D11_QUERY Query;
	UINT MiscFlags;
};
struct D3D11_QUERY_DATA_TIMESTAMP_DISJOINT {
	UINT64 Frequency;
	BOOL Disjoint;
};
struct D3D11_FEATURE_DATA_D3D11_OPTIONS {
	BOOL ExtendedResourceSharing;
};

struct ID3D11Device;
struct IDXGIResource;

struct DXGI_OUTDUPL_FRAME_INFO {
	LARGE_INTEGER LastPresentTime;
	UINT AccumulatedFrames;
};
/* The desktop of one output, frame by frame (scripted with d3d11_standin_set_desktop).
 * Each acquired frame is a texture (handed out as IDXGIResource) in the desktop's size and
 * format at that moment. */
struct IDXGIOutputDuplication : IUnknown {
	/* S_OK with the frame; DXGI_ERROR_INVALID_CALL while a frame is held; injected
	 * results ("AcquireNextFrame") are answered as they come, and once
	 * DXGI_ERROR_ACCESS_LOST was answered every later call answers it too. */
	virtual HRESULT AcquireNextFrame(UINT timeout_ms, DXGI_OUTDUPL_FRAME_INFO *info,
					 IDXGIResource **resource) = 0;
	virtual HRESULT ReleaseFrame() = 0;
};

struct IDXGIOutput : IUnknown {
	virtual HRESULT GetDesc(DXGI_OUTPUT_DESC *desc) = 0;
};
struct IDXGIOutput1 : IDXGIOutput {
	/* device: an ID3D11Device of the stand-in. */
	virtual HRESULT DuplicateOutput(IUnknown *device, IDXGIOutputDuplication **out) = 0;
};
struct IDXGIOutput5 : IDXGIOutput1 {
	/* DXGI_ERROR_UNSUPPORTED when the desktop's format is not in the list. */
	virtual HRESULT DuplicateOutput1(IUnknown *device, UINT flags, UINT count,
					 const DXGI_FORMAT *formats,
					 IDXGIOutputDuplication **out) = 0;
};
struct IDXGIOutput6 : IDXGIOutput5 {
	virtual HRESULT GetDesc1(DXGI_OUTPUT_DESC1 *desc) = 0;
};

struct IDXGIAdapter : IUnknown {
	virtual HRESULT GetDesc(DXGI_ADAPTER_DESC *desc) = 0;
	/* DXGI_ERROR_NOT_FOUND past the adapter's last scripted output. */
	virtual HRESULT EnumOutputs(UINT index, IDXGIOutput **out) = 0;
	/* IID_IDXGIDevice: the user-mode driver version. */
	virtual HRESULT CheckInterfaceSupport(REFIID iid, LARGE_INTEGER *version) = 0;
};
struct IDXGIAdapter1 : IDXGIAdapter {
	virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1 *desc) = 0;
};
struct IDXGISwapChain;
struct IDXGIFactory1 : IUnknown {
	/* DXGI_ERROR_NOT_FOUND past the last adapter. */
	virtual HRESULT EnumAdapters(UINT index, IDXGIAdapter **out) = 0;
	virtual HRESULT EnumAdapters1(UINT index, IDXGIAdapter1 **out) = 0;
	/* device: the ID3D11Device whose textures the back buffers become. */
	virtual HRESULT CreateSwapChain(IUnknown *device, DXGI_SWAP_CHAIN_DESC *desc,
					IDXGISwapChain **out) = 0;
	virtual HRESULT MakeWindowAssociation(HWND window, UINT flags) = 0;
	/* False once the system's adapters or outputs changed after the factory was made. */
	virtual BOOL IsCurrent() = 0;
};
struct IDXGIFactory5 : IDXGIFactory1 {
	virtual HRESULT CheckFeatureSupport(DXGI_FEATURE feature, void *data, UINT size) = 0;
};
/* Back buffers live in memory; a present is journalled ("Present" with the sync interval
 * and the flags) and changes no pixel. */
struct IDXGISwapChain : IUnknown {
	virtual HRESULT Present(UINT sync_interval, UINT flags) = 0;
	virtual HRESULT GetBuffer(UINT index, REFIID iid, void **out) = 0;
	virtual HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format,
				      UINT flags) = 0;
	virtual HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC *desc) = 0;
};
struct IDXGISwapChain2 : IDXGISwapChain {
	virtual HRESULT SetMaximumFrameLatency(UINT frames) = 0;
	/* Signalled after each present, unless a test holds it; the caller closes it. */
	virtual HANDLE GetFrameLatencyWaitableObject() = 0;
};
struct IDXGISwapChain3 : IDXGISwapChain2 {
	virtual HRESULT SetColorSpace1(DXGI_COLOR_SPACE_TYPE space) = 0;
};
struct IDXGIDevice1 : IUnknown {
	virtual HRESULT SetMaximumFrameLatency(UINT frames) = 0;
};
struct IDXGIResource : IUnknown {
	/* E_INVALIDARG for a resource made without sharing. */
	virtual HRESULT GetSharedHandle(HANDLE *handle) = 0;
};
struct IDXGIKeyedMutex : IUnknown {
	/* S_OK, WAIT_TIMEOUT, or DXGI_ERROR_INVALID_CALL when this opener holds it already. */
	virtual HRESULT AcquireSync(UINT64 key, DWORD milliseconds) = 0;
	/* DXGI_ERROR_INVALID_CALL when this opener does not hold it. */
	virtual HRESULT ReleaseSync(UINT64 key) = 0;
};
struct IDXGISurface1 : IUnknown {
	virtual HRESULT GetDC(BOOL discard, HDC *dc) = 0;
	virtual HRESULT ReleaseDC(RECT *dirty) = 0;
};

struct ID3D11Resource : IUnknown {
	virtual void GetType(D3D11_RESOURCE_DIMENSION *dimension) = 0;
	virtual void SetEvictionPriority(UINT priority) = 0;
	virtual UINT GetEvictionPriority() = 0;
};
struct ID3D11Buffer : ID3D11Resource {
	virtual void GetDesc(D3D11_BUFFER_DESC *desc) = 0;
};
struct ID3D11Texture2D : ID3D11Resource {
	virtual void GetDesc(D3D11_TEXTURE2D_DESC *desc) = 0;
};
struct ID3D11Texture3D : ID3D11Resource {
	virtual void GetDesc(D3D11_TEXTURE3D_DESC *desc) = 0;
};
struct ID3D11View : IUnknown {
	/* One reference added. */
	virtual void GetResource(ID3D11Resource **resource) = 0;
};
struct ID3D11ShaderResourceView : ID3D11View {
	virtual void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC *desc) = 0;
};
struct ID3D11RenderTargetView : ID3D11View {
	virtual void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC *desc) = 0;
};
struct ID3D11DepthStencilView : ID3D11View {
	virtual void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC *desc) = 0;
};
struct ID3D11SamplerState : IUnknown {
	virtual void GetDesc(D3D11_SAMPLER_DESC *desc) = 0;
};
struct ID3D11Query : IUnknown {
	virtual void GetDesc(D3D11_QUERY_DESC *desc) = 0;
};

/* Immutable pipeline state objects: they keep their description. */
struct ID3D11BlendState : IUnknown {
	virtual void GetDesc(D3D11_BLEND_DESC *desc) = 0;
};
struct ID3D11RasterizerState : IUnknown {
	virtual void GetDesc(D3D11_RASTERIZER_DESC *desc) = 0;
};
struct ID3D11DepthStencilState : IUnknown {
	virtual void GetDesc(D3D11_DEPTH_STENCIL_DESC *desc) = 0;
};

/* Shader objects and input layouts: they keep the bytecode they were made from. */
struct ID3D11VertexShader : IUnknown {
};
struct ID3D11PixelShader : IUnknown {
};
struct ID3D11InputLayout : IUnknown {
	virtual UINT GetElementCount() = 0;
};

/* Offered by the immediate context; the stand-in's devices are always safe to share
 * between threads, so this only records the switch. */
struct ID3D10Multithread : IUnknown {
	virtual void Enter() = 0;
	virtual void Leave() = 0;
	virtual BOOL SetMultithreadProtected(BOOL on) = 0;
	virtual BOOL GetMultithreadProtected() = 0;
};

struct ID3D11DeviceContext : IUnknown {
	/* READ needs a staging resource with CPU read access, WRITE_DISCARD a dynamic one
	 * with CPU write access; E_INVALIDARG otherwise or for a subresource past the last. */
	virtual HRESULT Map(ID3D11Resource *resource, UINT subresource, D3D11_MAP type, UINT flags,
			    D3D11_MAPPED_SUBRESOURCE *mapped) = 0;
	virtual void Unmap(ID3D11Resource *resource, UINT subresource) = 0;
	/* Both resources of one kind, size, level and slice count and format family;
	 * otherwise nothing is copied (d3d11_standin_refused_copies counts it). */
	virtual void CopyResource(ID3D11Resource *dst, ID3D11Resource *src) = 0;
	/* A box (null: the whole subresource) inside the source, placed inside the
	 * destination; otherwise nothing is copied and the refusal is counted. */
	virtual void CopySubresourceRegion(ID3D11Resource *dst, UINT dst_sub, UINT x, UINT y,
					   UINT z, ID3D11Resource *src, UINT src_sub,
					   const D3D11_BOX *box) = 0;
	virtual void UpdateSubresource(ID3D11Resource *dst, UINT dst_sub, const D3D11_BOX *box,
				       const void *data, UINT row_pitch, UINT depth_pitch) = 0;
	/* Fills the view's level and slices with the colour in the view's format. */
	virtual void ClearRenderTargetView(ID3D11RenderTargetView *view, const FLOAT color[4]) = 0;
	virtual void ClearState() = 0;
	virtual void Begin(ID3D11Query *query) = 0;
	/* A timestamp query records CLOCK_MONOTONIC in nanoseconds at End. */
	virtual void End(ID3D11Query *query) = 0;
	/* S_OK with the data; DXGI_ERROR_INVALID_CALL for a query never ended or a wrong
	 * size. */
	virtual HRESULT GetData(ID3D11Query *query, void *data, UINT size, UINT flags) = 0;

	/* The pipeline: each call is written to the journal (test API) and changes what the
	 * next draw sees; nothing is validated beyond the slot ranges (8 views and samplers,
	 * 14 constant buffers, 16 vertex buffers), outside which a call does nothing. */
	virtual void IASetInputLayout(ID3D11InputLayout *layout) = 0;
	virtual void IASetVertexBuffers(UINT first, UINT count, ID3D11Buffer *const *buffers,
					const UINT *strides, const UINT *offsets) = 0;
	virtual void IASetIndexBuffer(ID3D11Buffer *buffer, DXGI_FORMAT format, UINT offset) = 0;
	virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;
	virtual void VSSetShader(ID3D11VertexShader *shader, void *const *instances,
				 UINT count) = 0;
	virtual void VSSetConstantBuffers(UINT first, UINT count, ID3D11Buffer *const *buffers) = 0;
	virtual void PSSetShader(ID3D11PixelShader *shader, void *const *instances, UINT count) = 0;
	virtual void PSSetConstantBuffers(UINT first, UINT count, ID3D11Buffer *const *buffers) = 0;
	virtual void PSSetShaderResources(UINT first, UINT count,
					  ID3D11ShaderResourceView *const *views) = 0;
	virtual void PSSetSamplers(UINT first, UINT count, ID3D11SamplerState *const *samplers) = 0;
	virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView *const *views,
					ID3D11DepthStencilView *depth) = 0;
	virtual void OMSetBlendState(ID3D11BlendState *state, const FLOAT factor[4],
				     UINT sample_mask) = 0;
	virtual void OMSetDepthStencilState(ID3D11DepthStencilState *state, UINT ref) = 0;
	virtual void RSSetState(ID3D11RasterizerState *state) = 0;
	virtual void RSSetViewports(UINT count, const D3D11_VIEWPORT *viewports) = 0;
	virtual void RSSetScissorRects(UINT count, const D3D11_RECT *rects) = 0;
	/* Recorded with everything bound; no pixel is computed, except that a draw into a
	 * plane of a two-plane texture writes the adapter's plane value over the viewport. */
	virtual void Draw(UINT count, UINT start) = 0;
	virtual void DrawIndexed(UINT count, UINT first_index, INT base_vertex) = 0;
	/* Fills the depth buffer's memory: D3D11_CLEAR_DEPTH and D3D11_CLEAR_STENCIL. */
	virtual void ClearDepthStencilView(ID3D11DepthStencilView *view, UINT flags, FLOAT depth,
					   uint8_t stencil) = 0;
	virtual void Flush() = 0;
};

struct ID3D11Device : IUnknown {
	virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC *desc,
				     const D3D11_SUBRESOURCE_DATA *data, ID3D11Buffer **out) = 0;
	/* data: one entry per level and slice (levels of slice 0 first), or null.  No row
	 * reads more than its entry's pitch, so a short pitch leaves bytes at 0. */
	virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC *desc,
					const D3D11_SUBRESOURCE_DATA *data,
					ID3D11Texture2D **out) = 0;
	virtual HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC *desc,
					const D3D11_SUBRESOURCE_DATA *data,
					ID3D11Texture3D **out) = 0;
	virtual HRESULT CreateShaderResourceView(ID3D11Resource *resource,
						 const D3D11_SHADER_RESOURCE_VIEW_DESC *desc,
						 ID3D11ShaderResourceView **out) = 0;
	virtual HRESULT CreateRenderTargetView(ID3D11Resource *resource,
					       const D3D11_RENDER_TARGET_VIEW_DESC *desc,
					       ID3D11RenderTargetView **out) = 0;
	virtual HRESULT CreateDepthStencilView(ID3D11Resource *resource,
					       const D3D11_DEPTH_STENCIL_VIEW_DESC *desc,
					       ID3D11DepthStencilView **out) = 0;
	virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC *desc,
					   ID3D11SamplerState **out) = 0;
	virtual HRESULT CreateQuery(const D3D11_QUERY_DESC *desc, ID3D11Query **out) = 0;
	/* A legacy shared handle of any device in the process; iid IID_ID3D11Texture2D or
	 * IID_ID3D11Texture3D, as the resource is. */
	virtual HRESULT OpenSharedResource(HANDLE handle, REFIID iid, void **out) = 0;
	virtual HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT *support) = 0;
	virtual HRESULT CheckFeatureSupport(D3D11_FEATURE feature, void *data, UINT size) = 0;
	/* S_OK, or the removal code once a call was answered with it. */
	virtual HRESULT GetDeviceRemovedReason() = 0;
	virtual void GetImmediateContext(ID3D11DeviceContext **out) = 0;
	virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;
	/* Bytecode must be a blob of the stand-in's compiler for the stage (E_INVALIDARG
	 * otherwise); linkage must be null. */
	virtual HRESULT CreateVertexShader(const void *code, size_t size, void *linkage,
					   ID3D11VertexShader **out) = 0;
	virtual HRESULT CreatePixelShader(const void *code, size_t size, void *linkage,
					  ID3D11PixelShader **out) = 0;
	/* Vertex-shader bytecode and at least one element, each with a semantic name. */
	virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC *elements, UINT count,
					  const void *code, size_t size,
					  ID3D11InputLayout **out) = 0;
	virtual HRESULT CreateBlendState(const D3D11_BLEND_DESC *desc, ID3D11BlendState **out) = 0;
	virtual HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC *desc,
					      ID3D11RasterizerState **out) = 0;
	virtual HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC *desc,
						ID3D11DepthStencilState **out) = 0;
};
struct ID3D11Device1 : ID3D11Device {
	/* An NT handle: here the same ids as the legacy handles. */
	virtual HRESULT OpenSharedResource1(HANDLE handle, REFIID iid, void **out) = 0;
};

/* A byte buffer the compiler hands out: bytecode or a message text. */
struct ID3DBlob : IUnknown {
	virtual void *GetBufferPointer() = 0;
	virtual size_t GetBufferSize() = 0;
};

/* The compiler library's entry point "D3DCompile": source text and its length, a source
 * name, macros and include handler (unused here), entry point, target ("vs_4_0",
 * "ps_4_0"), two flag words; bytecode out and messages out (each may be left null).
 * Every compiler library of the stand-in defines it with this declaration in sight, and
 * the backend calls it through pD3DCompile, so the definitions and the call have one type. */
extern "C" EXPORT HRESULT D3DCompile(const void *src, size_t size, const char *name,
				     const void *defines, void *include, const char *entry,
				     const char *target, UINT flags1, UINT flags2, ID3DBlob **code,
				     ID3DBlob **errors);
typedef decltype(&D3DCompile) pD3DCompile;

/* The compiler stand-in's bytecode: this header, then the HLSL text it was given.  The
 * stand-in device accepts only blobs with this header of the right stage. */
struct d3d11_standin_bytecode {
	char magic[4]; /* "TVSB" */
	char stage;    /* 'v' or 'p' */
	char target[7];
};

ZUB_EXTERN_C_BEGIN

EXPORT HRESULT CreateDXGIFactory1(REFIID iid, void **factory);
EXPORT HRESULT D3D11CreateDevice(IDXGIAdapter *adapter, D3D_DRIVER_TYPE driver_type, void *software,
				 UINT flags, const D3D_FEATURE_LEVEL *levels, UINT num_levels,
				 UINT sdk_version, ID3D11Device **device, D3D_FEATURE_LEVEL *level,
				 ID3D11DeviceContext **context);
/* Debug markers of the Direct3D 9 runtime: recorded in the journal ("D3DPERF_BeginEvent"
 * with the colour as %08X and the name); the nesting depth, or -1 for an end without a
 * begin. */
EXPORT int D3DPERF_BeginEvent(DWORD colour, const wchar_t *name);
EXPORT int D3DPERF_EndEvent(void);

/* Monitors and the display configuration, answered from the scripted outputs.  The
 * records are the stand-in's own shapes (wide text is wchar_t); a query checks that the
 * size in a record's header is the size of that record. */
#define ENUM_CURRENT_SETTINGS ((DWORD)-1)
#define ERROR_SUCCESS 0L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define QDC_ONLY_ACTIVE_PATHS 0x2u
struct MONITORINFOEXW {
	DWORD cbSize; /* sizeof(MONITORINFOEXW) */
	RECT rcMonitor, rcWork;
	DWORD dwFlags;
	wchar_t szDevice[32]; /* the GDI device name, as the output's DeviceName */
};
struct DEVMODEW {
	wchar_t dmDeviceName[32];
	uint16_t dmSize; /* sizeof(DEVMODEW) */
	DWORD dmDisplayFrequency;
};
enum DISPLAYCONFIG_DEVICE_INFO_TYPE : uint32_t {
	DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME = 1,
	DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME = 2,
	DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL = 11,
};
enum DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY : uint32_t {
	DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI = 5,
	DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EXTERNAL = 10,
	DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EMBEDDED = 11,
	DISPLAYCONFIG_OUTPUT_TECHNOLOGY_UDI_EMBEDDED = 13,
	DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL = 0x80000000u,
};
struct DISPLAYCONFIG_PATH_SOURCE_INFO {
	LUID adapterId;
	UINT id;
};
struct DISPLAYCONFIG_PATH_TARGET_INFO {
	LUID adapterId;
	UINT id;
	DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY outputTechnology;
};
struct DISPLAYCONFIG_PATH_INFO {
	DISPLAYCONFIG_PATH_SOURCE_INFO sourceInfo;
	DISPLAYCONFIG_PATH_TARGET_INFO targetInfo;
	UINT flags;
};
struct DISPLAYCONFIG_MODE_INFO {
	UINT infoType, id;
	LUID adapterId;
};
struct DISPLAYCONFIG_DEVICE_INFO_HEADER {
	DISPLAYCONFIG_DEVICE_INFO_TYPE type;
	UINT size; /* of the whole record */
	LUID adapterId;
	UINT id;
};
struct DISPLAYCONFIG_SOURCE_DEVICE_NAME {
	DISPLAYCONFIG_DEVICE_INFO_HEADER header;
	wchar_t viewGdiDeviceName[32];
};
struct DISPLAYCONFIG_TARGET_DEVICE_NAME {
	DISPLAYCONFIG_DEVICE_INFO_HEADER header;
	UINT flags;
	DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY outputTechnology;
	wchar_t monitorFriendlyDeviceName[64];
	wchar_t monitorDevicePath[128];
};
struct DISPLAYCONFIG_SDR_WHITE_LEVEL {
	DISPLAYCONFIG_DEVICE_INFO_HEADER header;
	ULONG SDRWhiteLevel; /* 1000 is 80 nits */
};

/* FALSE for a monitor no scripted output has. */
EXPORT BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFOEXW *info);
/* The scripted refresh of the output with that GDI name; mode must be
 * ENUM_CURRENT_SETTINGS. */
EXPORT BOOL EnumDisplaySettingsW(const wchar_t *device, DWORD mode, DEVMODEW *devmode);
/* One active path per output scripted "in_active_paths", over every adapter. */
EXPORT LONG GetDisplayConfigBufferSizes(UINT flags, UINT *paths, UINT *modes);
/* ERROR_INSUFFICIENT_BUFFER when the counts given are too small; topology must be null. */
EXPORT LONG QueryDisplayConfig(UINT flags, UINT *num_paths, DISPLAYCONFIG_PATH_INFO *paths,
			       UINT *num_modes, DISPLAYCONFIG_MODE_INFO *modes, void *topology);
/* The source name, target name or SDR white level of a path's source or target id. */
EXPORT LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER *request);

/* The window calls the backend makes, answered from the scripted windows. */
EXPORT HMONITOR MonitorFromWindow(HWND window, DWORD flags);
EXPORT BOOL GetClientRect(HWND window, RECT *rect);
/* Only frame-latency objects are waitable here: WAIT_OBJECT_0, WAIT_TIMEOUT, or
 * WAIT_FAILED for any other handle. */
EXPORT DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
EXPORT BOOL CloseHandle(HANDLE handle);

/* ---------------------------------------------------------------------------------------
 * Test API. */

/* One scripted adapter.  Texts are UTF-8. */
struct d3d11_standin_adapter {
	const char *description;
	uint32_t vendor_id, device_id;
	uint64_t dedicated_video_memory, shared_system_memory;
	/* The four 16-bit parts from the highest; unknown: CheckInterfaceSupport fails. */
	uint64_t driver_version;
	bool driver_version_known;
	D3D_FEATURE_LEVEL feature_level; /* the highest the adapter offers */
	bool dxgi_device1;               /* IDXGIDevice1 offered by its devices */
	bool device1;                    /* ID3D11Device1 offered */
	bool extended_sharing;           /* D3D11_OPTIONS.ExtendedResourceSharing */
	bool nv12, p010;                 /* texture 2D and render target support */
	bool description_fails;          /* GetDesc and GetDesc1 answer E_FAIL */
	/* What a draw into a plane of a two-plane texture writes: 0xFF a working driver, 0
	 * one whose planes stay black. */
	uint8_t plane_value;
};

/* The defaults of a scripted adapter: a discrete adapter with 11_0, 1 GiB, every
 * interface, NV12 and P010; description "Stand-in Adapter", vendor 0x10de. */
EXPORT void d3d11_standin_adapter_defaults(struct d3d11_standin_adapter *adapter);
/* Appends an adapter (copied) after those scripted before. */
EXPORT void d3d11_standin_add_adapter(const struct d3d11_standin_adapter *adapter);
/* Replaces the adapters from a JSON text {"adapters": [{...}]} whose members are the
 * fields above ("feature_level" as "11_0", "driver_version" as "a.b.c.d"); missing
 * members keep the defaults.  False (adapters unchanged) for a text that does not fit. */
EXPORT bool d3d11_standin_script(const char *json);
/* Answers hr from the named call ("CreateTexture2D", "Map", "D3D11CreateDevice",
 * "QueryInterface(IDXGIKeyedMutex)", ...) every time (nth 0) or only at its nth call from
 * now (1 the next).  Each call name keeps one rule. */
EXPORT void d3d11_standin_fail(const char *call, HRESULT hr, int nth);
/* Forgets the adapters, failure rules and counters (objects alive stay alive). */
EXPORT void d3d11_standin_reset(void);
/* Objects alive (every interface object the stand-in made and not yet released). */
EXPORT long d3d11_standin_live_objects(void);
/* Copies refused since the last reset. */
EXPORT long d3d11_standin_refused_copies(void);

/* The journal of pipeline calls of every context, in call order: creations of state
 * objects, bindings, draws, clears, flushes and debug markers, and the keyed mutexes'
 * "AcquireSync" and "ReleaseSync" that succeeded (arguments: the shared handle and the
 * key, in decimal).  It keeps the last 65536
 * entries; d3d11_standin_reset and d3d11_standin_journal_clear empty it.  Pointers in it
 * are identities only: the objects may be gone. */
struct d3d11_standin_draw {
	bool indexed;
	UINT count, start; /* vertices or indices, and the first one */
	INT base_vertex;
	D3D11_PRIMITIVE_TOPOLOGY topology;
	ID3D11RenderTargetView *target;
	ID3D11DepthStencilView *depth;
	ID3D11VertexShader *vertex_shader;
	ID3D11PixelShader *pixel_shader;
	ID3D11InputLayout *layout;
	ID3D11BlendState *blend;
	ID3D11RasterizerState *raster;
	ID3D11DepthStencilState *depth_stencil;
	ID3D11ShaderResourceView *views[8];
	ID3D11SamplerState *samplers[8];
	ID3D11Buffer *index_buffer;
	UINT vertex_buffers; /* slots given to the last IASetVertexBuffers */
	D3D11_VIEWPORT viewport;
	/* The bytes of the constant buffers in slot 0 at the draw (valid while the entry
	 * is in the journal). */
	const uint8_t *vs_constants, *ps_constants;
	size_t vs_constants_size, ps_constants_size;
};
EXPORT size_t d3d11_standin_journal_size(void);
/* The call's name ("OMSetBlendState", "Draw", "CreateBlendState", ...) and a short text
 * of its arguments; null past the end. */
EXPORT const char *d3d11_standin_journal_call(size_t index);
EXPORT const char *d3d11_standin_journal_args(size_t index);
/* The record of a Draw or DrawIndexed entry; false for other entries. */
EXPORT bool d3d11_standin_journal_draw(size_t index, struct d3d11_standin_draw *draw);
EXPORT void d3d11_standin_journal_clear(void);
/* One scripted output of an adapter. */
struct d3d11_standin_output {
	HMONITOR monitor;
	RECT desktop;
	bool attached;
	UINT rotation; /* DXGI's numbering: 1 identity, 2 90°, 3 180°, 4 270° */
	DXGI_COLOR_SPACE_TYPE color_space;
	FLOAT min_luminance, max_luminance, max_full_frame_luminance;
	bool output6; /* IDXGIOutput6 offered */
	bool output1; /* IDXGIOutput1 offered (desktop duplication) */
	bool output5; /* IDXGIOutput5 offered (duplication in a list of formats) */
	/* The display configuration: the monitor's friendly name (UTF-8, copied; null for
	 * none), its refresh rate, whether it is on an active display path, the path's
	 * output technology and its SDR white level (1000 is 80 nits). */
	const char *name;
	UINT refresh;
	bool in_active_paths;
	DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY technology;
	ULONG sdr_white_level;
};
/* Appends an output (copied) to the adapter of that index. */
EXPORT void d3d11_standin_add_output(UINT adapter, const struct d3d11_standin_output *output);
/* A window's client size and monitor; a null window sets what unknown windows answer
 * (1280x720 and no monitor until set). */
EXPORT void d3d11_standin_set_window(HWND window, UINT width, UINT height, HMONITOR monitor);
/* Whether factories offer IDXGIFactory5 (the default) and answer tearing support (not by
 * default). */
EXPORT void d3d11_standin_set_dxgi(bool factory5, bool tearing);
/* What duplications of an output show from their next frame on; a new size or format is
 * a mode change.  Without one an output shows a black B8G8R8A8 desktop the size of its
 * desktop rectangle. */
struct d3d11_standin_desktop {
	UINT width, height;
	DXGI_FORMAT format; /* DXGI_FORMAT_B8G8R8A8_UNORM or DXGI_FORMAT_R16G16B16A16_FLOAT */
	/* A raw picture file of width x height pixels, or null for black: ffmpeg's
	 * rawvideo "bgra" for B8G8R8A8, "rgba64le" for the float format (each 16-bit value
	 * v becomes the half float v / 65535). */
	const char *picture;
	/* The first pixel's first four bytes hold the frame's number (from 1, little
	 * endian), so that every frame differs. */
	bool numbered;
};
/* False (nothing changed) for a format other than the two, or a picture that cannot be
 * read in full. */
EXPORT bool d3d11_standin_set_desktop(UINT adapter, UINT output,
				      const struct d3d11_standin_desktop *desktop);

/* Makes every factory made until now answer IsCurrent false. */
EXPORT void d3d11_standin_outdate_factories(void);
/* Holds frame-latency objects unsignalled (presents still journalled) or lets them go. */
EXPORT void d3d11_standin_hold_latency(bool hold);

/* Turns the journal on (the default, also after d3d11_standin_reset) or off, for
 * benchmarks that measure the backend and not the journal. */
EXPORT void d3d11_standin_journal_enable(bool enable);

ZUB_EXTERN_C_END
