/* Sampler states of the Direct3D 11 backend: the graphics interface's filter and address
 * codes in native terms. */
#include "d3d11-subsystem.h"

#include <cfloat>

// Turns a gs_sampler_desc into a native sampler object. The constructor keeps a copy of the
// description, translates its codes through the two converters into the Direct3D descriptor sd,
// and calls Rebuild last, because Rebuild creates the sampler from sd alone. Since sd stays in the
// object, Rebuild can run again without the caller's description.
static D3D11_FILTER ConvertGSFilter(gs_sample_filter filter)
{
	switch (raw_enum(filter)) {
	case GS_FILTER_LINEAR:
		return D3D11_FILTER_MIN_MAG_MIP_LINEAR;
	case GS_FILTER_ANISOTROPIC:
		return D3D11_FILTER_ANISOTROPIC;
	case GS_FILTER_MIN_MAG_POINT_MIP_LINEAR:
		return D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR;
	case GS_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT:
		return D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT;
	case GS_FILTER_MIN_POINT_MAG_MIP_LINEAR:
		return D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR;
	case GS_FILTER_MIN_LINEAR_MAG_MIP_POINT:
		return D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT;
	case GS_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR:
		return D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR;
	case GS_FILTER_MIN_MAG_LINEAR_MIP_POINT:
		return D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT;
	// A code not listed above ends in point sampling rather than an error.
	default:
		return D3D11_FILTER_MIN_MAG_MIP_POINT;
	}
}

static D3D11_TEXTURE_ADDRESS_MODE ConvertGSAddressMode(gs_address_mode mode)
{
	switch (raw_enum(mode)) {
	case GS_ADDRESS_CLAMP:
		return D3D11_TEXTURE_ADDRESS_CLAMP;
	case GS_ADDRESS_MIRROR:
		return D3D11_TEXTURE_ADDRESS_MIRROR;
	case GS_ADDRESS_BORDER:
		return D3D11_TEXTURE_ADDRESS_BORDER;
	case GS_ADDRESS_MIRRORONCE:
		return D3D11_TEXTURE_ADDRESS_MIRROR_ONCE;
	// Unlisted address codes fall back to wrapping.
	default:
		return D3D11_TEXTURE_ADDRESS_WRAP;
	}
}

gs_sampler_state::gs_sampler_state(gs_device_t *device, const gs_sampler_desc *desc)
    : gs_obj(device, gs_type::gs_sampler_state), info(*desc)
{
	sd.Filter = ConvertGSFilter(desc->filter);
	sd.AddressU = ConvertGSAddressMode(desc->address_u);
	sd.AddressV = ConvertGSAddressMode(desc->address_v);
	sd.AddressW = ConvertGSAddressMode(desc->address_w);
	sd.MipLODBias = 0.0f;
	// Direct3D reads this only for anisotropic filters, so its value has no effect on the other
	// ones.
	sd.MaxAnisotropy = (UINT)desc->max_anisotropy;
	// Consulted by comparison filters, none of which ConvertGSFilter returns.
	sd.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
	/* Red in the least significant byte, alpha in the most significant. */
	for (int i = 0; i < 4; i++)
		sd.BorderColor[i] = (float)((desc->border_color >> (8 * i)) & 0xFF) / 255.0f;
	sd.MinLOD = 0.0f;
	// With no upper limit, sampling may reach the smallest mip level.
	sd.MaxLOD = FLT_MAX;
	Rebuild();
}

void gs_sampler_state::Rebuild()
{
	HRESULT hr = device->device->CreateSamplerState(&sd, state.Assign());
	// When the constructor made the call, the throw means that no sampler object comes into being.
	if (FAILED(hr))
		throw HRError("Failed to create sampler state", hr);
}
