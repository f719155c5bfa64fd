/* The immediate context of the stand-in: mapping, copies, updates and clears act on the
 * resources' memory and refuse anything outside a resource; timestamp queries read
 * CLOCK_MONOTONIC; pipeline calls and draws go to the journal. */
#include "d3d11-internal.h"

#include <cmath>
#include <cstring>

namespace d3d11s
{
namespace
{

// A box with its depth-zero corner at x, y, z and size w, h, d. For block formats
// CopySubresourceRegion divides x, y, w and h by the block size first; z and d stay slice counts.
struct Region {
	uint32_t x, y, z, w, h, d; /* in units (pixels or blocks) */
};

/* Copies a region of units row by row; planar memory is only copied whole. */
void copy_region(Memory &dst, const Subresource &ds, uint32_t dx, uint32_t dy, uint32_t dz,
		 const Memory &src, const Subresource &ss, const Region &r, uint32_t unit_bytes)
{
	// The caller must have checked both boxes against their subresources, since there is no bounds
	// check here. Offsets are widened to size_t before multiplying so that large resources do not
	// overflow 32 bits.
	for (uint32_t z = 0; z < r.d; z++)
		for (uint32_t row = 0; row < r.h; row++) {
			size_t from = ss.offset + (size_t)(r.z + z) * ss.depth_pitch +
				      (size_t)(r.y + row) * ss.row_pitch + (size_t)r.x * unit_bytes;
			size_t to = ds.offset + (size_t)(dz + z) * ds.depth_pitch +
				    (size_t)(dy + row) * ds.row_pitch + (size_t)dx * unit_bytes;
			// Source and target may be regions of the same resource, so a row can overlap itself;
			// memmove copes with that where memcpy would not.
			memmove(&dst.bytes[to], &src.bytes[from], (size_t)r.w * unit_bytes);
		}
}

// Works on the raw float bits: the exponent is rebiased from 127 to 15 by taking off 112, and the
// mantissa is cut from 23 bits to 10 without rounding. For 1.0f, exp is 127 and mant is 0, which
// gives 15 << 10, or 0x3C00.
uint16_t half_from_float(float f)
{
	uint32_t x;
	memcpy(&x, &f, 4);
	uint32_t sign = (x >> 16) & 0x8000, exp = (x >> 23) & 0xFF, mant = x & 0x7FFFFF;
	// An exponent under 113 would need a subnormal half, so the value becomes a zero that keeps
	// its sign.
	if (exp < 113)
		return (uint16_t)sign;
	// 142 rebiases to 30, the largest exponent of a finite half; anything above turns into
	// infinity with the same sign.
	if (exp > 142)
		return (uint16_t)(sign | 0x7C00);
	return (uint16_t)(sign | ((exp - 112) << 10) | (mant >> 13));
}

/* One pixel of a colour in a format; false for formats a clear does not know. */
bool encode(DXGI_FORMAT format, const FLOAT c[4], uint8_t out[16])
{
	// Normalised channels are clamped to 0..1 before scaling, so a colour of 1.5 gives 255 instead
	// of wrapping in the cast. lrintf rounds to nearest in the default mode: 0.25 gives 63.75,
	// stored as 64.
	auto u8 = [](float v) { return (uint8_t)lrintf((v < 0 ? 0 : v > 1 ? 1 : v) * 255.0f); };
	auto u16 = [](float v) { return (uint16_t)lrintf((v < 0 ? 0 : v > 1 ? 1 : v) * 65535.0f); };
	switch (format) {
	case DXGI_FORMAT_R8G8B8A8_TYPELESS:
	case DXGI_FORMAT_R8G8B8A8_UNORM:
	case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
		for (int i = 0; i < 4; i++)
			out[i] = u8(c[i]);
		return true;
	case DXGI_FORMAT_B8G8R8A8_TYPELESS:
	case DXGI_FORMAT_B8G8R8A8_UNORM:
	case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
	case DXGI_FORMAT_B8G8R8X8_TYPELESS:
	case DXGI_FORMAT_B8G8R8X8_UNORM:
	case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
		// The bytes lie in memory as blue, green, red, alpha while c is in red, green, blue, alpha
		// order. Pure red with alpha 1 becomes 0, 0, 255, 255.
		out[0] = u8(c[2]);
		out[1] = u8(c[1]);
		out[2] = u8(c[0]);
		out[3] = u8(c[3]);
		return true;
	case DXGI_FORMAT_R8_UNORM:
		out[0] = u8(c[0]);
		return true;
	case DXGI_FORMAT_A8_UNORM:
		out[0] = u8(c[3]);
		return true;
	case DXGI_FORMAT_R8G8_UNORM:
		out[0] = u8(c[0]);
		out[1] = u8(c[1]);
		return true;
	case DXGI_FORMAT_R16_UNORM:
	case DXGI_FORMAT_R16G16_UNORM:
	case DXGI_FORMAT_R16G16B16A16_UNORM: {
		// The channel count decides how many 2-byte values are written; out has room for 16 bytes,
		// and the largest format here fills 8 of them.
		int n = format == DXGI_FORMAT_R16_UNORM      ? 1
			: format == DXGI_FORMAT_R16G16_UNORM ? 2
							     : 4;
		for (int i = 0; i < n; i++) {
			uint16_t v = u16(c[i]);
			memcpy(out + 2 * i, &v, 2);
		}
		return true;
	}
	case DXGI_FORMAT_R16_FLOAT:
	case DXGI_FORMAT_R16G16_FLOAT:
	case DXGI_FORMAT_R16G16B16A16_FLOAT: {
		int n = format == DXGI_FORMAT_R16_FLOAT      ? 1
			: format == DXGI_FORMAT_R16G16_FLOAT ? 2
							     : 4;
		for (int i = 0; i < n; i++) {
			uint16_t v = half_from_float(c[i]);
			memcpy(out + 2 * i, &v, 2);
		}
		return true;
	}
	case DXGI_FORMAT_R32_FLOAT:
	case DXGI_FORMAT_R32G32_FLOAT:
	case DXGI_FORMAT_R32G32B32A32_FLOAT: {
		int n = format == DXGI_FORMAT_R32_FLOAT      ? 1
			: format == DXGI_FORMAT_R32G32_FLOAT ? 2
							     : 4;
		// Float formats take the colour unclamped, so values below 0 or above 1 reach the resource
		// as they are.
		memcpy(out, c, 4 * n);
		return true;
	}
	default:
		return false;
	}
}

/* A GPU's timestamp counter never stands still between two queries: the clock's reading,
 * or one more than the last stamp when the clock has not moved. */
uint64_t timestamp_ns()
{
	// Shared by the whole process, so stamps rise strictly across contexts and threads, not just
	// within one query.
	static std::atomic<uint64_t> last{0};
	uint64_t now = monotonic_ns(), prev = last.load();
	uint64_t stamp;
	do {
		// A failed exchange reloads prev with the stamp another thread stored, and the loop works
		// out a new one from it. With now at 100 and last at 100 the stamp is 101; a second caller
		// with the same reading then gets 102.
		stamp = now > prev ? now : prev + 1;
	} while (!last.compare_exchange_weak(prev, stamp));
	return stamp;
}

/* One reference held on a bound object whose memory a draw or clear reads. */
template <class T> class Held
{
      public:
	Held() = default;
	// A copy would share one reference between two holders, and both would release it.
	Held(const Held &) = delete;
	Held &operator=(const Held &) = delete;
	~Held() { set(nullptr); }
	void set(T *p)
	{
		// The new object is referenced before the old one is released. Binding the same pointer
		// again would otherwise drop what may be its last reference and leave p_ pointing at a
		// deleted object.
		if (p)
			p->AddRef();
		if (p_)
			p_->Release();
		p_ = p;
	}
	T *get() const { return p_; }

      private:
	T *p_ = nullptr;
};

// GetResource hands back an extra reference, which is released once the memory is found. The
// returned shared_ptr keeps the bytes alive independently of that reference. view must not be
// null.
std::shared_ptr<Memory> view_memory(ID3D11View *view)
{
	ID3D11Resource *resource = nullptr;
	view->GetResource(&resource);
	std::shared_ptr<Memory> m = memory_of(resource);
	resource->Release();
	return m;
}

// Returns a copy of the contents, so later maps or updates of the buffer do not change what was
// taken. A null buffer, or one without memory, gives an empty vector.
std::vector<uint8_t> buffer_bytes(ID3D11Buffer *buffer)
{
	std::shared_ptr<Memory> m = buffer ? memory_of(buffer) : nullptr;
	return m ? m->bytes : std::vector<uint8_t>();
}

/* A draw into one plane of a two-plane texture: the viewport's rectangle of that plane
 * (clipped to it) takes value in every byte. */
void write_plane(const RtvTarget &t, const D3D11_VIEWPORT &vp, uint8_t value)
{
	const Memory &m = *t.memory;
	if (m.format != DXGI_FORMAT_NV12 && m.format != DXGI_FORMAT_P010)
		return;
	// The format of the view, not of the texture, picks the plane: a two-channel view means
	// chroma, any other means luma.
	const bool chroma =
	    t.desc.Format == DXGI_FORMAT_R8G8_UNORM || t.desc.Format == DXGI_FORMAT_R16G16_UNORM;
	const Subresource &s = m.subs[0];
	const uint32_t sample = m.format == DXGI_FORMAT_P010 ? 2 : 1;
	// Chroma has half the width and height, with two samples per unit, and starts right below the
	// luma rows at the same pitch. For a 1920x1080 P010 texture that is 960x540 units of 4 bytes,
	// starting at row 1080.
	const uint32_t unit = chroma ? 2 * sample : sample;
	const uint32_t width = chroma ? s.width / 2 : s.width;
	const uint32_t height = chroma ? s.height / 2 : s.height;
	const uint32_t first_row = chroma ? s.height : 0;
	// Turns one axis of the viewport into a half-open range [a, b) within the plane, dropping
	// fractions. The end is computed from the unclipped start, so from -10 with size 30 gives 0 to
	// 20, not 0 to 30.
	auto clip = [](float from, float size, uint32_t limit, uint32_t *a, uint32_t *b) {
		float lo = from < 0 ? 0 : from, hi = from + size;
		*a = lo > limit ? limit : (uint32_t)lo;
		*b = hi < 0 ? 0 : hi > limit ? limit : (uint32_t)hi;
	};
	uint32_t x0, x1, y0, y1;
	clip(vp.TopLeftX, vp.Width, width, &x0, &x1);
	clip(vp.TopLeftY, vp.Height, height, &y0, &y1);
	uint8_t *bytes = const_cast<uint8_t *>(m.bytes.data());
	// The x0 < x1 test matters because the range can be empty or reversed, and the unsigned x1 -
	// x0 would then wrap to a huge length.
	for (uint32_t y = y0; y < y1 && x0 < x1; y++)
		memset(bytes + s.offset + (size_t)(first_row + y) * s.row_pitch + (size_t)x0 * unit,
		       value, (size_t)(x1 - x0) * unit);
}

// The setters collect pipeline state in draw_, and record passes it to the journal at each draw.
// The first constant buffer of each stage and the first render target are also held by reference,
// because record reads or writes their memory after the binding call has returned.
class Context final : public ID3D11DeviceContext, public ID3D10Multithread, ComCount
{
      public:
	explicit Context(uint8_t plane_value) : plane_value_(plane_value) {}
	D3D11S_UNKNOWN(ID3D11DeviceContext)

