/* Records of the Direct3D 11 backend and the helpers its files share: the device, the
 * object base with the device's object list, the error types raised inside construction
 * steps, the format tables and the resource classes.
 *
 * Every function runs on the one thread that holds the graphics context; the core
 * serialises all calls, so nothing here locks.  Objects are allocated through the core's
 * counted allocator (operator new of gs_obj and gs_device). */
#pragma once

#include "d3d11-standin.h"

#include "graphics/device-exports.h"
#include "graphics/matrix4.h"
#include "util/base.h"
#include "util/bmem.h"

#include <cstring>
#include <new>
#include <vector>

#define D3D11_DEVICE_UNITS 8

/* --- errors raised inside construction steps (never across an export) ----------------- */

struct HRError {
	const char *str;
	HRESULT hr;
	HRError(const char *str, HRESULT hr) : str(str), hr(hr) {}
};
/* The system cannot host the device: factory, adapter or device creation failed. */
struct UnsupportedHWError : HRError {
	UnsupportedHWError(const char *str, HRESULT hr) : HRError(str, hr) {}
};

/* Logs an HRError by the exports' convention: "<name> (D3D11): %s (%08lX)" and, for a
 * removed device, "  Device Removed Reason: %08lX" (device may be null). */
void log_hr_error(const char *name, const HRError &error, gs_device_t *device);
/* Logs a plain message: "<name> (D3D11): %s". */
void log_message_error(const char *name, const char *message);

/* Runs body; any error it raises is logged under name and fail is returned.  HRError
 * always, plain messages and anything else as "<name> (D3D11): %s". */
template <class T, class Body> T guarded(const char *name, gs_device_t *device, T fail, Body body)
{
	try {
		return body();
	} catch (const HRError &error) {
		log_hr_error(name, error, device);
	} catch (const char *message) {
		log_message_error(name, message);
	} catch (const std::exception &error) {
		log_message_error(name, error.what());
	} catch (...) {
		log_message_error(name, "unknown error");
	}
	return fail;
}

/* --- reference holder ----------------------------------------------------------------- */

/* Holds one reference of a stand-in interface. */
template <class T> class ComPtr
{
      public:
	ComPtr() = default;
	ComPtr(const ComPtr &o) : p(o.p) { add(); }
	ComPtr &operator=(const ComPtr &o)
	{
		if (o.p)
			o.p->AddRef();
		Release();
		p = o.p;
		return *this;
	}
	~ComPtr() { Release(); }

	T *Get() const { return p; }
	T *operator->() const { return p; }
	explicit operator bool() const { return p != nullptr; }
	/* Releases what is held and gives the slot for an out parameter. */
	T **Assign()
	{
		Release();
		return &p;
	}
	void Set(T *o)
	{
		if (o)
			o->AddRef();
		Release();
		p = o;
	}
	void Release()
	{
		if (p)
			p->Release();
		p = nullptr;
	}

      private:
	void add()
	{
		if (p)
			p->AddRef();
	}
	T *p = nullptr;
};

/* --- formats (d3d11-formats.cpp) -------------------------------------------------------- */

DXGI_FORMAT ConvertGSTextureFormatResource(gs_color_format format);
DXGI_FORMAT ConvertGSTextureFormatView(gs_color_format format);
DXGI_FORMAT ConvertGSTextureFormatViewLinear(gs_color_format format);
/* What texture copies compare. */
DXGI_FORMAT ToCopyFormat(gs_color_format format);
DXGI_FORMAT ConvertGSZStencilFormat(gs_zstencil_format format);
gs_color_format ConvertDXGITextureFormat(DXGI_FORMAT format);
uint32_t gs_get_format_bpp(gs_color_format format);
/* An enumeration value as the caller passed it, which may lie outside the named values:
 * its bytes are read as a number, never loaded through the enumeration type. */
template <typename E> static inline uint32_t raw_enum(const E &value)
{
	static_assert(sizeof(E) == sizeof(uint32_t), "a 32-bit enumeration");
	uint32_t raw;
	memcpy(&raw, &value, sizeof(raw));
	return raw;
}

/* --- objects ---------------------------------------------------------------------------- */

