/* The device of the stand-in: creation of buffers, textures, views, samplers and queries
 * in memory, shared-handle opening, and the support questions answered from the adapter's
 * script. */
#include "d3d11-internal.h"

#include <cstring>

namespace d3d11s
{
namespace
{

/* Copies initial data into a fresh resource, one subresource per entry; a row never reads
 * more than the caller's pitch. */
void fill(Memory &m, const D3D11_SUBRESOURCE_DATA *data)
{
	// Null data ends the loop at once and leaves the bytes as lay_out made them. Otherwise the
	// caller must supply one entry per subresource, in the order of subs.
	for (size_t i = 0; data && i < m.subs.size(); i++) {
		const Subresource &sub = m.subs[i];
		const uint8_t *src = static_cast<const uint8_t *>(data[i].pSysMem);
		const UINT pitch = data[i].SysMemPitch, slice = data[i].SysMemSlicePitch;
		// Rows count units over all planes, so block formats copy rows of blocks and a planar
		// chroma plane is read straight after the luma at the same pitch. With a source pitch of
		// 200 and a row pitch of 256, 200 bytes are copied and the other 56 stay as they were. The
		// slice pitch matters only from the second depth slice on.
		for (uint32_t z = 0; z < sub.depth; z++)
			for (uint32_t row = 0; row < sub.rows; row++)
				memcpy(&m.bytes[sub.offset + (size_t)z * sub.depth_pitch +
						(size_t)row * sub.row_pitch],
				       src + (size_t)z * slice + (size_t)row * pitch,
				       pitch < sub.row_pitch ? pitch : sub.row_pitch);
	}
}

bool has_null_data(const Memory &m, const D3D11_SUBRESOURCE_DATA *data)
{
	// Walks subs, so lay_out must have run before; it must itself run before fill, which reads
	// through each pointer unchecked.
	for (size_t i = 0; data && i < m.subs.size(); i++)
		if (!data[i].pSysMem)
			return true;
	return false;
}

/* CPU access and usage must agree as on the real interface. */
bool usage_fits(D3D11_USAGE usage, UINT cpu, UINT bind)
{
	// Dynamic resources need exactly write access, so read and write together are refused. Staging
	// resources need some CPU access and no bind flags; the remaining usages allow no CPU access.
	switch (usage) {
	case D3D11_USAGE_DEFAULT:
		return cpu == 0;
	case D3D11_USAGE_DYNAMIC:
		return cpu == D3D11_CPU_ACCESS_WRITE;
	case D3D11_USAGE_STAGING:
		return bind == 0 && cpu != 0;
	default:
		return cpu == 0;
	}
}

// Both interface bases share one reference count, since the macro's overrides serve the two of
// them. IUnknown is answered through ID3D11Device1 whichever base is asked, so identity
// comparisons hold.
class Device final : public ID3D11Device1, public IDXGIDevice1, ComCount
{
      public:
	// The adapter script is copied, so later changes to the script do not alter the answers of a
	// living device.
	Device(const d3d11_standin_adapter &adapter, D3D_FEATURE_LEVEL level)
	    : adapter_(adapter), level_(level), context_(create_context(adapter.plane_value))
	{
	}
	// Drops only the device's own reference; a context the caller still holds outlives the device.
	~Device() override { context_->Release(); }

	D3D11S_UNKNOWN(ID3D11Device1)

	HRESULT CreateBuffer(const D3D11_BUFFER_DESC *desc, const D3D11_SUBRESOURCE_DATA *data,
			     ID3D11Buffer **out) override
	{
		if (!desc || !out)
			return E_INVALIDARG;
		*out = nullptr;
		if (HRESULT hr = injected("CreateBuffer"))
			return hr;
		auto m = std::make_shared<Memory>();
		// The dimension and description must be set before lay_out, which has nothing else to work
		// from.
		m->dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
		m->desc_buffer = *desc;
		// lay_out stands last so that nothing is allocated for a description already refused.
		if (!usage_fits(desc->Usage, desc->CPUAccessFlags, desc->BindFlags) ||
		    (data && !data->pSysMem) || !m->lay_out())
			return E_INVALIDARG;
		// Copies as many bytes as lay_out allocated, so the caller's block must be at least that
		// large; the pitches in data are not used.
		if (data)
			memcpy(m->bytes.data(), data->pSysMem, m->bytes.size());
		*out = new_buffer(m);
		return S_OK;
	}

	HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC *desc,
				const D3D11_SUBRESOURCE_DATA *data, ID3D11Texture2D **out) override
	{
		if (!desc || !out)
			return E_INVALIDARG;
		*out = nullptr;
		if (HRESULT hr = injected("CreateTexture2D"))
			return hr;
		auto m = std::make_shared<Memory>();
		m->dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
		m->desc2d = *desc;
		const bool cube = desc->MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE;
		const bool shared = desc->MiscFlags & (D3D11_RESOURCE_MISC_SHARED |
						       D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX);
		// The order matters: has_null_data needs the subresources that lay_out makes. A cube needs
		// whole sets of six faces, so array sizes 6 and 12 pass and 8 does not.
		if (!usage_fits(desc->Usage, desc->CPUAccessFlags, desc->BindFlags) ||
		    desc->SampleDesc.Count != 1 || (cube && desc->ArraySize % 6) || !m->lay_out() ||
		    has_null_data(*m, data))
			return E_INVALIDARG;
		// Planar formats depend on the adapter's script, as in CheckFormatSupport, so the two
		// calls agree.
		if (format_info(desc->Format).planar && !planar_supported(desc->Format))
			return E_INVALIDARG;
		// Filled before sharing, so that nobody can open the handle and see memory without its
		// initial data.
		fill(*m, data);
		if (shared)
			share(m);
		*out = new_texture2d(m);
		return S_OK;
	}

	HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC *desc,
				const D3D11_SUBRESOURCE_DATA *data, ID3D11Texture3D **out) override
	{
		if (!desc || !out)
			return E_INVALIDARG;
		*out = nullptr;
		if (HRESULT hr = injected("CreateTexture3D"))
			return hr;
		auto m = std::make_shared<Memory>();
		m->dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
		m->desc3d = *desc;
		// Planar formats are refused for volumes whatever the adapter's script says.
		if (!usage_fits(desc->Usage, desc->CPUAccessFlags, desc->BindFlags) ||
		    format_info(desc->Format).planar || !m->lay_out() || has_null_data(*m, data))
			return E_INVALIDARG;
		fill(*m, data);
		if (desc->MiscFlags &
		    (D3D11_RESOURCE_MISC_SHARED | D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX))
			share(m);
		*out = new_texture3d(m);
		return S_OK;
	}

	HRESULT CreateShaderResourceView(ID3D11Resource *resource,
					 const D3D11_SHADER_RESOURCE_VIEW_DESC *desc,
					 ID3D11ShaderResourceView **out) override
	{
		// The description is required; there is no default view derived from the resource.
		if (!out || !desc || !memory_of(resource))
			return E_INVALIDARG;
		*out = nullptr;
		if (HRESULT hr = injected("CreateShaderResourceView"))
			return hr;
		*out = new_srv(resource, *desc);
		return S_OK;
	}

	HRESULT CreateRenderTargetView(ID3D11Resource *resource,
				       const D3D11_RENDER_TARGET_VIEW_DESC *desc,
				       ID3D11RenderTargetView **out) override
	{
		std::shared_ptr<Memory> m = memory_of(resource);
		// Buffers and volumes created here leave desc2d zeroed, so the bind flag test refuses them
		// as well as textures without the flag.
		if (!out || !desc || !m || !(m->desc2d.BindFlags & D3D11_BIND_RENDER_TARGET))
			return E_INVALIDARG;
		*out = nullptr;
		if (HRESULT hr = injected("CreateRenderTargetView"))
			return hr;
		// The slices must end inside the array: with 6 slices, first 5 and size 1 passes, while
		// first 5 and size 2 reaches 7 and fails. This follows the failure rules, so an injected
		// failure wins over a bad range.
		if (desc->MipSlice >= m->desc2d.MipLevels ||
		    desc->FirstArraySlice + desc->ArraySize > m->desc2d.ArraySize)
			return E_INVALIDARG;
		*out = new_rtv(resource, *desc);
		return S_OK;
	}