	HRESULT Map(ID3D11Resource *resource, UINT sub, D3D11_MAP type, UINT flags,
		    D3D11_MAPPED_SUBRESOURCE *mapped) override
	{
		(void)flags;
		std::shared_ptr<Memory> m = memory_of(resource);
		if (!m || !mapped || sub >= m->subs.size())
			return E_INVALIDARG;
		// A non-zero result ends the call here, before mapped is touched. Argument errors are
		// reported ahead of it.
		if (HRESULT hr = injected("Map"))
			return hr;
		D3D11_USAGE usage;
		UINT cpu;
		usage_of(*m, &usage, &cpu);
		const bool staging = usage == D3D11_USAGE_STAGING;
		bool fits;
		// Staging resources can be mapped for reading, writing or both, as far as their CPU access
		// flags allow. Dynamic ones accept only WRITE_DISCARD with CPU write access; the remaining
		// map types fail with E_INVALIDARG.
		switch (type) {
		case D3D11_MAP_READ:
			fits = staging && (cpu & D3D11_CPU_ACCESS_READ);
			break;
		case D3D11_MAP_WRITE:
			fits = staging && (cpu & D3D11_CPU_ACCESS_WRITE);
			break;
		case D3D11_MAP_READ_WRITE:
			fits = staging && (cpu & D3D11_CPU_ACCESS_READ) &&
			       (cpu & D3D11_CPU_ACCESS_WRITE);
			break;
		default:
			fits = type == D3D11_MAP_WRITE_DISCARD && usage == D3D11_USAGE_DYNAMIC &&
			       (cpu & D3D11_CPU_ACCESS_WRITE);
		}
		if (!fits)
			return E_INVALIDARG;
		const Subresource &s = m->subs[sub];
		// The caller gets a pointer straight into the resource's bytes, so writes take effect at
		// once and Unmap has nothing to copy back. A discard does not clear the old contents.
		mapped->pData = &m->bytes[s.offset];
		mapped->RowPitch = s.row_pitch;
		mapped->DepthPitch = s.depth_pitch;
		return S_OK;
	}