enum class gs_type {
	gs_vertex_buffer,
	gs_index_buffer,
	gs_texture_2d,
	gs_zstencil_buffer,
	gs_stage_surface,
	gs_sampler_state,
	gs_vertex_shader,
	gs_pixel_shader,
	gs_duplicator,
	gs_swap_chain,
	gs_timer,
	gs_timer_range,
	gs_texture_3d,
};

/* Allocation through the core's counted allocator. */
struct counted_alloc {
	static void *operator new(size_t size) { return bmalloc(size); }
	static void operator delete(void *block) { bfree(block); }
};

/* The base of every object a device makes: it sits in the device's object list from
 * construction to destruction, so that a rebuild after device loss can visit it. */
struct gs_obj : counted_alloc {
	gs_device_t *device;
	gs_type obj_type;
	gs_obj *next;
	gs_obj **prev_next;

	gs_obj(gs_device_t *device, gs_type type);
	/* Parts of another object (a swap chain's target and depth buffer) stay out of the
	 * list: their owner rebuilds them. */
	gs_obj(gs_device_t *device, gs_type type, bool listed);
	virtual ~gs_obj();
	gs_obj(const gs_obj &) = delete;
	gs_obj &operator=(const gs_obj &) = delete;

	/* The two halves of the rebuild after device loss (d3d11-rebuild.cpp): drop every
	 * native object, keeping what is needed to make them again; then make them again on
	 * the device's new native device.  Failures raise HRError or a plain message. */
	virtual void ReleaseNative() {}
	virtual void Rebuild() {}
};

struct gs_texture : gs_obj {
	gs_texture_type type;
	uint32_t levels;
	gs_color_format format;

	ComPtr<ID3D11ShaderResourceView> shaderRes;
	ComPtr<ID3D11ShaderResourceView> shaderResLinear;
	D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
	D3D11_SHADER_RESOURCE_VIEW_DESC viewDescLinear{};

	gs_texture(gs_device_t *device, gs_type obj_type, gs_texture_type type, uint32_t levels,
		   gs_color_format format, bool listed = true)
	    : gs_obj(device, obj_type, listed), type(type), levels(levels), format(format)
	{
	}
};

/* Copies of initial data and the subresource list that points into them. */
struct initial_data {
	std::vector<std::vector<uint8_t>> copies;
	std::vector<D3D11_SUBRESOURCE_DATA> srd;
	uint32_t levels = 0; /* copies per face */
	/* True when every subresource entry has a full copy behind it. */
	bool complete = false;
};

struct gs_texture_2d : gs_texture {
	ComPtr<ID3D11Texture2D> texture;
	ComPtr<ID3D11RenderTargetView> renderTarget[6];
	ComPtr<ID3D11RenderTargetView> renderTargetLinear[6];
	ComPtr<IDXGISurface1> gdiSurface;

	uint32_t width = 0, height = 0;
	uint32_t flags = 0;
	DXGI_FORMAT dxgiFormatResource = DXGI_FORMAT_UNKNOWN;
	DXGI_FORMAT dxgiFormatView = DXGI_FORMAT_UNKNOWN;
	DXGI_FORMAT dxgiFormatViewLinear = DXGI_FORMAT_UNKNOWN;
	bool isRenderTarget = false;
	bool isGDICompatible = false;
	bool isDynamic = false;
	bool isShared = false;
	bool genMipmaps = false;
	uint32_t sharedHandle = 0xFFFFFFFF;

	gs_texture_2d *pairedTexture = nullptr;
	bool twoPlane = false;
	bool chroma = false;
	bool acquired = false;

	initial_data data;
	D3D11_TEXTURE2D_DESC td{};

	/* Created 2D or cube texture. */
	gs_texture_2d(gs_device_t *device, uint32_t width, uint32_t height,
		      gs_color_format colorFormat, uint32_t levels, const uint8_t *const *data,
		      uint32_t flags, gs_texture_type type, bool gdiCompatible, bool twoPlane);
	/* Opened from a shared handle (nt: through ID3D11Device1). */
	gs_texture_2d(gs_device_t *device, uint32_t handle, bool ntHandle);
	/* Wrapping a native texture the caller made (one reference taken). */
	gs_texture_2d(gs_device_t *device, ID3D11Texture2D *nativeTexture);
	/* A swap chain's empty target, outside the object list. */
	explicit gs_texture_2d(gs_device_t *device);
	/* The chroma plane over a two-plane native texture. */
	gs_texture_2d(gs_device_t *device, ID3D11Texture2D *nativeTexture, uint32_t flags);
	~gs_texture_2d() override;

