/* The immediate context of the stand-in: mapping, copies, updates and clears act on the
 * resources' memory and refuse anything outside a resource; timestamp queries read
 * CLOCK_MONOTONIC. */
#include "d3d11-internal.h"

#include <cmath>
#include <cstring>

namespace d3d11s
{
namespace
{

struct Region {
	uint32_t x, y, z, w, h, d; /* in units (pixels or blocks) */
};

/* Copies a region of units row by row; planar memory is only copied whole. */
void copy_region(Memory &dst, const Subresource &ds, uint32_t dx, uint32_t dy, uint32_t dz,
		 const Memory &src, const Subresource &ss, const Region &r, uint32_t unit_bytes)
{
	for (uint32_t z = 0; z < r.d; z++)
		for (uint32_t row = 0; row < r.h; row++) {
			size_t from = ss.offset + (size_t)(r.z + z) * ss.depth_pitch +
				      (size_t)(r.y + row) * ss.row_pitch + (size_t)r.x * unit_bytes;
			size_t to = ds.offset + (size_t)(dz + z) * ds.depth_pitch +
				    (size_t)(dy + row) * ds.row_pitch + (size_t)dx * unit_bytes;
			memmove(&dst.bytes[to], &src.bytes[from], (size_t)r.w * unit_bytes);
		}
}

uint16_t half_from_float(float f)
{
	uint32_t x;
	memcpy(&x, &f, 4);
	uint32_t sign = (x >> 16) & 0x8000, exp = (x >> 23) & 0xFF, mant = x & 0x7FFFFF;
	if (exp < 113)
		return (uint16_t)sign;
	if (exp > 142)
		return (uint16_t)(sign | 0x7C00);
	return (uint16_t)(sign | ((exp - 112) << 10) | (mant >> 13));
}

/* One pixel of a colour in a format; false for formats a clear does not know. */
bool encode(DXGI_FORMAT format, const FLOAT c[4], uint8_t out[16])
{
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
	static std::atomic<uint64_t> last{0};
	uint64_t now = monotonic_ns(), prev = last.load();
	uint64_t stamp;
	do {
		stamp = now > prev ? now : prev + 1;
	} while (!last.compare_exchange_weak(prev, stamp));
	return stamp;
}

class Context final : public ID3D11DeviceContext, public ID3D10Multithread, ComCount
{
      public:
	D3D11S_UNKNOWN(ID3D11DeviceContext)

	HRESULT Map(ID3D11Resource *resource, UINT sub, D3D11_MAP type, UINT flags,
		    D3D11_MAPPED_SUBRESOURCE *mapped) override
	{
		(void)flags;
		std::shared_ptr<Memory> m = memory_of(resource);
		if (!m || !mapped || sub >= m->subs.size())
			return E_INVALIDARG;
		if (HRESULT hr = injected("Map"))
			return hr;
		D3D11_USAGE usage;
		UINT cpu;
		usage_of(*m, &usage, &cpu);
		const bool staging = usage == D3D11_USAGE_STAGING;
		bool fits;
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
		mapped->pData = &m->bytes[s.offset];
		mapped->RowPitch = s.row_pitch;
		mapped->DepthPitch = s.depth_pitch;
		return S_OK;
	}

	void Unmap(ID3D11Resource *, UINT) override {}

	void CopyResource(ID3D11Resource *dst, ID3D11Resource *src) override
	{
		std::shared_ptr<Memory> d = memory_of(dst), s = memory_of(src);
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
		D3D11_BOX b = box ? *box : D3D11_BOX{0, 0, 0, ss.width, ss.height, ss.depth};
		const FormatInfo info = format_info(s->format);
		const uint32_t blk = info.block;
		const bool inside_src = b.left <= b.right && b.top <= b.bottom &&
					b.front <= b.back && b.right <= ss.width &&
					b.bottom <= ss.height && b.back <= ss.depth;
		const uint64_t w = b.right - b.left, h = b.bottom - b.top, dd = b.back - b.front;
		const bool inside_dst = (uint64_t)x + w <= ds.width &&
					(uint64_t)y + h <= ds.height &&
					(uint64_t)z + dd <= ds.depth;
		const bool aligned = blk == 1 || ((b.left | b.top | x | y) % blk == 0);
		if (!inside_src || !inside_dst || !aligned) {
			note_refused_copy();
			return;
		}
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
		if (!d || !data || box || dst_sub >= d->subs.size()) {
			note_refused_copy();
			return;
		}
		const Subresource &s = d->subs[dst_sub];
		const uint8_t *from = static_cast<const uint8_t *>(data);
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
		const UINT first = t.desc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY
				       ? t.desc.FirstArraySlice
				       : 0;
		const UINT count = t.desc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY
				       ? t.desc.ArraySize
				       : 1;
		for (UINT slice = first; slice < first + count; slice++) {
			const Subresource &s = t.memory->subs[slice * levels + t.desc.MipSlice];
			uint8_t *row0 = &t.memory->bytes[s.offset];
			for (uint32_t px = 0; px < s.width; px++)
				memcpy(row0 + (size_t)px * info.unit_bytes, pixel, info.unit_bytes);
			for (uint32_t row = 1; row < s.rows; row++)
				memcpy(row0 + (size_t)row * s.row_pitch, row0, s.row_pitch);
		}
	}

	void ClearState() override {}

	/* A disjoint range opens here; never disjoint, so nothing is recorded. */
	void Begin(ID3D11Query *) override {}

	void End(ID3D11Query *query) override
	{
		if (QueryState *q = query_state(query)) {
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
		if (q->type == D3D11_QUERY_TIMESTAMP && size == sizeof(UINT64)) {
			*static_cast<UINT64 *>(data) = q->end_ns;
			return S_OK;
		}
		if (q->type == D3D11_QUERY_TIMESTAMP_DISJOINT &&
		    size == sizeof(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT)) {
			auto *out = static_cast<D3D11_QUERY_DATA_TIMESTAMP_DISJOINT *>(data);
			out->Frequency = 1000000000ull;
			out->Disjoint = false;
			return S_OK;
		}
		return DXGI_ERROR_INVALID_CALL;
	}

      private:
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
		return iid == IID_ID3D10Multithread ? static_cast<ID3D10Multithread *>(this) : nullptr;
	}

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
			return true;
		}
	}
};

} // namespace

ID3D11DeviceContext *create_context()
{
	return new Context;
}

} // namespace d3d11s