	void Unmap(ID3D11Resource *, UINT) override {}

	void CopyResource(ID3D11Resource *dst, ID3D11Resource *src) override
	{
		std::shared_ptr<Memory> d = memory_of(dst), s = memory_of(src);
		// alike guarantees equal byte sizes, which the single memcpy relies on. Copying a resource
		// onto itself is refused too. The call returns void, so a refusal is visible only through
		// note_refused_copy.
		if (!d || !s || d == s || !alike(*d, *s)) {
			note_refused_copy();
			return;
		}
		memcpy(d->bytes.data(), s->bytes.data(), d->bytes.size());
	}

	void CopySubresourceRegion(ID3D11Resource *dst, UINT dst_sub, UINT x, UINT y, UINT z,
				   ID3D11Resource *src, UINT src_sub, const D3D11_BOX *box) override
	{
		std::shared_ptr<Memory> d = memory_of(dst), s = memory_of(src);
		if (!d || !s || d->dimension != s->dimension || dst_sub >= d->subs.size() ||
		    src_sub >= s->subs.size() || !same_family(d->format, s->format) ||
		    format_info(d->format).planar) {
			note_refused_copy();
			return;
		}
		const Subresource &ds = d->subs[dst_sub], &ss = s->subs[src_sub];
		// A null box stands for the whole source subresource.
		D3D11_BOX b = box ? *box : D3D11_BOX{0, 0, 0, ss.width, ss.height, ss.depth};
		const FormatInfo info = format_info(s->format);
		const uint32_t blk = info.block;
		const bool inside_src = b.left <= b.right && b.top <= b.bottom &&
					b.front <= b.back && b.right <= ss.width &&
					b.bottom <= ss.height && b.back <= ss.depth;
		// These differences wrap when the box is reversed, but inside_src is false in that case
		// and the call returns before they are used. The 64-bit sums below keep x + w from
		// wrapping past the limit.
		const uint64_t w = b.right - b.left, h = b.bottom - b.top, dd = b.back - b.front;
		const bool inside_dst = (uint64_t)x + w <= ds.width &&
					(uint64_t)y + h <= ds.height &&
					(uint64_t)z + dd <= ds.depth;
		// Block sizes are powers of two, so OR-ing the coordinates tests all four at once: a low
		// bit set in one of them survives into the result. The right and bottom edges are not
		// required to be aligned.
		const bool aligned = blk == 1 || ((b.left | b.top | x | y) % blk == 0);
		if (!inside_src || !inside_dst || !aligned) {
			note_refused_copy();
			return;
		}
		// Sizes round up so that a partly covered block is copied whole: 10 pixels with a block
		// size of 4 give (10 + 3) / 4 = 3 blocks.
		Region r{b.left / blk,
			 b.top / blk,
			 b.front,
			 (uint32_t)((w + blk - 1) / blk),
			 (uint32_t)((h + blk - 1) / blk),
			 (uint32_t)dd};
		copy_region(*d, ds, x / blk, y / blk, z, *s, ss, r, info.unit_bytes);
	}