	void ReleaseNative() override;
	void Rebuild() override;

      private:
	/* Turns the object into a 2x2 stand-alone BGRA texture (a shared texture whose
	 * handle no longer opens). */
	void BecomePlaceholder();
	/* The chroma plane over its luma plane's new native texture. */
	void RebuildChroma(ID3D11Texture2D *lumaTexture);
	/* Clears acquired; a keyed-mutex texture fetches its handle and takes key 0. */
	void ReacquireSync();
	void InitTexture(const uint8_t *const *data);
	/* The native texture from td, with the kept initial data when there is some. */
	void CreateNativeTexture();
	/* A GDI-compatible texture's surface. */
	void InitGdiSurface();
	void InitResourceView();
	void InitRenderTargets();
	void InitFromNative();
};

struct gs_texture_3d : gs_texture {
	ComPtr<ID3D11Texture3D> texture;
	uint32_t width = 0, height = 0, depth = 0;
	uint32_t flags = 0;
	DXGI_FORMAT dxgiFormatResource = DXGI_FORMAT_UNKNOWN;
	DXGI_FORMAT dxgiFormatView = DXGI_FORMAT_UNKNOWN;
	DXGI_FORMAT dxgiFormatViewLinear = DXGI_FORMAT_UNKNOWN;
	bool isDynamic = false;
	bool isShared = false;
	bool genMipmaps = false;
	uint32_t sharedHandle = 0xFFFFFFFF;
	bool acquired = false;

	initial_data data;
	D3D11_TEXTURE3D_DESC td{};

	gs_texture_3d(gs_device_t *device, uint32_t width, uint32_t height, uint32_t depth,
		      gs_color_format colorFormat, uint32_t levels, const uint8_t *const *data,
		      uint32_t flags);
	~gs_texture_3d() override;

	void ReleaseNative() override;
	void Rebuild() override;

      private:
	void CreateNativeTexture();
	void CreateViews();
};

/* The description of a single 2D texture of one level without initial data (stage surfaces,
 * depth buffers). */
static inline D3D11_TEXTURE2D_DESC single_texture_desc(uint32_t width, uint32_t height,
						       DXGI_FORMAT format, D3D11_USAGE usage,
						       UINT bindFlags, UINT cpuAccess)
{
	D3D11_TEXTURE2D_DESC td{};
	td.Width = width;
	td.Height = height;
	td.MipLevels = 1;
	td.ArraySize = 1;
	td.Format = format;
	td.SampleDesc.Count = 1;
	td.Usage = usage;
	td.BindFlags = bindFlags;
	td.CPUAccessFlags = cpuAccess;
	return td;
}

/* Shared by both texture forms (d3d11-texture2d.cpp): the eviction priority, the shared
 * handle and, for keyed-mutex textures, the mutex taken with key 0.  Stores the handle's
 * low 32 bits in *handle and sets *acquired. */
void share_texture(ID3D11Resource *texture, bool keyedMutex, uint32_t *handle, bool *acquired);
/* The resource's shared handle into *handle; a failure is only logged. */
void get_shared_handle(IDXGIResource *resource, uint32_t *handle);
/* After a rebuild: the shared handle again into *handle, then the keyed mutex with key 0. */
void fetch_handle_and_acquire(gs_texture *tex, ID3D11Resource *texture, uint32_t *handle);

struct gs_stage_surface : gs_obj {
	ComPtr<ID3D11Texture2D> texture;
	D3D11_TEXTURE2D_DESC td{};
	uint32_t width, height;
	gs_color_format format;
	DXGI_FORMAT dxgiFormat;

	gs_stage_surface(gs_device_t *device, uint32_t width, uint32_t height,
			 gs_color_format colorFormat);
	gs_stage_surface(gs_device_t *device, uint32_t width, uint32_t height, bool p010);

	void ReleaseNative() override { texture.Release(); }
	/* Makes the native texture from td. */
	void Rebuild() override;
};

