/* Picture conversions of the simulated driver ('v210' and 'BGRA' to '2vuy', '2vuy' to
 * 'BGRA', BT.709 limited range) and its conversion object. */
#include "sim-internal.h"

#include <algorithm>
#include <cmath>

namespace dlsim
{
namespace
{

// Limits first and rounds afterwards, so the cast cannot wrap: 254.6 becomes 255, -3 becomes 0 and
// 300 becomes 255.
uint8_t clamp8(double v)
{
	return (uint8_t)std::lround(std::min(255.0, std::max(0.0, v)));
}

/* v210 holds the 4:2:2 samples in '2vuy' order (Cb Y Cr Y ...), three 10-bit samples per
 * little-endian 32-bit word; 8 bits are the top bits, rounded. */
void v210_to_2vuy(const uint8_t *src, long src_row, uint8_t *dst, long dst_row, long width,
		  long height)
{
	const long samples = width * 2;
	for (long y = 0; y < height; y++) {
		const uint8_t *in = src + y * src_row;
		uint8_t *out = dst + y * dst_row;
		// Each step takes one four-byte word and yields up to three samples.
		for (long i = 0; i < samples; i += 3, in += 4) {
			const uint32_t word = (uint32_t)in[0] | ((uint32_t)in[1] << 8) |
					      ((uint32_t)in[2] << 16) | ((uint32_t)in[3] << 24);
			// The second condition ends a row inside a word. A width of 1280 has 2560 samples: 853
			// full words give 2559 and the next word gives the last one.
			for (long k = 0; k < 3 && i + k < samples; k++) {
				const uint32_t v = (word >> (10 * k)) & 0x3ff;
				// Adding 2 before the shift rounds to the nearest 8-bit value: 940 becomes 235.
				// The limit is needed at the top, where 1023 would give 256 and wrap to 0.
				out[i + k] = (uint8_t)std::min<uint32_t>(255, (v + 2) >> 2);
			}
		}
	}
}

void bgra_to_2vuy(const uint8_t *src, long src_row, uint8_t *dst, long dst_row, long width,
		  long height)
{
	for (long y = 0; y < height; y++) {
		const uint8_t *in = src + y * src_row;
		uint8_t *out = dst + y * dst_row;
		for (long x = 0; x < width; x += 2) {
			double ys[2], cb = 0, cr = 0;
			for (int k = 0; k < 2; k++) {
				// With an odd width the last pair has one pixel, which is read twice instead of
				// reading past the row.
				const uint8_t *p = in + std::min(x + k, width - 1) * 4;
				const double r = p[2] / 255.0, g = p[1] / 255.0, b = p[0] / 255.0;
				const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
				// Limited range luma: black gives 16 and white gives 235.
				ys[k] = 16 + 219 * luma;
				cb += 128 + 224 * (b - luma) / 1.8556 / 2;
				cr += 128 + 224 * (r - luma) / 1.5748 / 2;
			}
			out[x * 2] = clamp8(cb);
			out[x * 2 + 1] = clamp8(ys[0]);
			// An odd width leaves room for two bytes at the end of a packed row, so the second
			// half of the pair is dropped.
			if (x + 1 < width) {
				out[x * 2 + 2] = clamp8(cr);
				out[x * 2 + 3] = clamp8(ys[1]);
			}
		}
	}
}

void yuv_to_bgra(const uint8_t *src, long src_row, uint8_t *dst, long dst_row, long width,
		 long height)
{
	for (long y = 0; y < height; y++) {
		const uint8_t *in = src + y * src_row;
		uint8_t *out = dst + y * dst_row;
		for (long x = 0; x < width; x++) {
			// Two neighbouring pixels share one four-byte group. Pixels 4 and 5 both use the group
			// at byte 8, with their luma in its bytes 1 and 3.
			const uint8_t *pair = in + (x / 2) * 4;
			const double luma = (pair[1 + (x % 2) * 2] - 16) / 219.0;
			const double cb = (pair[0] - 128) / 224.0, cr = (pair[2] - 128) / 224.0;
			const double r = luma + 1.5748 * cr;
			const double b = luma + 1.8556 * cb;
			// Solves the luma equation for green once red and blue are known.
			const double g = (luma - 0.2126 * r - 0.0722 * b) / 0.7152;
			uint8_t *p = out + x * 4;
			// Luma and chroma can combine to colours outside 0 to 1, so every channel is clamped.
			// Luma 235 with both chroma bytes at 128 gives 255 in all three.
			p[0] = clamp8(b * 255);
			p[1] = clamp8(g * 255);
			p[2] = clamp8(r * 255);
			p[3] = 255;
		}
	}
}

// Converts into a destination frame the caller has made. The pixel formats of the two frames
// choose the conversion and each frame's own row bytes are used, so padded rows work.
class Conversion : public ComObject<IDeckLinkVideoConversion, IID_IDeckLinkVideoConversion>
{
      public:
	HRESULT ConvertFrame(IDeckLinkVideoFrame *src, IDeckLinkVideoFrame *dst) override
	{
		if (!src || !dst)
			return E_POINTER;
		if (src->GetWidth() != dst->GetWidth() || src->GetHeight() != dst->GetHeight())
			return E_INVALIDARG;
		void *in = nullptr, *out = nullptr;
		if (FAILED(src->GetBytes(&in)) || FAILED(dst->GetBytes(&out)))
			return E_FAIL;
		return convert_picture(src->GetPixelFormat(), static_cast<uint8_t *>(in),
				       src->GetRowBytes(), dst->GetPixelFormat(),
				       static_cast<uint8_t *>(out), dst->GetRowBytes(),
				       src->GetWidth(), src->GetHeight())
			   ? S_OK
			   : E_NOTIMPL;
	}
};

} // namespace

long row_bytes_for(dl_code_t format, long width)
{
	if (format == kPixel8BitYUV)
		return width * 2;
	if (format == kPixel8BitBGRA)
		return width * 4;
	// Whole blocks of 48 pixels take 128 bytes each. A width of 1920 is 40 blocks or 5120 bytes;
	// 1280 is rounded up to 27 blocks or 3456 bytes.
	if (format == kPixel10BitYUV)
		return ((width + 47) / 48) * 128;
	// Zero also serves as the mark of an unknown format: EnableVideoInput and read_clip test for
	// it.
	return 0;
}

// Must list the same pairs as convert_picture, because read_clip asks here and then does not look
// at that function's result. Equal formats answer false, so callers handle a plain copy
// themselves.
bool can_convert(dl_code_t from, dl_code_t to)
{
	return (from == kPixel10BitYUV && to == kPixel8BitYUV) ||
	       (from == kPixel8BitBGRA && to == kPixel8BitYUV) ||
	       (from == kPixel8BitYUV && to == kPixel8BitBGRA);
}

bool convert_picture(dl_code_t from, const uint8_t *src, long src_row, dl_code_t to, uint8_t *dst,
		     long dst_row, long width, long height)
{
	if (from == kPixel10BitYUV && to == kPixel8BitYUV)
		v210_to_2vuy(src, src_row, dst, dst_row, width, height);
	else if (from == kPixel8BitBGRA && to == kPixel8BitYUV)
		bgra_to_2vuy(src, src_row, dst, dst_row, width, height);
	else if (from == kPixel8BitYUV && to == kPixel8BitBGRA)
		yuv_to_bgra(src, src_row, dst, dst_row, width, height);
	else
		return false;
	return true;
}

IDeckLinkVideoConversion *make_conversion()
{
	return new Conversion;
}

} // namespace dlsim