	void UpdateSubresource(ID3D11Resource *dst, UINT dst_sub, const D3D11_BOX *box,
			       const void *data, UINT row_pitch, UINT depth_pitch) override
	{
		std::shared_ptr<Memory> d = memory_of(dst);
		// Only whole subresources are updated; a call with a box counts as refused.
		if (!d || !data || box || dst_sub >= d->subs.size()) {
			note_refused_copy();
			return;
		}
		const Subresource &s = d->subs[dst_sub];
		const uint8_t *from = static_cast<const uint8_t *>(data);
		// Source and target step by their own pitches, and each row copies the smaller of the two.
		// A 200-byte source row going into a 256-byte row leaves the last 56 bytes as they were.
		for (uint32_t zz = 0; zz < s.depth; zz++)
			for (uint32_t row = 0; row < s.rows; row++)
				memcpy(&d->bytes[s.offset + (size_t)zz * s.depth_pitch +
						 (size_t)row * s.row_pitch],
				       from + (size_t)zz * depth_pitch + (size_t)row * row_pitch,
				       row_pitch < s.row_pitch ? row_pitch : s.row_pitch);
	}

	void ClearRenderTargetView(ID3D11RenderTargetView *view, const FLOAT color[4]) override
	{
		RtvTarget t;
		uint8_t pixel[16];
		if (!view || !rtv_target(view, &t) || !encode(t.desc.Format, color, pixel))
			return;
		const FormatInfo info = format_info(t.desc.Format);
		const UINT levels = t.memory->desc2d.MipLevels;
		// Views that are not array views clear slice 0 only.
		const UINT first = t.desc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY
				       ? t.desc.FirstArraySlice
				       : 0;
		const UINT count = t.desc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY
				       ? t.desc.ArraySize
				       : 1;
		for (UINT slice = first; slice < first + count; slice++) {
			// Subresources are ordered slice by slice with all levels of a slice together: with 3
			// levels, slice 2 at level 1 is index 7.
			const Subresource &s = t.memory->subs[slice * levels + t.desc.MipSlice];
			uint8_t *row0 = &t.memory->bytes[s.offset];
			// Only the first row is built pixel by pixel; the others are copies of it over the
			// full pitch, padding included.
			for (uint32_t px = 0; px < s.width; px++)
				memcpy(row0 + (size_t)px * info.unit_bytes, pixel, info.unit_bytes);
			for (uint32_t row = 1; row < s.rows; row++)
				memcpy(row0 + (size_t)row * s.row_pitch, row0, s.row_pitch);
		}
	}