struct gs_zstencil_buffer : gs_obj {
	ComPtr<ID3D11Texture2D> texture;
	ComPtr<ID3D11DepthStencilView> view;
	uint32_t width, height;
	gs_zstencil_format format;
	DXGI_FORMAT dxgiFormat;
	D3D11_TEXTURE2D_DESC td{};
	D3D11_DEPTH_STENCIL_VIEW_DESC dsvd{};

	gs_zstencil_buffer(gs_device_t *device, uint32_t width, uint32_t height,
			   gs_zstencil_format format);
	/* A swap chain's empty depth buffer, outside the object list. */
	explicit gs_zstencil_buffer(gs_device_t *device);
	/* Makes the native texture and view for the stored size and format. */
	void InitBuffer();

	void ReleaseNative() override;
	/* Makes the native texture and view from td and dsvd. */
	void Rebuild() override;
};

struct gs_sampler_state : gs_obj {
	ComPtr<ID3D11SamplerState> state;
	D3D11_SAMPLER_DESC sd{};
	gs_sampler_desc info;

	gs_sampler_state(gs_device_t *device, const gs_sampler_desc *info);

	void ReleaseNative() override { state.Release(); }
	/* Makes the native state from sd. */
	void Rebuild() override;
};

/* One vertex stream as the draw binds it. */
struct vb_stream {
	ID3D11Buffer *buffer;
	uint32_t stride;
};

struct gs_vertex_buffer : gs_obj {
	ComPtr<ID3D11Buffer> vertexBuffer;
	ComPtr<ID3D11Buffer> normalBuffer;
	ComPtr<ID3D11Buffer> colorBuffer;
	ComPtr<ID3D11Buffer> tangentBuffer;
	std::vector<ComPtr<ID3D11Buffer>> uvBuffers;

	bool dynamic;
	gs_vb_data *vbd;
	size_t numVerts;
	std::vector<size_t> uvSizes;

	/* Takes data over at the call, also when the construction fails. */
	gs_vertex_buffer(gs_device_t *device, gs_vb_data *data, uint32_t flags);
	~gs_vertex_buffer() override;

	/* Writes the parts of data that this buffer has over its native buffers; a map
	 * failure raises HRError "Failed to map buffer". */
	void FlushBuffers(const gs_vb_data *data);
	/* The streams a vertex shader needs, logging the ones that are missing; the shader's
	 * stream needs come from the shader code (normals, colours, tangents, coordinate
	 * units). */
	std::vector<vb_stream> MakeBufferList(bool hasNormals, bool hasColors, bool hasTangents,
					      uint32_t texUnits) const;

	void ReleaseNative() override;
	void Rebuild() override { BuildBuffers(); }

      private:
	void BuildBuffers();
};

/* Makes one native vertex or index buffer of count elements from array (the routine every
 * vertex stream and the index buffer share); fills *bd and *srd. */
void InitBuffer(gs_device_t *device, uint32_t bindFlags, bool dynamic, size_t elementSize,
		size_t count, const void *array, D3D11_BUFFER_DESC *bd, D3D11_SUBRESOURCE_DATA *srd,
		ComPtr<ID3D11Buffer> *buffer);

struct gs_index_buffer : gs_obj {
	ComPtr<ID3D11Buffer> indexBuffer;
	bool dynamic;
	gs_index_type type;
	size_t indexSize;
	size_t num;
	void *indices;
	D3D11_BUFFER_DESC bd{};
	D3D11_SUBRESOURCE_DATA srd{};

	/* Takes indices over at the call, also when the construction fails. */
	gs_index_buffer(gs_device_t *device, gs_index_type type, void *indices, size_t num,
			uint32_t flags);
	~gs_index_buffer() override;

	void ReleaseNative() override { indexBuffer.Release(); }
	void Rebuild() override;
};

struct gs_timer : gs_obj {
	ComPtr<ID3D11Query> queryBegin;
	ComPtr<ID3D11Query> queryEnd;
	explicit gs_timer(gs_device_t *device);

	void ReleaseNative() override;
	void Rebuild() override;
};

struct gs_timer_range : gs_obj {
	ComPtr<ID3D11Query> queryDisjoint;
	explicit gs_timer_range(gs_device_t *device);

