/* The immutable state objects of the pipeline: the conversions from the graphics
 * interface's values, the three caches keyed by the render settings, and applying them
 * before a draw. */
#include "d3d11-subsystem.h"

namespace
{

// Each table is indexed directly by the caller's number, so its order has to follow the
// interface's codes: 4 gives SRC_ALPHA, 10 gives SRC_ALPHA_SAT, and 11 or more falls back to ONE.
// Inserting an entry in the middle would shift the meaning of every later code.
D3D11_BLEND ConvertGSBlendType(uint32_t v)
{
	static const D3D11_BLEND table[] = {
	    D3D11_BLEND_ZERO,		D3D11_BLEND_ONE,	   D3D11_BLEND_SRC_COLOR,
	    D3D11_BLEND_INV_SRC_COLOR,	D3D11_BLEND_SRC_ALPHA,	   D3D11_BLEND_INV_SRC_ALPHA,
	    D3D11_BLEND_DEST_COLOR,	D3D11_BLEND_INV_DEST_COLOR, D3D11_BLEND_DEST_ALPHA,
	    D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_SRC_ALPHA_SAT,
	};
	return v < sizeof(table) / sizeof(table[0]) ? table[v] : D3D11_BLEND_ONE;
}

D3D11_BLEND_OP ConvertGSBlendOpType(uint32_t v)
{
	static const D3D11_BLEND_OP table[] = {D3D11_BLEND_OP_ADD, D3D11_BLEND_OP_SUBTRACT,
					       D3D11_BLEND_OP_REV_SUBTRACT, D3D11_BLEND_OP_MIN,
					       D3D11_BLEND_OP_MAX};
	return v < sizeof(table) / sizeof(table[0]) ? table[v] : D3D11_BLEND_OP_ADD;
}

// Serves both the depth test and the stencil test of each face. The order differs from Direct3D's
// own numbering, so a plain cast would not do: value 2 is LESS_EQUAL here, while Direct3D numbers
// EQUAL ahead of it. An unknown value gives NEVER, which rejects every pixel.
D3D11_COMPARISON_FUNC ConvertGSDepthTest(gs_depth_test test)
{
	static const D3D11_COMPARISON_FUNC table[] = {
	    D3D11_COMPARISON_NEVER,	    D3D11_COMPARISON_LESS,    D3D11_COMPARISON_LESS_EQUAL,
	    D3D11_COMPARISON_EQUAL,	    D3D11_COMPARISON_GREATER_EQUAL, D3D11_COMPARISON_GREATER,
	    D3D11_COMPARISON_NOT_EQUAL, D3D11_COMPARISON_ALWAYS,
	};
	uint32_t v = raw_enum(test);
	return v < sizeof(table) / sizeof(table[0]) ? table[v] : D3D11_COMPARISON_NEVER;
}

D3D11_STENCIL_OP ConvertGSStencilOp(gs_stencil_op_type op)
{
	// INCR and DECR are Direct3D's wrapping forms, not the saturating ones: incrementing 255 gives
	// 0.
	static const D3D11_STENCIL_OP table[] = {
	    D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_ZERO, D3D11_STENCIL_OP_REPLACE,
	    D3D11_STENCIL_OP_INCR, D3D11_STENCIL_OP_DECR, D3D11_STENCIL_OP_INVERT,
	};
	uint32_t v = raw_enum(op);
	return v < sizeof(table) / sizeof(table[0]) ? table[v] : D3D11_STENCIL_OP_KEEP;
}

D3D11_CULL_MODE ConvertGSCullMode(gs_cull_mode mode)
{
	switch (raw_enum(mode)) {
	case GS_FRONT:
		return D3D11_CULL_FRONT;
	case GS_NEITHER:
		return D3D11_CULL_NONE;
	// Takes GS_BACK and any value outside the enumeration.
	default:
		return D3D11_CULL_BACK;
	}
}

D3D11_DEPTH_STENCILOP_DESC ConvertStencilSide(const StencilSide &side)
{
	// The struct starts uninitialised, which holds only as long as all four members are assigned
	// here.
	D3D11_DEPTH_STENCILOP_DESC desc;
	desc.StencilFailOp = ConvertGSStencilOp(side.fail);
	desc.StencilDepthFailOp = ConvertGSStencilOp(side.zfail);
	desc.StencilPassOp = ConvertGSStencilOp(side.zpass);
	desc.StencilFunc = ConvertGSDepthTest(side.test);
	return desc;
}

/* The first entry of an equal key whose object exists, or a new one made by create. */
template <class Entry, class Key, class Create>
Entry &find_or_create(std::vector<Entry> &cache, const Key &key, Create create)
{
	// A linear search; an entry whose object has been released is passed over even when its key
	// matches.
	for (Entry &entry : cache)
		if (entry.key == key && entry.state)
			return entry;
	// When create throws, nothing has been added yet. Adding may move the whole vector, so a
	// reference returned earlier must not be kept across another call; the native object pointers
	// stay valid.
	cache.push_back(create());
	return cache.back();
}

BlendStateEntry CreateBlendStateEntry(gs_device_t *device, const BlendState &key)
{
	BlendStateEntry entry;
	entry.key = key;
	D3D11_BLEND_DESC &bd = entry.bd;
	// Zeroing also leaves IndependentBlendEnable off, so Direct3D applies the first target's
	// settings to all targets.
	memset(&bd, 0, sizeof(bd));
	for (D3D11_RENDER_TARGET_BLEND_DESC &rt : bd.RenderTarget) {
		rt.BlendEnable = key.blendEnabled;
		rt.SrcBlend = ConvertGSBlendType(key.srcFactorC);
		rt.DestBlend = ConvertGSBlendType(key.destFactorC);
		rt.BlendOp = ConvertGSBlendOpType(key.op);
		rt.SrcBlendAlpha = ConvertGSBlendType(key.srcFactorA);
		rt.DestBlendAlpha = ConvertGSBlendType(key.destFactorA);
		rt.BlendOpAlpha = rt.BlendOp;
		// One bit per channel: red and blue alone give 1 | 4 = 5, all four give 15.
		rt.RenderTargetWriteMask = (key.redEnabled ? 1 : 0) | (key.greenEnabled ? 2 : 0) |
					   (key.blueEnabled ? 4 : 0) | (key.alphaEnabled ? 8 : 0);
	}
	HRESULT hr = device->device->CreateBlendState(&bd, entry.state.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create blend state", hr);
	return entry;
}

RasterStateEntry CreateRasterStateEntry(gs_device_t *device, const RasterState &key)
{
	RasterStateEntry entry;
	entry.key = key;
	D3D11_RASTERIZER_DESC &rd = entry.rd;
	memset(&rd, 0, sizeof(rd));
	rd.FillMode = D3D11_FILL_SOLID;
	rd.CullMode = ConvertGSCullMode(key.cullMode);
	// Decides which winding counts as front, and so what the cull mode above removes.
	rd.FrontCounterClockwise = true;
	// Has to be set explicitly, since the zeroed description would turn depth clipping off.
	rd.DepthClipEnable = true;
	rd.ScissorEnable = key.scissorEnabled;
	HRESULT hr = device->device->CreateRasterizerState(&rd, entry.state.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create rasterizer state", hr);
	return entry;
}

DepthStencilStateEntry CreateDepthStencilStateEntry(gs_device_t *device, const ZStencilState &key)
{
	DepthStencilStateEntry entry;
	entry.key = key;
	D3D11_DEPTH_STENCIL_DESC &dsd = entry.dsd;
	memset(&dsd, 0, sizeof(dsd));
	dsd.DepthEnable = key.depthEnabled;
	dsd.DepthWriteMask =
	    key.depthWriteEnabled ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
	dsd.DepthFunc = ConvertGSDepthTest(key.depthFunc);
	dsd.StencilEnable = key.stencilEnabled;
	dsd.StencilReadMask = 0xFF;
	// With a mask of 0 the stencil test still runs, but no operation can change the buffer.
	dsd.StencilWriteMask = key.stencilWriteEnabled ? 0xFF : 0x00;
	dsd.FrontFace = ConvertStencilSide(key.stencilFront);
	dsd.BackFace = ConvertStencilSide(key.stencilBack);
	HRESULT hr = device->device->CreateDepthStencilState(&dsd, entry.state.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create depth stencil state", hr);
	return entry;
}

} // namespace

void ApplyBlendState(gs_device_t *device)
{
	if (!device->blendStateChanged)
		return;
	BlendStateEntry &entry = find_or_create(device->blendStates, device->blendState, [&] {
		return CreateBlendStateEntry(device, device->blendState);
	});
	// The current pointer holds no reference of its own; it relies on the cache entry keeping the
	// object alive. A setting changed and then changed back before the draw finds the same object,
	// so no bind is issued.
	if (entry.state.Get() != device->curBlendState) {
		// No entry of the blend table reads the constant factor, so these values do not affect the
		// result; the full sample mask leaves every sample enabled.
		const float factor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
		device->context->OMSetBlendState(entry.state.Get(), factor, 0xFFFFFFFF);
		device->curBlendState = entry.state.Get();
	}
	device->blendStateChanged = false;
}

void ApplyRasterState(gs_device_t *device)
{
	if (!device->rasterStateChanged)
		return;
	RasterStateEntry &entry = find_or_create(device->rasterStates, device->rasterState, [&] {
		return CreateRasterStateEntry(device, device->rasterState);
	});
	if (entry.state.Get() != device->curRasterState) {
		device->context->RSSetState(entry.state.Get());
		device->curRasterState = entry.state.Get();
	}
	// Cleared last, so an error thrown while creating the object leaves the state to be tried
	// again at the next call.
	device->rasterStateChanged = false;
}

void ApplyDepthStencilState(gs_device_t *device)
{
	if (!device->zstencilStateChanged)
		return;
	// The key compares every field, so two settings that differ only in stencil operations get
	// separate entries even while stencil is disabled.
	DepthStencilStateEntry &entry =
	    find_or_create(device->zstencilStates, device->zstencilState, [&] {
		    return CreateDepthStencilStateEntry(device, device->zstencilState);
	    });
	if (entry.state.Get() != device->curDepthStencilState) {
		// The stencil reference is fixed at 0: tests compare against 0 and REPLACE writes 0.
		device->context->OMSetDepthStencilState(entry.state.Get(), 0);
		device->curDepthStencilState = entry.state.Get();
	}
	device->zstencilStateChanged = false;
}