	void ClearState() override
	{
		// Dropping the held references lets the last buffers and target be freed; a later draw
		// needs its state bound again.
		vs_constants_.set(nullptr);
		ps_constants_.set(nullptr);
		target_.set(nullptr);
		draw_ = d3d11_standin_draw{};
		journal("ClearState", "");
	}

	void IASetInputLayout(ID3D11InputLayout *layout) override
	{
		draw_.layout = layout;
		journal("IASetInputLayout", format("%p", (void *)layout));
	}

	void IASetVertexBuffers(UINT first, UINT count, ID3D11Buffer *const *buffers,
				const UINT *strides, const UINT *offsets) override
	{
		(void)strides;
		(void)offsets;
		if (first + count > 16 || (count && !buffers))
			return;
		// Keeps the count of the latest call, not the highest slot in use: first 2 with count 3
		// records 3.
		draw_.vertex_buffers = count;
		std::string args = format("%u %u", first, count);
		for (UINT i = 0; i < count; i++)
			args += format(" %p/%u", (void *)buffers[i], strides ? strides[i] : 0);
		journal("IASetVertexBuffers", args);
	}

	void IASetIndexBuffer(ID3D11Buffer *buffer, DXGI_FORMAT format_, UINT offset) override
	{
		draw_.index_buffer = buffer;
		journal("IASetIndexBuffer",
			format("%p %u %u", (void *)buffer, (unsigned)format_, offset));
	}