	void ReleaseNative() override { queryDisjoint.Release(); }
	void Rebuild() override;
};

/* --- render settings (d3d11-state.cpp) ------------------------------------------------ */

struct StencilSide {
	gs_depth_test test = GS_ALWAYS;
	gs_stencil_op_type fail = GS_KEEP;
	gs_stencil_op_type zfail = GS_KEEP;
	gs_stencil_op_type zpass = GS_KEEP;
	bool operator==(const StencilSide &o) const
	{
		return test == o.test && fail == o.fail && zfail == o.zfail && zpass == o.zpass;
	}
};

struct ZStencilState {
	bool depthEnabled = true;
	bool depthWriteEnabled = true;
	gs_depth_test depthFunc = GS_LESS;
	bool stencilEnabled = false;
	bool stencilWriteEnabled = true;
	StencilSide stencilFront;
	StencilSide stencilBack;
	bool operator==(const ZStencilState &o) const
	{
		return depthEnabled == o.depthEnabled && depthWriteEnabled == o.depthWriteEnabled &&
		       depthFunc == o.depthFunc && stencilEnabled == o.stencilEnabled &&
		       stencilWriteEnabled == o.stencilWriteEnabled &&
		       stencilFront == o.stencilFront && stencilBack == o.stencilBack;
	}
};

struct RasterState {
	gs_cull_mode cullMode = GS_BACK;
	bool scissorEnabled = false;
	bool operator==(const RasterState &o) const
	{
		return cullMode == o.cullMode && scissorEnabled == o.scissorEnabled;
	}
};

struct BlendState {
	bool blendEnabled = true;
	/* gs_blend_type and gs_blend_op_type codes as the caller passed them; the blend
	 * description maps unknown ones to defaults. */
	uint32_t srcFactorC = GS_BLEND_SRCALPHA;
	uint32_t destFactorC = GS_BLEND_INVSRCALPHA;
	uint32_t srcFactorA = GS_BLEND_ONE;
	uint32_t destFactorA = GS_BLEND_INVSRCALPHA;
	uint32_t op = GS_BLEND_OP_ADD;
	bool redEnabled = true;
	bool greenEnabled = true;
	bool blueEnabled = true;
	bool alphaEnabled = true;
	bool operator==(const BlendState &o) const
	{
		return blendEnabled == o.blendEnabled && srcFactorC == o.srcFactorC &&
		       destFactorC == o.destFactorC && srcFactorA == o.srcFactorA &&
		       destFactorA == o.destFactorA && op == o.op && redEnabled == o.redEnabled &&
		       greenEnabled == o.greenEnabled && blueEnabled == o.blueEnabled &&
		       alphaEnabled == o.alphaEnabled;
	}
};

/* --- state objects (d3d11-statecache.cpp) ---------------------------------------------- */

/* A cache entry owns one reference of its state object and keeps the description, so
 * that the object can be made again after device loss. */
struct BlendStateEntry {
	BlendState key;
	ComPtr<ID3D11BlendState> state;
	D3D11_BLEND_DESC bd;
};
struct RasterStateEntry {
	RasterState key;
	ComPtr<ID3D11RasterizerState> state;
	D3D11_RASTERIZER_DESC rd;
};
struct DepthStencilStateEntry {
	ZStencilState key;
	ComPtr<ID3D11DepthStencilState> state;
	D3D11_DEPTH_STENCIL_DESC dsd;
};

/* Each applies its state when marked: the first cached object of an equal key, else a new
 * one (HRError on failure, the mark stays); binds it when it differs from the one last
 * bound and clears the mark. */
void ApplyBlendState(gs_device_t *device);
void ApplyRasterState(gs_device_t *device);
void ApplyDepthStencilState(gs_device_t *device);

/* --- the device (d3d11-device.cpp) ------------------------------------------------------ */

struct gs_device : counted_alloc {
	ComPtr<IDXGIFactory1> factory;
	ComPtr<IDXGIAdapter1> adapter;
	ComPtr<ID3D11Device> device;
	ComPtr<ID3D11DeviceContext> context;
	uint32_t adpIdx = 0;
	bool nv12Supported = false;
	bool p010Supported = false;

