/* Shared pieces of the Direct3D 11 stand-in: the reference-counted object base, the
 * memory behind every resource with its layout, the scripted adapters, failure
 * injection and the registry of shared handles. */
#pragma once

#include "d3d11-standin.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace d3d11s
{

/* Every object counts itself, so tests can see that the backend released all it made. */
void count_object(int delta);

/* The reference count and IUnknown of one object that may offer several interfaces;
 * `offer` answers the interfaces beyond IUnknown (null for none). */
struct ComCount {
	std::atomic<ULONG> refs{1};
	ComCount() { count_object(1); }
	virtual ~ComCount() { count_object(-1); }
	ULONG add_ref() { return ++refs; }
	ULONG release()
	{
		ULONG left = --refs;
		if (!left)
			delete this;
		return left;
	}
};

#define D3D11S_UNKNOWN(first_interface)                                                            \
	ULONG AddRef() override                                                                    \
	{                                                                                          \
		return add_ref();                                                                  \
	}                                                                                          \
	ULONG Release() override                                                                   \
	{                                                                                          \
		return release();                                                                  \
	}                                                                                          \
	HRESULT QueryInterface(REFIID iid, void **out) override                                    \
	{                                                                                          \
		if (!out)                                                                          \
			return E_POINTER;                                                          \
		*out = nullptr;                                                                    \
		if (HRESULT hr = injected_query(iid))                                              \
			return hr;                                                                 \
		*out = iid == IID_IUnknown ? static_cast<first_interface *>(this) : offer(iid);    \
		if (!*out)                                                                         \
			return E_NOINTERFACE;                                                      \
		add_ref();                                                                         \
		return S_OK;                                                                       \
	}

/* The answer of the failure rules for one call: S_OK, or the HRESULT to give. */
HRESULT injected(const char *call);
/* The failure rule of "QueryInterface(<interface>)" for the sharing, GDI and device
 * interfaces; S_OK for any other id. */
HRESULT injected_query(REFIID iid);
/* The removal code last injected (S_OK when none). */
HRESULT removed_reason();
void note_refused_copy();

/* The stand-in's log line, written once when the first factory is made. */
void announce();

/* A snapshot of the scripted adapters. */
std::vector<d3d11_standin_adapter> adapters();
std::string adapter_description(size_t index);

/* Size facts of a format: a unit is one pixel, or a 4x4 block for the block formats;
 * planar formats have a second plane of half height at the same row pitch. */
struct FormatInfo {
	uint32_t unit_bytes = 0;
	uint32_t block = 1;
	bool planar = false;
};
FormatInfo format_info(DXGI_FORMAT format);
/* Formats that copies accept between each other (same family: a typeless format with its
 * typed forms). */
bool same_family(DXGI_FORMAT a, DXGI_FORMAT b);

/* Where one level of one slice lies in a resource's bytes. */
struct Subresource {
	size_t offset;
	uint32_t width, height, depth; /* in pixels */
	uint32_t row_pitch, depth_pitch;
	uint32_t rows; /* rows of units (all planes) per depth slice */
};

/* The bytes of a resource, shared by every opener of a shared texture, with the keyed
 * mutex that openers hand between each other. */
struct Memory {
	D3D11_RESOURCE_DIMENSION dimension;
	D3D11_TEXTURE2D_DESC desc2d{};
	D3D11_TEXTURE3D_DESC desc3d{};
	D3D11_BUFFER_DESC desc_buffer{};
	DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
	std::vector<Subresource> subs;
	std::vector<uint8_t> bytes;
	uint32_t shared_handle = 0; /* 0: not shared */

	std::mutex mutex;
	std::condition_variable cond;
	const void *holder = nullptr; /* the opener holding the keyed mutex */
	UINT64 key = 0;

	/* Lays out the subresources and allocates the bytes; false when a size is 0 or
	 * too large. */
	bool lay_out();
};

/* Registers memory under a new shared handle (stored in it). */
void share(const std::shared_ptr<Memory> &memory);
/* The memory behind a handle while any opener lives, else null. */
std::shared_ptr<Memory> shared_memory(uint32_t handle);

/* The memory of a resource made by this stand-in (null for anything else). */
std::shared_ptr<Memory> memory_of(ID3D11Resource *resource);

HRESULT create_device(const d3d11_standin_adapter &adapter, D3D_FEATURE_LEVEL level,
		      ID3D11Device **device, ID3D11DeviceContext **context);
/* The immediate context of a device on an adapter whose two-plane draws write
 * plane_value. */
ID3D11DeviceContext *create_context(uint8_t plane_value);

/* Resource objects; each takes over one reference on memory. */
ID3D11Texture2D *new_texture2d(const std::shared_ptr<Memory> &memory);
ID3D11Texture3D *new_texture3d(const std::shared_ptr<Memory> &memory);
ID3D11Buffer *new_buffer(const std::shared_ptr<Memory> &memory);
ID3D11ShaderResourceView *new_srv(ID3D11Resource *resource,
				  const D3D11_SHADER_RESOURCE_VIEW_DESC &desc);
ID3D11RenderTargetView *new_rtv(ID3D11Resource *resource,
				const D3D11_RENDER_TARGET_VIEW_DESC &desc);
ID3D11DepthStencilView *new_dsv(ID3D11Resource *resource,
				const D3D11_DEPTH_STENCIL_VIEW_DESC &desc);
ID3D11SamplerState *new_sampler(const D3D11_SAMPLER_DESC &desc);
ID3D11Query *new_query(const D3D11_QUERY_DESC &desc);
/* True when code is the stand-in compiler's bytecode for stage ('v' or 'p'). */
bool is_bytecode(const void *code, size_t size, char stage);
ID3D11VertexShader *new_vertex_shader(const void *code, size_t size);
ID3D11PixelShader *new_pixel_shader(const void *code, size_t size);
ID3D11InputLayout *new_input_layout(UINT count);

/* What the context needs of views and queries made here. */
struct RtvTarget {
	std::shared_ptr<Memory> memory;
	D3D11_RENDER_TARGET_VIEW_DESC desc;
};
bool rtv_target(ID3D11RenderTargetView *view, RtvTarget *target);
struct QueryState {
	D3D11_QUERY type;
	bool ended = false;
	uint64_t end_ns = 0;
};
QueryState *query_state(ID3D11Query *query);

uint64_t monotonic_ns();

/* Pipeline state objects (journal.cpp); each creation is journalled. */
ID3D11BlendState *new_blend_state(const D3D11_BLEND_DESC &desc);
ID3D11RasterizerState *new_raster_state(const D3D11_RASTERIZER_DESC &desc);
ID3D11DepthStencilState *new_depth_stencil_state(const D3D11_DEPTH_STENCIL_DESC &desc);

/* Appends one entry to the journal; a draw entry also keeps its record and the bytes of
 * the two constant buffers. */
void journal(const char *call, const std::string &args);
void journal_draw(const char *call, const std::string &args, const d3d11_standin_draw &draw,
		  std::vector<uint8_t> vs_constants, std::vector<uint8_t> ps_constants);
void journal_clear();
void journal_enable(bool enable);
/* printf into a std::string, for journal arguments. */
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace d3d11s

namespace d3d11s
{

/* Scripted windows, outputs and DXGI answers (display.cpp). */
struct Window {
	UINT width, height;
	HMONITOR monitor;
};
Window window_of(HWND window);
std::vector<d3d11_standin_output> outputs_of(UINT adapter);
/* Every scripted output by adapter, numbered from 1 across adapters: the number of its GDI
 * name "\\.\DISPLAY<n>". */
struct ScriptedOutput {
	UINT adapter, index, number;
	d3d11_standin_output script;
};
std::vector<ScriptedOutput> every_output();
UINT gdi_number(UINT adapter, UINT index);
bool factory5_offered();
bool tearing_offered();
/* The generation of the system's displays; a factory made in an older one is not current. */
unsigned display_generation();
bool latency_held();
void display_reset();

/* Frame-latency objects (swapchain.cpp): made signalled, signalled by each present. */
HANDLE new_latency_object();
void signal_latency_object(HANDLE handle);
IDXGISwapChain *new_swap_chain(const DXGI_SWAP_CHAIN_DESC &desc);
/* The memory of a one-level 2D texture that can be drawn into and sampled: back buffers
 * and desktop frames.  Null when the size or format does not fit. */
std::shared_ptr<Memory> image_memory(UINT width, UINT height, DXGI_FORMAT format);

/* A duplication of an output's desktop (duplication.cpp); formats null for
 * IDXGIOutput1's form, which takes any desktop format. */
HRESULT duplicate_output(UINT adapter, UINT output, IUnknown *device, UINT count,
			 const DXGI_FORMAT *formats, IDXGIOutputDuplication **out);
void desktops_reset();

} // namespace d3d11s