	void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override
	{
		draw_.topology = topology;
		journal("IASetPrimitiveTopology", format("%u", (unsigned)topology));
	}

	void VSSetShader(ID3D11VertexShader *shader, void *const *, UINT) override
	{
		draw_.vertex_shader = shader;
		journal("VSSetShader", format("%p", (void *)shader));
	}

	void VSSetConstantBuffers(UINT first, UINT count, ID3D11Buffer *const *buffers) override
	{
		set_constants("VSSetConstantBuffers", vs_constants_, first, count, buffers);
	}

	void PSSetShader(ID3D11PixelShader *shader, void *const *, UINT) override
	{
		draw_.pixel_shader = shader;
		journal("PSSetShader", format("%p", (void *)shader));
	}

	void PSSetConstantBuffers(UINT first, UINT count, ID3D11Buffer *const *buffers) override
	{
		set_constants("PSSetConstantBuffers", ps_constants_, first, count, buffers);
	}

	void PSSetShaderResources(UINT first, UINT count,
				  ID3D11ShaderResourceView *const *views) override
	{
		set_slots("PSSetShaderResources", draw_.views, first, count, views);
	}

	void PSSetSamplers(UINT first, UINT count, ID3D11SamplerState *const *samplers) override
	{
		set_slots("PSSetSamplers", draw_.samplers, first, count, samplers);
	}

	void OMSetRenderTargets(UINT count, ID3D11RenderTargetView *const *views,
				ID3D11DepthStencilView *depth) override
	{
		// Only the first target is tracked. A count of 0 or a null array unbinds it, and later
		// draws then write no plane.
		ID3D11RenderTargetView *view = count && views ? views[0] : nullptr;
		target_.set(view);
		draw_.target = view;
		draw_.depth = depth;
		journal("OMSetRenderTargets",
			format("%u %p %p", count, (void *)view, (void *)depth));
	}

	void OMSetBlendState(ID3D11BlendState *state, const FLOAT factor[4],
			     UINT sample_mask) override
	{
		draw_.blend = state;
		journal("OMSetBlendState",
			format("%p %g %g %g %g %08X", (void *)state, factor ? factor[0] : 1.0,
			       factor ? factor[1] : 1.0, factor ? factor[2] : 1.0,
			       factor ? factor[3] : 1.0, sample_mask));
	}

	void OMSetDepthStencilState(ID3D11DepthStencilState *state, UINT ref) override
	{
		draw_.depth_stencil = state;
		journal("OMSetDepthStencilState", format("%p %u", (void *)state, ref));
	}

	void RSSetState(ID3D11RasterizerState *state) override
	{
		draw_.raster = state;
		journal("RSSetState", format("%p", (void *)state));
	}

	void RSSetViewports(UINT count, const D3D11_VIEWPORT *viewports) override
	{
		if (!count || !viewports)
			return;
		// Besides being recorded, the first viewport bounds what write_plane fills. An empty call
		// leaves the previous one in place.
		draw_.viewport = viewports[0];
		const D3D11_VIEWPORT &v = viewports[0];
		journal("RSSetViewports", format("%g %g %g %g %g %g", v.TopLeftX, v.TopLeftY,
						 v.Width, v.Height, v.MinDepth, v.MaxDepth));
	}

	void RSSetScissorRects(UINT count, const D3D11_RECT *rects) override
	{
		if (!count || !rects)
			return;
		// Scissor rectangles are journalled only; they are not kept in draw_ and do not limit
		// write_plane.
		journal("RSSetScissorRects", format("%d %d %d %d", (int)rects[0].left,
						    (int)rects[0].top, (int)rects[0].right,
						    (int)rects[0].bottom));
	}

	void Draw(UINT count, UINT start) override
	{
		record("Draw", false, count, start, 0);
	}

	void DrawIndexed(UINT count, UINT first_index, INT base_vertex) override
	{
		record("DrawIndexed", true, count, first_index, base_vertex);
	}