	HRESULT CreateDepthStencilView(ID3D11Resource *resource,
				       const D3D11_DEPTH_STENCIL_VIEW_DESC *desc,
				       ID3D11DepthStencilView **out) override
	{
		std::shared_ptr<Memory> m = memory_of(resource);
		// As for render targets, only 2D textures can pass, because the flag is read from desc2d.
		if (!out || !desc || !m || !(m->desc2d.BindFlags & D3D11_BIND_DEPTH_STENCIL))
			return E_INVALIDARG;
		*out = nullptr;
		if (HRESULT hr = injected("CreateDepthStencilView"))
			return hr;
		*out = new_dsv(resource, *desc);
		return S_OK;
	}

	HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC *desc,
				   ID3D11SamplerState **out) override
	{
		if (!desc || !out)
			return E_INVALIDARG;
		*out = nullptr;
		if (HRESULT hr = injected("CreateSamplerState"))
			return hr;
		*out = new_sampler(*desc);
		return S_OK;
	}

	HRESULT CreateVertexShader(const void *code, size_t size, void *linkage,
				   ID3D11VertexShader **out) override
	{
		// Class linkage is not supported, and bytecode made for the other stage is refused.
		if (!out || linkage || !is_bytecode(code, size, 'v'))
			return E_INVALIDARG;
		*out = nullptr;
		if (HRESULT hr = injected("CreateVertexShader"))
			return hr;
		*out = new_vertex_shader(code, size);
		return S_OK;
	}

	HRESULT CreatePixelShader(const void *code, size_t size, void *linkage,
				  ID3D11PixelShader **out) override
	{
		if (!out || linkage || !is_bytecode(code, size, 'p'))
			return E_INVALIDARG;
		*out = nullptr;
		if (HRESULT hr = injected("CreatePixelShader"))
			return hr;
		*out = new_pixel_shader(code, size);
		return S_OK;
	}

	HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC *elements, UINT count,
				  const void *code, size_t size, ID3D11InputLayout **out) override
	{
		// The bytecode must be a vertex shader's. Elements are checked just for a semantic name,
		// and the layout object receives only their count.
		if (!out || !elements || !count || !is_bytecode(code, size, 'v'))
			return E_INVALIDARG;
		for (UINT i = 0; i < count; i++)
			if (!elements[i].SemanticName)
				return E_INVALIDARG;
		*out = nullptr;
		if (HRESULT hr = injected("CreateInputLayout"))
			return hr;
		*out = new_input_layout(count);
		return S_OK;
	}

	HRESULT CreateBlendState(const D3D11_BLEND_DESC *desc, ID3D11BlendState **out) override
	{
		return create_state("CreateBlendState", desc, out, new_blend_state);
	}

	HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC *desc,
				      ID3D11RasterizerState **out) override
	{
		return create_state("CreateRasterizerState", desc, out, new_raster_state);
	}

	HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC *desc,
					ID3D11DepthStencilState **out) override
	{
		return create_state("CreateDepthStencilState", desc, out, new_depth_stencil_state);
	}

	HRESULT CreateQuery(const D3D11_QUERY_DESC *desc, ID3D11Query **out) override
	{
		if (!desc || !out)
			return E_INVALIDARG;
		*out = nullptr;
		if (HRESULT hr = injected("CreateQuery"))
			return hr;
		*out = new_query(*desc);
		return S_OK;
	}

	HRESULT OpenSharedResource(HANDLE handle, REFIID iid, void **out) override
	{
		// Both open calls share one path but pass their own names, so a failure rule can hit one
		// and spare the other.
		return open_shared("OpenSharedResource", handle, iid, out);
	}
	HRESULT OpenSharedResource1(HANDLE handle, REFIID iid, void **out) override
	{
		return open_shared("OpenSharedResource1", handle, iid, out);
	}

	HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT *support) override
	{
		if (!support)
			return E_INVALIDARG;
		*support = 0;
		// A unit size of 0 marks a format that format_info does not know.
		if (!format_info(format).unit_bytes)
			return E_FAIL;
		// Support was zeroed above, so a caller that ignores the result still sees no
		// capabilities.
		if (format_info(format).planar && !planar_supported(format))
			return E_FAIL;
		*support = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET;
		return S_OK;
	}

	HRESULT CheckFeatureSupport(D3D11_FEATURE feature, void *data, UINT size) override
	{
		// The size must match exactly. Only ExtendedResourceSharing is written; the other fields
		// keep what the caller put there.
		if (feature != D3D11_FEATURE_D3D11_OPTIONS || !data ||
		    size != sizeof(D3D11_FEATURE_DATA_D3D11_OPTIONS))
			return E_INVALIDARG;
		static_cast<D3D11_FEATURE_DATA_D3D11_OPTIONS *>(data)->ExtendedResourceSharing =
		    adapter_.extended_sharing;
		return S_OK;
	}

	HRESULT GetDeviceRemovedReason() override { return removed_reason(); }

	void GetImmediateContext(ID3D11DeviceContext **out) override
	{
		// The caller gets a reference of its own and must release it.
		context_->AddRef();
		*out = context_;
	}

	D3D_FEATURE_LEVEL GetFeatureLevel() override { return level_; }

	HRESULT SetMaximumFrameLatency(UINT frames) override
	{
		// 16 is accepted and 17 refused; the value itself is not stored.
		if (frames > 16)
			return E_INVALIDARG;
		return injected("SetMaximumFrameLatency");
	}

      private:
	void *offer(REFIID iid)
	{
		// The basic device interface is offered whatever the script says, while the two newer ones
		// can be scripted away to act as an older system. Each cast matters: the DXGI base lies at
		// another address within the object, and the result travels as a void pointer.
		if (iid == IID_ID3D11Device)
			return static_cast<ID3D11Device *>(this);
		if (iid == IID_ID3D11Device1 && adapter_.device1)
			return static_cast<ID3D11Device1 *>(this);
		if (iid == IID_IDXGIDevice1 && adapter_.dxgi_device1)
			return static_cast<IDXGIDevice1 *>(this);
		return nullptr;
	}

	bool planar_supported(DXGI_FORMAT format) const
	{
		// Every format other than NV12 gets the P010 answer, so ask only after format_info has
		// said the format is planar.
		return format == DXGI_FORMAT_NV12 ? adapter_.nv12 : adapter_.p010;
	}

	// The common path of the three pipeline state calls: check, clear the output, ask the failure
	// rules under the call's name, then let make build the object.
	template <class Desc, class State>
	static HRESULT create_state(const char *call, const Desc *desc, State **out,
				    State *(*make)(const Desc &))
	{
		if (!desc || !out)
			return E_INVALIDARG;
		*out = nullptr;
		if (HRESULT hr = injected(call))
			return hr;
		*out = make(*desc);
		return S_OK;
	}

	HRESULT open_shared(const char *call, HANDLE handle, REFIID iid, void **out)
	{
		if (!out)
			return E_INVALIDARG;
		*out = nullptr;
		if (HRESULT hr = injected(call))
			return hr;
		// Registry handles are 32 bits wide, so the pointer-sized handle is narrowed before the
		// lookup.
		std::shared_ptr<Memory> m = shared_memory((uint32_t)(uintptr_t)handle);
		// The new texture object wraps the same Memory, so writes through one opener show in the
		// others and they share the keyed mutex. The interface asked for must match the dimension.
		if (m && iid == IID_ID3D11Texture2D &&
		    m->dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D)
			*out = new_texture2d(m);
		else if (m && iid == IID_ID3D11Texture3D &&
			 m->dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
			*out = new_texture3d(m);
		// An unknown handle, a dead resource and a wrong interface all leave the output null and
		// end here alike.
		return *out ? S_OK : E_INVALIDARG;
	}

	d3d11_standin_adapter adapter_;
	D3D_FEATURE_LEVEL level_;
	// Holds one reference from creation until the destructor.
	ID3D11DeviceContext *context_;
};

} // namespace

HRESULT create_device(const d3d11_standin_adapter &adapter, D3D_FEATURE_LEVEL level,
		      ID3D11Device **device, ID3D11DeviceContext **context)
{
	// The device's first reference goes to the caller through the output, so no AddRef is needed
	// here. The context is optional, and its reference is separate from the device's own.
	Device *d = new Device(adapter, level);
	*device = static_cast<ID3D11Device1 *>(d);
	if (context)
		d->GetImmediateContext(context);
	return S_OK;
}

} // namespace d3d11s