	gs_texture_2d *curRenderTarget = nullptr;
	gs_zstencil_buffer *curZStencilBuffer = nullptr;
	int curRenderSide = 0;
	gs_color_space curColorSpace = GS_CS_SRGB;
	bool curFramebufferSrgb = false;
	bool curFramebufferInvalidate = false;
	gs_texture *curTextures[D3D11_DEVICE_UNITS] = {};
	gs_sampler_state *curSamplers[D3D11_DEVICE_UNITS] = {};
	gs_vertex_buffer *curVertexBuffer = nullptr;
	gs_index_buffer *curIndexBuffer = nullptr;
	gs_shader_t *curVertexShader = nullptr;
	gs_shader_t *curPixelShader = nullptr;
	gs_swapchain_t *curSwapChain = nullptr;

	gs_vertex_buffer *lastVertexBuffer = nullptr;
	gs_shader_t *lastVertexShader = nullptr;

	void *d3dCompile = nullptr; /* the compiler's D3DCompile entry point */

	/* The current render settings; a flag marks each one the next draw must apply. */
	ZStencilState zstencilState;
	RasterState rasterState;
	BlendState blendState;
	bool zstencilStateChanged = true;
	bool rasterStateChanged = true;
	bool blendStateChanged = true;

	std::vector<BlendStateEntry> blendStates;
	std::vector<RasterStateEntry> rasterStates;
	std::vector<DepthStencilStateEntry> zstencilStates;
	ID3D11BlendState *curBlendState = nullptr;
	ID3D11RasterizerState *curRasterState = nullptr;
	ID3D11DepthStencilState *curDepthStencilState = nullptr;
	D3D11_PRIMITIVE_TOPOLOGY curTopology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;

	gs_rect viewport{};
	std::vector<matrix4> projStack;
	matrix4 curProjMatrix;
	matrix4 curViewMatrix;
	matrix4 curViewProjMatrix;

	/* Monitors already tested for HDR; emptied when the factory is replaced. */
	std::vector<std::pair<HMONITOR, bool>> monitor_to_hdr;

	std::vector<gs_device_loss> loss_callbacks;
	gs_obj *first_obj = nullptr;

	explicit gs_device(uint32_t adapterIdx);
	~gs_device();
	gs_device(const gs_device &) = delete;
	gs_device &operator=(const gs_device &) = delete;

	/* Binds the current target's view (sRGB when framebuffer sRGB is on) and depth view
	 * when marked; false, with the line "texture is not a render target" and the mark
	 * kept, when the target has no view: the draw must not go on into the old one. */
	bool BindOutputViews();
	/* Hands the vertex shader its streams when the buffer or the shader changed. */
	void BindVertexBuffers();
	/* The transposed view-projection of the top matrix and the projection, into the
	 * vertex shader's "ViewProj". */
	void UpdateViewProjMatrix();
	/* Unbinds every pixel-shader texture. */
	void ClearTextureBindings();
	/* Draws from the first vertex: DrawIndexed with an index buffer, else Draw; a count of
	 * 0 takes the whole buffer. */
	void DrawPrimitives(uint32_t startVert, uint32_t numVerts);
	void SetTopology(D3D11_PRIMITIVE_TOPOLOGY topology);
	/* Whether the monitor shows HDR10, cached per monitor; a factory that is no longer
	 * current is replaced first (UnsupportedHWError when that fails). */
	bool MonitorIsHdr(HMONITOR monitor);
	/* Applies the render-target rule: with a swap chain, null means its target and depth
	 * buffer. */
	void SetRenderTarget(gs_texture_t *tex, gs_zstencil_t *zstencil, gs_color_space space);
	void SetCubeRenderTarget(gs_texture_t *cubetex, int side, gs_zstencil_t *zstencil);
	/* Replaces the native device in place after it was removed or reset and makes every
	 * object again (d3d11-rebuild.cpp); a failure ends the process. */
	void RebuildDevice();

      private:
	void InitCompiler();
	void InitFactory();
	void ReorderAdapters(uint32_t &adapterIdx);
	void InitAdapter(uint32_t adapterIdx);
	void InitDevice(uint32_t adapterIdx);
	/* NV12 and P010 from the adapter's answers and the drawing probe; desc null when the
	 * adapter's description could not be read. */
	void InitNV12Support(const DXGI_ADAPTER_DESC *desc);
};