	void ClearDepthStencilView(ID3D11DepthStencilView *view, UINT flags, FLOAT depth,
				   uint8_t stencil) override
	{
		if (!view)
			return;
		// The call is journalled before the memory is looked up, so it shows up even when there is
		// nothing to clear.
		journal("ClearDepthStencilView",
			format("%p %u %g %u", (void *)view, flags, depth, stencil));
		std::shared_ptr<Memory> m = view_memory(view);
		if (!m)
			return;
		const size_t unit = format_info(m->format).unit_bytes;
		// Walks the resource's entire memory, whatever slice or level the view names. The test on
		// unit stops the loop from running forever when a format has no unit size.
		for (size_t at = 0; unit && at + unit <= m->bytes.size(); at += unit)
			clear_depth(m->format, &m->bytes[at], flags, depth, stencil);
	}

	void Flush() override { journal("Flush", ""); }

	/* A disjoint range opens here; never disjoint, so nothing is recorded. */
	void Begin(ID3D11Query *) override {}

	void End(ID3D11Query *query) override
	{
		if (QueryState *q = query_state(query)) {
			// The stamp is taken when End is called, so GetData has a result at once. Ending the
			// query again overwrites the earlier stamp.
			q->end_ns = timestamp_ns();
			q->ended = true;
		}
	}

	HRESULT GetData(ID3D11Query *query, void *data, UINT size, UINT flags) override
	{
		(void)flags;
		QueryState *q = query_state(query);
		if (!q || !q->ended || !data)
			return DXGI_ERROR_INVALID_CALL;
		// The size must match the query type exactly; a mismatch falls through to
		// DXGI_ERROR_INVALID_CALL.
		if (q->type == D3D11_QUERY_TIMESTAMP && size == sizeof(UINT64)) {
			*static_cast<UINT64 *>(data) = q->end_ns;
			return S_OK;
		}
		if (q->type == D3D11_QUERY_TIMESTAMP_DISJOINT &&
		    size == sizeof(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT)) {
			auto *out = static_cast<D3D11_QUERY_DATA_TIMESTAMP_DISJOINT *>(data);
			// Stamps are in nanoseconds, hence ticks per second of one billion: a difference of
			// 2,500,000 is 2.5 ms.
			out->Frequency = 1000000000ull;
			out->Disjoint = false;
			return S_OK;
		}
		return DXGI_ERROR_INVALID_CALL;
	}

      private:
	// Only remembered and reported back; it does not change what Enter, Leave or any other call
	// does.
	BOOL multithread_protected = 0;

	void Enter() override {}
	void Leave() override {}
	BOOL SetMultithreadProtected(BOOL on) override
	{
		BOOL was = multithread_protected;
		multithread_protected = on;
		return was;
	}
	BOOL GetMultithreadProtected() override { return multithread_protected; }

	void *offer(REFIID iid)
	{
		// With two interface bases the cast is needed to get the ID3D10Multithread part of the
		// object; returning this as void * would give the wrong address.
		return iid == IID_ID3D10Multithread ? static_cast<ID3D10Multithread *>(this) : nullptr;
	}

	void set_constants(const char *call, Held<ID3D11Buffer> &slot0, UINT first, UINT count,
			   ID3D11Buffer *const *buffers)
	{
		if (first + count > 14 || (count && !buffers))
			return;
		// Only slot 0 is held for the draw journal. A call that starts at a higher slot, or has
		// count 0, leaves it bound as it was.
		if (first == 0 && count)
			slot0.set(buffers[0]);
		journal(call, format("%u %u %p", first, count, count ? (void *)buffers[0] : nullptr));
	}

	template <class T>
	static void set_slots(const char *call, T **slots, UINT first, UINT count,
			      T *const *items)
	{
		// A range that ends past slot 8 is dropped whole: no slot changes and nothing is
		// journalled.
		if (first + count > 8 || (count && !items))
			return;
		std::string args = format("%u %u", first, count);
		for (UINT i = 0; i < count; i++) {
			slots[first + i] = items[i];
			args += format(" %p", (void *)items[i]);
		}
		journal(call, args);
	}

	void record(const char *call, bool indexed, UINT count, UINT start, INT base)
	{
		draw_.indexed = indexed;
		draw_.count = count;
		draw_.start = start;
		draw_.base_vertex = base;
		// The constant buffers are copied at this moment, so each journalled draw has the values
		// it was issued with, even if the same buffer is rewritten before the next one.
		journal_draw(call, format("%u %u %d", count, start, (int)base), draw_,
			     buffer_bytes(vs_constants_.get()), buffer_bytes(ps_constants_.get()));
		RtvTarget t;
		if (target_.get() && rtv_target(target_.get(), &t))
			write_plane(t, draw_.viewport, plane_value_);
	}

