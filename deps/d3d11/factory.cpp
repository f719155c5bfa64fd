/* The DXGI factory and adapters of the stand-in, answered from the scripted adapters, and
 * the two entry points that make a factory and a device. */
#include "d3d11-internal.h"

#include "util/text-convert.h"

#include <cstring>

namespace d3d11s
{
namespace
{

// One output of an adapter, described by the script as it was when the output was enumerated. The
// class implements the newest interface, while offer decides which versions a caller can see.
class Output final : public IDXGIOutput6, ComCount
{
      public:
	Output(const d3d11_standin_output &script, UINT adapter, UINT index)
	    : script_(script), adapter_(adapter), index_(index)
	{
	}
	D3D11S_UNKNOWN(IDXGIOutput)

	HRESULT GetDesc(DXGI_OUTPUT_DESC *desc) override
	{
		if (!desc)
			return E_INVALIDARG;
		if (HRESULT hr = injected("IDXGIOutput::GetDesc"))
			return hr;
		*desc = DXGI_OUTPUT_DESC{};
		// The number is looked up at each call rather than stored, so the name agrees with the
		// display configuration as currently scripted. An output no longer in the script gets
		// number 0.
		swprintf(desc->DeviceName, 32, L"\\\\.\\DISPLAY%u", gdi_number(adapter_, index_));
		desc->DesktopCoordinates = script_.desktop;
		desc->AttachedToDesktop = script_.attached;
		desc->Rotation = script_.rotation;
		desc->Monitor = script_.monitor;
		return S_OK;
	}
	HRESULT GetDesc1(DXGI_OUTPUT_DESC1 *desc) override
	{
		if (!desc)
			return E_INVALIDARG;
		if (HRESULT hr = injected("GetDesc1"))
			return hr;
		*desc = DXGI_OUTPUT_DESC1{};
		// GetDesc clears and fills only the base part, so the whole structure is cleared first. A
		// result injected for IDXGIOutput::GetDesc also comes back from here, with the colour
		// fields filled all the same.
		HRESULT hr = GetDesc(desc);
		// Colour space 0 is ordinary sRGB and is reported with 8 bits; other values are reported
		// with 10.
		desc->BitsPerColor = script_.color_space ? 10 : 8;
		desc->ColorSpace = script_.color_space;
		desc->MinLuminance = script_.min_luminance;
		desc->MaxLuminance = script_.max_luminance;
		desc->MaxFullFrameLuminance = script_.max_full_frame_luminance;
		return hr;
	}
	HRESULT DuplicateOutput(IUnknown *device, IDXGIOutputDuplication **out) override
	{
		if (HRESULT hr = injected("DuplicateOutput"))
			return hr;
		// A null format list makes duplicate_output skip its format check, so a desktop of either
		// format is accepted.
		return duplicate_output(adapter_, index_, device, 0, nullptr, out);
	}
	HRESULT DuplicateOutput1(IUnknown *device, UINT flags, UINT count,
				 const DXGI_FORMAT *formats, IDXGIOutputDuplication **out) override
	{
		if (HRESULT hr = injected("DuplicateOutput1"))
			return hr;
		// This variant needs a list, and duplicate_output returns DXGI_ERROR_UNSUPPORTED when the
		// desktop's format is not in it.
		if (flags || !count || !formats)
			return E_INVALIDARG;
		return duplicate_output(adapter_, index_, device, count, formats, out);
	}

      private:
	// The version flags are independent: a script with output5 set and output6 clear answers for
	// IDXGIOutput5 and refuses IDXGIOutput6, which lets callers' fallbacks be exercised.
	void *offer(REFIID iid)
	{
		if (iid == IID_IDXGIOutput)
			return static_cast<IDXGIOutput *>(this);
		if (iid == IID_IDXGIOutput6 && script_.output6)
			return static_cast<IDXGIOutput6 *>(this);
		if (iid == IID_IDXGIOutput5 && script_.output5)
			return static_cast<IDXGIOutput5 *>(this);
		if (iid == IID_IDXGIOutput1 && script_.output1)
			return static_cast<IDXGIOutput1 *>(this);
		return nullptr;
	}

	d3d11_standin_output script_;
	UINT adapter_, index_;
};

// A scripted adapter. D3D11CreateDevice recognises this class by its dynamic type and reads the
// device's properties from its script.
class Adapter final : public IDXGIAdapter1, ComCount
{
      public:
	Adapter(const d3d11_standin_adapter &script, std::string description, UINT index)
	    : script_(script), description_(std::move(description)), index_(index)
	{
	}
	D3D11S_UNKNOWN(IDXGIAdapter1)