/* --- swap chains (d3d11-swapchain.cpp) -------------------------------------------------- */

struct gs_swap_chain : gs_obj {
	HWND hwnd;
	gs_init_data initData;
	DXGI_SWAP_CHAIN_DESC swapDesc{};
	gs_color_space space = GS_CS_SRGB;
	UINT presentFlags = 0;
	gs_texture_2d target;
	gs_zstencil_buffer zs;
	ComPtr<IDXGISwapChain> swap;
	HANDLE hWaitable = nullptr;

	gs_swap_chain(gs_device_t *device, const gs_init_data *data);
	~gs_swap_chain() override;

	/* The space the window's monitor asks for: scRGB on an HDR monitor, else sRGB. */
	gs_color_space MonitorSpace();
	/* Releases the views and depth buffer, resizes the buffers (0: the window's client
	 * size) in the format and makes the views again. */
	void Resize(uint32_t cx, uint32_t cy, gs_color_format format);

	void ReleaseNative() override;
	/* A new chain from swapDesc on the new device, its latency object, and the views
	 * for the monitor's present HDR state at the stored size. */
	void Rebuild() override;

      private:
	void InitWaitable();
	void InitViews(uint32_t cx, uint32_t cy);
	void InitTarget(uint32_t cx, uint32_t cy);
	void InitZStencilBuffer(uint32_t cx, uint32_t cy);
};

/* --- desktop duplication (d3d11-duplicator.cpp) ------------------------------------------ */

struct gs_duplicator : gs_obj {
	ComPtr<IDXGIOutputDuplication> duplicator; /* none after a failed restart */
	gs_texture_2d *texture = nullptr;          /* the latest frame; owned */
	int idx;                                   /* the output number on the adapter */
	long refs = 1;
	bool updated = false; /* a frame was taken since the device's frame began */

	gs_duplicator(gs_device_t *device, int monitorIdx);
	~gs_duplicator() override;

	/* Duplicates output idx of the device's adapter: "Invalid monitor index" past the
	 * last, HRError otherwise. */
	void Start();
	/* Takes the next desktop frame into the texture; false only when the duplication
	 * is gone or its access lost. */
	bool UpdateFrame();

	void ReleaseNative() override { duplicator.Release(); }
	void Rebuild() override;
};

/* Marks every duplicator of the process as not yet updated in this frame. */
void reset_duplicators();
/* How a duplicator makes its frame texture: the core's gs_texture_create, which runs in the
 * calling thread's graphics context.  Tests that drive the backend without the core point
 * it at the device's own creation. */
extern gs_texture_t *(*duplicator_texture_create)(uint32_t width, uint32_t height,
						  gs_color_format format, uint32_t levels,
						  const uint8_t **data, uint32_t flags);

/* The file-name pattern the compiler search formats with versions 49 down to 31.  Tests
 * point it at a folder of their own. */
extern const char *d3d11_compiler_name_format;

/* Adapter report and enumeration (d3d11-adapters.cpp). */
void LogVideoAdapters();
/* One line per output of the adapter (d3d11-outputs.cpp). */
void LogAdapterOutputs(IDXGIAdapter1 *adapter);
/* The adapter's description in UTF-8 (at most 511 bytes); false when it cannot be read. */
bool adapter_name(IDXGIAdapter *adapter, DXGI_ADAPTER_DESC *desc, char name[512]);
static inline bool is_basic_render_driver(const DXGI_ADAPTER_DESC &desc)
{
	return desc.VendorId == 0x1414 && desc.DeviceId == 0x8c;
}

/* Exported beside the graphics interface's table, which does not bind it: binds the
 * texture's sRGB view. */
extern "C" EXPORT void device_load_texture_srgb(gs_device_t *device, gs_texture_t *tex, int unit);

/* Type checks of the exports: the texture when it is of the kind, else null. */
static inline gs_texture_2d *as_kind(gs_texture_t *tex, gs_texture_type type)
{
	return tex && tex->type == type ? static_cast<gs_texture_2d *>(tex) : nullptr;
}
static inline gs_texture_2d *as_2d(gs_texture_t *tex)
{
	return as_kind(tex, GS_TEXTURE_2D);
}