	static void clear_depth(DXGI_FORMAT f, uint8_t *px, UINT flags, FLOAT depth,
				uint8_t stencil)
	{
		const float d = depth < 0 ? 0 : depth > 1 ? 1 : depth;
		switch (f) {
		case DXGI_FORMAT_D16_UNORM:
			if (flags & D3D11_CLEAR_DEPTH) {
				uint16_t v = (uint16_t)lrintf(d * 65535.0f);
				memcpy(px, &v, 2);
			}
			break;
		case DXGI_FORMAT_D24_UNORM_S8_UINT: {
			// Depth sits in the low 24 bits and stencil in the top 8, so the pixel is read,
			// changed and written back to keep the part whose flag is not set. Clearing only depth
			// to 1 turns 0x05000000 into 0x05FFFFFF.
			uint32_t v;
			memcpy(&v, px, 4);
			if (flags & D3D11_CLEAR_DEPTH)
				v = (v & 0xFF000000u) | (uint32_t)lrint(d * 16777215.0);
			if (flags & D3D11_CLEAR_STENCIL)
				v = (v & 0x00FFFFFFu) | ((uint32_t)stencil << 24);
			memcpy(px, &v, 4);
			break;
		}
		case DXGI_FORMAT_D32_FLOAT:
			if (flags & D3D11_CLEAR_DEPTH)
				memcpy(px, &d, 4);
			break;
		case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
			if (flags & D3D11_CLEAR_DEPTH)
				memcpy(px, &d, 4);
			// The stencil byte follows the 4-byte float; the three bytes after it are left alone.
			if (flags & D3D11_CLEAR_STENCIL)
				px[4] = stencil;
			break;
		default:
			break;
		}
	}

	// The byte each draw writes into the covered area of an NV12 or P010 target; it stays the same
	// for the life of the context.
	uint8_t plane_value_;
	d3d11_standin_draw draw_{};
	Held<ID3D11Buffer> vs_constants_, ps_constants_;
	Held<ID3D11RenderTargetView> target_;

	static void usage_of(const Memory &m, D3D11_USAGE *usage, UINT *cpu)
	{
		switch (m.dimension) {
		case D3D11_RESOURCE_DIMENSION_BUFFER:
			*usage = m.desc_buffer.Usage;
			*cpu = m.desc_buffer.CPUAccessFlags;
			break;
		case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
			*usage = m.desc2d.Usage;
			*cpu = m.desc2d.CPUAccessFlags;
			break;
		default:
			*usage = m.desc3d.Usage;
			*cpu = m.desc3d.CPUAccessFlags;
		}
	}

	/* Whole-resource copies need one kind, size, level and slice count and format
	 * family. */
	static bool alike(const Memory &a, const Memory &b)
	{
		// Equal byte size alone is not enough for textures: 64x32 and 32x64 hold the same number
		// of pixels but lay out their rows differently.
		if (a.dimension != b.dimension || a.bytes.size() != b.bytes.size() ||
		    !same_family(a.format, b.format))
			return false;
		switch (a.dimension) {
		case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
			return a.desc2d.Width == b.desc2d.Width &&
			       a.desc2d.Height == b.desc2d.Height &&
			       a.desc2d.MipLevels == b.desc2d.MipLevels &&
			       a.desc2d.ArraySize == b.desc2d.ArraySize;
		case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
			return a.desc3d.Width == b.desc3d.Width &&
			       a.desc3d.Height == b.desc3d.Height &&
			       a.desc3d.Depth == b.desc3d.Depth &&
			       a.desc3d.MipLevels == b.desc3d.MipLevels;
		default:
			// For buffers the byte size compared above is the whole description of their shape.
			return true;
		}
	}
};

} // namespace

ID3D11DeviceContext *create_context(uint8_t plane_value)
{
	return new Context(plane_value);
}

} // namespace d3d11s
