/* Picture buffers: plane layouts of every raw format, allocation and copying. */
#include "video-frame.h"
#include "../util/base.h"
#include "../util/bmem.h"

#include <cstring>
#include <initializer_list>

namespace
{

// The shape of one plane without the picture's height, which plane_rows adds. Both allocation and
// copying take their plane count and row counts from it.
struct plane_shape {
	size_t linesize;
	/* The plane has (height + 1) / 2 rows (4:2:0 chroma). */
	bool half_rows;
};

/* Fills the planes of format at width and returns their count (0: no picture).  Line
 * sizes are computed in size_t, so no width wraps them. */
int get_plane_shapes(enum video_format format, uint32_t width, plane_shape shapes[4])
{
	const size_t w = width;
	// Odd widths round up so the last column keeps its chroma: width 5 gives hw = 3 samples and ew
	// = 6, the bytes of three interleaved U, V pairs.
	const size_t hw = (w + 1) / 2;
	const size_t ew = (w + 1) & ~(size_t)1;

	// Stores the list and returns its length, so each case fills the shapes and yields the plane
	// count at once. A list may hold at most four entries, the size of the callers' arrays.
	auto set = [&](std::initializer_list<plane_shape> list) {
		int n = 0;
		for (const plane_shape &s : list)
			shapes[n++] = s;
		return n;
	};

	switch (format) {
	case VIDEO_FORMAT_I420:
		return set({{w, false}, {hw, true}, {hw, true}});
	case VIDEO_FORMAT_NV12:
		return set({{w, false}, {ew, true}});
	case VIDEO_FORMAT_YVYU:
	case VIDEO_FORMAT_YUY2:
	case VIDEO_FORMAT_UYVY:
		return set({{2 * ew, false}});
	case VIDEO_FORMAT_RGBA:
	case VIDEO_FORMAT_BGRA:
	case VIDEO_FORMAT_BGRX:
	case VIDEO_FORMAT_AYUV:
		return set({{4 * w, false}});
	case VIDEO_FORMAT_Y800:
		return set({{w, false}});
	case VIDEO_FORMAT_I444:
		return set({{w, false}, {w, false}, {w, false}});
	case VIDEO_FORMAT_BGR3:
		return set({{3 * w, false}});
	case VIDEO_FORMAT_I422:
		return set({{w, false}, {hw, false}, {hw, false}});
	case VIDEO_FORMAT_I40A:
		return set({{w, false}, {hw, true}, {hw, true}, {w, false}});
	case VIDEO_FORMAT_I42A:
		return set({{w, false}, {hw, false}, {hw, false}, {w, false}});
	case VIDEO_FORMAT_YUVA:
		return set({{w, false}, {w, false}, {w, false}, {w, false}});
	case VIDEO_FORMAT_I010:
		return set({{2 * w, false}, {2 * hw, true}, {2 * hw, true}});
	case VIDEO_FORMAT_P010:
		return set({{2 * w, false}, {2 * ew, true}});
	case VIDEO_FORMAT_NONE:
		break;
	}
	// Numbers that are no listed format also end up here, since no case matches them.
	return 0;
}

size_t plane_rows(const plane_shape &shape, uint32_t height)
{
	// The height is widened before 1 is added; 5 rows of luma give 3 of chroma.
	return shape.half_rows ? ((size_t)height + 1) / 2 : height;
}

// Rounds value up to a multiple of alignment, which must be a power of two for the mask to work:
// 100 at 32 gives 128. Returns false, with *out untouched, when the sum overflows.
bool align_up(size_t value, size_t alignment, size_t *out)
{
	size_t sum;
	if (__builtin_add_overflow(value, alignment - 1, &sum))
		return false;
	*out = sum & ~(alignment - 1);
	return true;
}

} // namespace

void video_frame_init(struct video_frame *frame, enum video_format format, uint32_t width,
		      uint32_t height)
{
	if (!frame)
		return;
	// Old plane pointers are overwritten, not freed. The frame also stays zeroed on each early
	// return below.
	memset(frame, 0, sizeof(*frame));

	plane_shape shapes[4];
	const int planes = get_plane_shapes(format, width, shapes);
	if (!planes)
		return;

	const size_t alignment = (size_t)base_get_alignment();
	size_t offsets[4] = {0};
	size_t end = 0;
	bool fits = true;
	// Each plane starts at the previous end rounded up, and the first overflow stops the loop. For
	// a 6x6 I420 picture at alignment 32, the planes start at 0, 64 and 96, end is 105 and the
	// block takes 128 bytes.
	for (int i = 0; i < planes && fits; i++) {
		size_t bytes;
		fits = align_up(end, alignment, &offsets[i]) &&
		       !__builtin_mul_overflow(shapes[i].linesize, plane_rows(shapes[i], height),
					       &bytes) &&
		       !__builtin_add_overflow(offsets[i], bytes, &end);
	}
	size_t size = 0;
	if (!fits || !align_up(end, alignment, &size) || size > VIDEO_FRAME_MAX_BYTES) {
		blog(LOG_ERROR, "video_frame_init: a %ux%u %s picture exceeds %zu bytes", width,
		     height, get_video_format_name(format), (size_t)VIDEO_FRAME_MAX_BYTES);
		return;
	}

	uint8_t *block = (uint8_t *)bmalloc(size);
	for (int i = 0; i < planes; i++) {
		// All planes share one block and the first offset is 0, so data[0] is the pointer bmalloc
		// returned. Plane starts are aligned, but rows follow each other without padding.
		frame->data[i] = block + offsets[i];
		frame->linesize[i] = (uint32_t)shapes[i].linesize;
	}
}

void video_frame_copy(struct video_frame *dst, const struct video_frame *src,
		      enum video_format format, uint32_t cy)
{
	if (!dst || !src)
		return;

	plane_shape shapes[4];
	// Width 0 will do because only the plane count and half_rows are used; the line sizes come
	// from src. Each plane is copied in one piece, so dst must have the same line sizes and room
	// for cy rows.
	const int planes = get_plane_shapes(format, 0, shapes);
	for (int i = 0; i < planes; i++)
		memcpy(dst->data[i], src->data[i],
		       (size_t)src->linesize[i] * plane_rows(shapes[i], cy));
}