	HRESULT GetDesc(DXGI_ADAPTER_DESC *desc) override
	{
		if (!desc)
			return E_INVALIDARG;
		// Returns before the structure is cleared, so the caller's contents survive the failure.
		if (script_.description_fails)
			return E_FAIL;
		*desc = DXGI_ADAPTER_DESC{};
		os_utf8_to_wcs(description_.c_str(), 0, desc->Description, 128);
		// Ends the text in the last of the 128 places, whatever the conversion wrote there.
		desc->Description[127] = 0;
		desc->VendorId = script_.vendor_id;
		desc->DeviceId = script_.device_id;
		desc->DedicatedVideoMemory = script_.dedicated_video_memory;
		desc->SharedSystemMemory = script_.shared_system_memory;
		// Must stay equal to what luid_of in the display configuration computes, index + 1, or
		// callers could not match an adapter to its display paths.
		desc->AdapterLuid.LowPart = index_ + 1;
		return S_OK;
	}
	HRESULT EnumOutputs(UINT index, IDXGIOutput **out) override
	{
		if (!out)
			return E_INVALIDARG;
		*out = nullptr;
		// Read from the script at each call, so outputs added after the adapter was made are
		// found. Enumeration ends at the first index past the list with DXGI_ERROR_NOT_FOUND.
		std::vector<d3d11_standin_output> outputs = outputs_of(index_);
		if (index >= outputs.size())
			return DXGI_ERROR_NOT_FOUND;
		*out = new Output(outputs[index], index_, index);
		return S_OK;
	}
	HRESULT GetDesc1(DXGI_ADAPTER_DESC1 *desc) override
	{
		if (!desc)
			return E_INVALIDARG;
		HRESULT hr = GetDesc(desc);
		// GetDesc does not reach this field, as it clears only the base part. Zero means that the
		// adapter is not a software one.
		if (SUCCEEDED(hr))
			desc->Flags = 0;
		return hr;
	}
	HRESULT CheckInterfaceSupport(REFIID iid, LARGE_INTEGER *version) override
	{
		// Only IDXGIDevice is answered, and only when the script gives a driver version.
		if (iid != IID_IDXGIDevice || !script_.driver_version_known)
			return DXGI_ERROR_UNSUPPORTED;
		if (HRESULT hr = injected("CheckInterfaceSupport"))
			return hr;
		// The version is optional; a null pointer just asks whether the interface is supported.
		if (version)
			version->QuadPart = (int64_t)script_.driver_version;
		return S_OK;
	}

	const d3d11_standin_adapter &script() const { return script_; }

      private:
	void *offer(REFIID iid)
	{
		if (iid == IID_IDXGIAdapter)
			return static_cast<IDXGIAdapter *>(this);
		if (iid == IID_IDXGIAdapter1)
			return static_cast<IDXGIAdapter1 *>(this);
		return nullptr;
	}

	d3d11_standin_adapter script_;
	std::string description_;
	UINT index_;
};

// Lists the adapters, makes swap chains and reports tearing support. Its adapter list and
// generation are fixed at construction, whereas the tearing and IDXGIFactory5 answers follow the
// script at the time of the call.
class Factory final : public IDXGIFactory5, ComCount
{
      public:
	D3D11S_UNKNOWN(IDXGIFactory1)

	HRESULT EnumAdapters(UINT index, IDXGIAdapter **out) override
	{
		IDXGIAdapter1 *adapter = nullptr;
		HRESULT hr = EnumAdapters1(index, &adapter);
		*out = adapter;
		return hr;
	}
	// Every successful call makes a new object, so two enumerations of the same index give
	// different pointers to equal adapters. The caller owns the reference.
	HRESULT EnumAdapters1(UINT index, IDXGIAdapter1 **out) override
	{
		if (!out)
			return E_INVALIDARG;
		*out = nullptr;
		if (index >= adapters_.size())
			return DXGI_ERROR_NOT_FOUND;
		*out = new Adapter(adapters_[index], adapter_description(index), index);
		return S_OK;
	}

