/* Resource memory of the Direct3D 11 stand-in: format sizes, the layout of levels and
 * slices in one byte block, and the process-wide registry of shared handles. */
#include "d3d11-internal.h"

#include <map>

namespace d3d11s
{

// Works out how many bytes a resource needs and where each of its levels and slices lies, and lets
// other openers find that memory by number. format_info gives bytes per unit, the unit's edge in
// pixels (4 for the BC formats) and whether a half-height chroma plane follows; lay_out uses these
// to fill subs and allocate one zeroed block. share then gives a Memory a handle and shared_memory
// turns the handle back into it. The registry holds weak references, so a handle works only while
// something else owns the memory.
FormatInfo format_info(DXGI_FORMAT format)
{
	switch (format) {
	case DXGI_FORMAT_R32G32B32A32_FLOAT:
		return {16, 1, false};
	case DXGI_FORMAT_R16G16B16A16_FLOAT:
	case DXGI_FORMAT_R16G16B16A16_UNORM:
	case DXGI_FORMAT_R32G32_FLOAT:
	case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
		return {8, 1, false};
	case DXGI_FORMAT_R10G10B10A2_UNORM:
	case DXGI_FORMAT_R8G8B8A8_TYPELESS:
	case DXGI_FORMAT_R8G8B8A8_UNORM:
	case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
	case DXGI_FORMAT_R16G16_FLOAT:
	case DXGI_FORMAT_R16G16_UNORM:
	case DXGI_FORMAT_R32_FLOAT:
	case DXGI_FORMAT_B8G8R8A8_UNORM:
	case DXGI_FORMAT_B8G8R8X8_UNORM:
	case DXGI_FORMAT_B8G8R8A8_TYPELESS:
	case DXGI_FORMAT_B8G8R8X8_TYPELESS:
	case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
	case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
	case DXGI_FORMAT_D24_UNORM_S8_UINT:
	case DXGI_FORMAT_D32_FLOAT:
		return {4, 1, false};
	case DXGI_FORMAT_R8G8_UNORM:
	case DXGI_FORMAT_R16_FLOAT:
	case DXGI_FORMAT_R16_UNORM:
	case DXGI_FORMAT_D16_UNORM:
	case DXGI_FORMAT_YUY2:
		return {2, 1, false};
	case DXGI_FORMAT_R8_UNORM:
	case DXGI_FORMAT_A8_UNORM:
	case DXGI_FORMAT_P8:
		return {1, 1, false};
	case DXGI_FORMAT_BC1_UNORM:
		return {8, 4, false};
	case DXGI_FORMAT_BC2_UNORM:
	case DXGI_FORMAT_BC3_UNORM:
		return {16, 4, false};
	case DXGI_FORMAT_NV12:
		return {1, 1, true};
	case DXGI_FORMAT_P010:
		return {2, 1, true};
	default:
		return {};
	}
}

// Maps a typed format to its typeless parent; a format without a case here is a family of its own.
// Thus R8G8B8A8_UNORM matches its SRGB form, but not B8G8R8A8_UNORM.
static DXGI_FORMAT family(DXGI_FORMAT f)
{
	switch (f) {
	case DXGI_FORMAT_R8G8B8A8_UNORM:
	case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
		return DXGI_FORMAT_R8G8B8A8_TYPELESS;
	case DXGI_FORMAT_B8G8R8A8_UNORM:
	case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
		return DXGI_FORMAT_B8G8R8A8_TYPELESS;
	case DXGI_FORMAT_B8G8R8X8_UNORM:
	case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
		return DXGI_FORMAT_B8G8R8X8_TYPELESS;
	default:
		return f;
	}
}

bool same_family(DXGI_FORMAT a, DXGI_FORMAT b)
{
	return family(a) == family(b);
}

// Counts the levels down to size 1, halving with rounding down: 1920 gives 11. Size 0 gives 1, and
// lay_out refuses such a resource afterwards.
static uint32_t full_chain(uint32_t size)
{
	uint32_t levels = 1;
	while (size > 1) {
		size /= 2;
		levels++;
	}
	return levels;
}

// The dimension and its description must be set beforehand. Subresources are appended to subs, so
// it is meant to run once per Memory. A false return leaves subs and bytes untouched, though
// MipLevels and format may already be filled in.
bool Memory::lay_out()
{
	uint32_t width, height, depth = 1, levels = 1, slices = 1;
	if (dimension == D3D11_RESOURCE_DIMENSION_BUFFER) {
		if (!desc_buffer.ByteWidth)
			return false;
		// A buffer is a single row, so both its pitches equal its byte width.
		subs.push_back(Subresource{0, desc_buffer.ByteWidth, 1, 1, desc_buffer.ByteWidth,
					   desc_buffer.ByteWidth, 1});
		bytes.assign(desc_buffer.ByteWidth, 0);
		return true;
	}
	if (dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D) {
		width = desc2d.Width;
		height = desc2d.Height;
		slices = desc2d.ArraySize;
		// Zero asks for the full chain; the count is written back into the description, so GetDesc
		// reports the real number.
		if (!desc2d.MipLevels)
			desc2d.MipLevels = full_chain(width > height ? width : height);
		levels = desc2d.MipLevels;
		format = desc2d.Format;
	} else {
		width = desc3d.Width;
		height = desc3d.Height;
		depth = desc3d.Depth;
		uint32_t largest = width > height ? width : height;
		if (!desc3d.MipLevels)
			desc3d.MipLevels = full_chain(largest > depth ? largest : depth);
		levels = desc3d.MipLevels;
		format = desc3d.Format;
	}
	const FormatInfo info = format_info(format);
	const uint32_t limit = 16384;
	if (!info.unit_bytes || !width || !height || !depth || !slices || width > limit ||
	    height > limit || depth > 2048 || slices > 2048 || levels > full_chain(limit))
		return false;
	// Chroma is halved in both directions, so an odd width or height is refused.
	if (info.planar && ((width | height) & 1))
		return false;

	size_t offset = 0;
	// Levels run inside slices, giving the Direct3D order: subresource index = level + slice *
	// levels.
	for (uint32_t slice = 0; slice < slices; slice++) {
		uint32_t w = width, h = height, d = depth;
		for (uint32_t level = 0; level < levels; level++) {
			// Rounds up to whole blocks, so small levels still take one. A 10x10 BC1 level has 3
			// units by 3 rows: pitch 24, 72 bytes.
			uint32_t units_w = (w + info.block - 1) / info.block;
			uint32_t rows = (h + info.block - 1) / info.block;
			// Room for the chroma rows at the same pitch: NV12 at 1920x1080 has 1080 + 540 = 1620
			// rows of 1920 bytes, 3110400 in all.
			if (info.planar)
				rows += rows / 2;
			Subresource sub{offset, w, h, d, units_w * info.unit_bytes, 0, rows};
			sub.depth_pitch = sub.row_pitch * rows;
			// Widened before multiplying, since all depth slices together can pass 32 bits.
			offset += (size_t)sub.depth_pitch * d;
			subs.push_back(sub);
			w = w > 1 ? w / 2 : 1;
			h = h > 1 ? h / 2 : 1;
			d = d > 1 ? d / 2 : 1;
		}
	}
	bytes.assign(offset, 0);
	return true;
}

namespace
{
struct Registry {
	std::mutex mutex;
	std::map<uint32_t, std::weak_ptr<Memory>> handles;
	// Steps of 4 from here never reach 0, which GetSharedHandle takes to mean "not shared".
	uint32_t next = 0x40000002;
};
Registry &registry()
{
	static Registry *r = new Registry;
	return *r;
}
} // namespace

void share(const std::shared_ptr<Memory> &memory)
{
	Registry &r = registry();
	std::lock_guard<std::mutex> lock(r.mutex);
	// Entries whose memory is gone are swept here, as nothing removes them when the memory dies.
	for (auto it = r.handles.begin(); it != r.handles.end();)
		it = it->second.expired() ? r.handles.erase(it) : std::next(it);
	memory->shared_handle = r.next;
	r.handles[r.next] = memory;
	r.next += 4;
}

std::shared_ptr<Memory> shared_memory(uint32_t handle)
{
	Registry &r = registry();
	std::lock_guard<std::mutex> lock(r.mutex);
	auto it = r.handles.find(handle);
	// An unknown handle and one whose memory has died both give null; otherwise the result keeps
	// the memory alive for the caller.
	return it == r.handles.end() ? nullptr : it->second.lock();
}

} // namespace d3d11s
