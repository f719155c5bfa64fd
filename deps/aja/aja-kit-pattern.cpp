/* The test-pattern drawer: black and 100% colour bars in the 8-bit frame-buffer formats. */
#include "aja-kit-models.h"
#include "aja-kit-vpid.h"

namespace
{

struct Colour {
	uint8_t r, g, b;
};

/* White, yellow, cyan, green, magenta, red, blue, black. */
const Colour kBars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
			 {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

/* BT.709 limited-range Y, Cb, Cr of a colour. */
void to_ycbcr(const Colour &c, uint8_t &y, uint8_t &cb, uint8_t &cr)
{
	double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
	double yy = 0.2126 * r + 0.7152 * g + 0.0722 * b;
	y = uint8_t(16 + 219 * yy + 0.5);
	// The divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126), which scale each difference to
	// -0.5..0.5. Pure red has yy = 0.2126, so Y = 63, Cb = 102 and Cr = 240.
	cb = uint8_t(128 + 224 * (b - yy) / 1.8556 + 0.5);
	cr = uint8_t(128 + 224 * (r - yy) / 1.5748 + 0.5);
}

void put(uint8_t *p, NTV2FrameBufferFormat fbf, const Colour &c, bool even)
{
	switch (fbf) {
	case NTV2_FBF_8BIT_YCBCR: {
		uint8_t y, cb, cr;
		to_ycbcr(c, y, cb, cr);
		// Chroma is shared by a pixel pair: the even pixel stores Cb and the odd one Cr, giving
		// bytes Cb Y Cr Y.
		p[0] = even ? cb : cr;
		p[1] = y;
		break;
	}
	case NTV2_FBF_24BIT_RGB:
		p[0] = c.r, p[1] = c.g, p[2] = c.b;
		break;
	case NTV2_FBF_24BIT_BGR:
		p[0] = c.b, p[1] = c.g, p[2] = c.r;
		break;
	case NTV2_FBF_ARGB: /* bytes B, G, R, A in memory */
		p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
		break;
	case NTV2_FBF_RGBA:
		p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
		break;
	default: /* NTV2_FBF_ABGR */
		p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
		break;
	}
}

} // namespace

bool NTV2TestPatternGen::DrawTestPattern(NTV2TestPatternSelect pattern, ULWord width, ULWord height,
					 NTV2FrameBufferFormat fbf, std::vector<uint8_t> &buffer)
{
	// Cleared before the checks, so a refused request leaves an empty buffer.
	buffer.clear();
	size_t bpp = ajakit::bytes_per_pixel(fbf);
	if (!bpp || !width || !height ||
	    (pattern != NTV2_TestPatt_Black && pattern != NTV2_TestPatt_ColorBars100))
		return false;
	buffer.resize(size_t(width) * height * bpp);
	for (ULWord x = 0; x < width; x++) {
		// At width 1920 each bar is 240 pixels: x = 239 gives bar 0, x = 240 bar 1, and x = 1919
		// the last, 7.
		const Colour &c = pattern == NTV2_TestPatt_Black ? kBars[7] : kBars[x * 8 / width];
		put(&buffer[x * bpp], fbf, c, x % 2 == 0);
	}
	size_t row = size_t(width) * bpp;
	// Both patterns are the same on every line, so the first row is drawn once and copied down.
	for (ULWord y = 1; y < height; y++)
		std::copy(buffer.begin(), buffer.begin() + row, buffer.begin() + y * row);
	return true;
}