	HRESULT CreateSwapChain(IUnknown *device, DXGI_SWAP_CHAIN_DESC *desc,
				IDXGISwapChain **out) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		if (!device || !desc)
			return E_INVALIDARG;
		// Recorded before the injected result and the checks on the description, so refused
		// attempts show up in the journal too.
		journal("CreateSwapChain",
			format("%ux%u %u buffers=%u effect=%u flags=0x%X", desc->BufferDesc.Width,
			       desc->BufferDesc.Height, (unsigned)desc->BufferDesc.Format,
			       desc->BufferCount, (unsigned)desc->SwapEffect, desc->Flags));
		if (HRESULT hr = injected("CreateSwapChain"))
			return hr;
		/* A flip-model chain needs two buffers at least, as in DXGI. */
		const bool flip = desc->SwapEffect == DXGI_SWAP_EFFECT_FLIP_DISCARD;
		// A flip-discard chain with one buffer is refused, while other effects accept one.
		// Multisampled buffers are refused for all effects.
		if (desc->BufferCount < (flip ? 2u : 1u) || desc->SampleDesc.Count != 1)
			return DXGI_ERROR_INVALID_CALL;
		*out = new_swap_chain(*desc);
		return *out ? S_OK : E_INVALIDARG;
	}
	HRESULT MakeWindowAssociation(HWND window, UINT flags) override
	{
		(void)window;
		(void)flags;
		return S_OK;
	}
	// Once the generation has moved on, this stays false for the factory, and the caller has to
	// create another one.
	BOOL IsCurrent() override { return generation_ == display_generation(); }
	HRESULT CheckFeatureSupport(DXGI_FEATURE feature, void *data, UINT size) override
	{
		// The result is written as a BOOL, so the size must match exactly.
		if (feature != DXGI_FEATURE_PRESENT_ALLOW_TEARING || !data || size != sizeof(BOOL))
			return E_INVALIDARG;
		*(BOOL *)data = tearing_offered();
		return S_OK;
	}

      private:
	// The switch is consulted only at the query; a pointer to IDXGIFactory5 obtained earlier keeps
	// working after it is turned off.
	void *offer(REFIID iid)
	{
		if (iid == IID_IDXGIFactory1)
			return static_cast<IDXGIFactory1 *>(this);
		if (iid == IID_IDXGIFactory5 && factory5_offered())
			return static_cast<IDXGIFactory5 *>(this);
		return nullptr;
	}

	unsigned generation_ = display_generation();

	/* The adapters as scripted when the factory was made, like a real factory's
	 * snapshot of the system. */
	std::vector<d3d11_standin_adapter> adapters_ = adapters();
};

} // namespace
} // namespace d3d11s

using namespace d3d11s;

HRESULT CreateDXGIFactory1(REFIID iid, void **factory)
{
	if (!factory)
		return E_POINTER;
	*factory = nullptr;
	announce();
	if (HRESULT hr = injected("CreateDXGIFactory1"))
		return hr;
	// Only IDXGIFactory1 can be asked for here; the newer interface is reached by a query on the
	// result.
	if (iid != IID_IDXGIFactory1)
		return E_NOINTERFACE;
	*factory = static_cast<IDXGIFactory1 *>(new Factory);
	return S_OK;
}

HRESULT D3D11CreateDevice(IDXGIAdapter *adapter, D3D_DRIVER_TYPE driver_type, void *software,
			  UINT flags, const D3D_FEATURE_LEVEL *levels, UINT num_levels,
			  UINT sdk_version, ID3D11Device **device, D3D_FEATURE_LEVEL *level,
			  ID3D11DeviceContext **context)
{
	(void)flags;
	// Both outputs are cleared before any check, so the caller finds null in them after every
	// early return.
	if (device)
		*device = nullptr;
	if (context)
		*context = nullptr;
	// Gives null for a null adapter as well as for one of another class, and both are refused
	// below. The driver type has to be unknown because the adapter is passed explicitly.
	Adapter *scripted = dynamic_cast<Adapter *>(adapter);
	if (!scripted || driver_type != D3D_DRIVER_TYPE_UNKNOWN || software ||
	    sdk_version != D3D11_SDK_VERSION || !levels || !num_levels)
		return E_INVALIDARG;
	if (HRESULT hr = injected("D3D11CreateDevice"))
		return hr;

	/* The first level asked for that the adapter reaches. */
	const D3D_FEATURE_LEVEL top = scripted->script().feature_level;
	const D3D_FEATURE_LEVEL *chosen = nullptr;
	// The caller's order decides, not the highest value. With 11_1, 11_0 and 10_1 requested and an
	// adapter reaching 11_0, the first is skipped and 11_0 chosen; the same list reversed would
	// give 10_1.
	for (UINT i = 0; i < num_levels && !chosen; i++)
		if (levels[i] <= top)
			chosen = &levels[i];
	if (!chosen)
		return DXGI_ERROR_UNSUPPORTED;
	if (level)
		*level = *chosen;
	// Without a device pointer the call only probes: the level has been reported, nothing is
	// created and the context stays null.
	if (!device)
		return S_FALSE;
	return create_device(scripted->script(), *chosen, device, context);
}
