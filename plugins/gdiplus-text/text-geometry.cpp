/* Size, chat-log, case and colour rules of the GDI+-design text source. */
#include "text-geometry.h"

#include <locale.h>
#include <wctype.h>

static uint32_t clamp_size(uint32_t v)
{
	return v < TEXT_MIN_SIZE ? TEXT_MIN_SIZE : (v > TEXT_MAX_SIZE ? TEXT_MAX_SIZE : v);
}

text_extent text_bitmap_size(float box_w, float box_h, uint32_t face_size, bool vertical,
			     bool extents, uint32_t extents_cx, uint32_t extents_cy)
{
	text_extent size;
	if (!vertical) {
		// The small addition keeps a measurement just under a whole number from losing a pixel:
		// 119.99995 becomes 120, not 119.
		size.cy = box_h < (float)face_size ? face_size : (uint32_t)(box_h + 0.0001f);
		size.cx = (uint32_t)(box_w + 0.0001f);
	} else {
		size.cx = box_w < (float)face_size ? face_size : (uint32_t)(box_w + 0.0001f);
		size.cy = (uint32_t)(box_h + 0.0001f);
	}
	if (extents) {
		size.cx = extents_cx;
		size.cy = extents_cy;
	}
	// Odd sizes go up by one, so 101 becomes 102 and 100 stays.
	size.cx += size.cx & 1;
	size.cy += size.cy & 1;
	// The product is taken in 64 bits, as 70000 x 70000 would overflow 32.
	uint64_t area = (uint64_t)size.cx * size.cy;

	size.cx = clamp_size(size.cx);
	size.cy = clamp_size(size.cy);
	if (area > TEXT_MAX_AREA) {
		// The longer side gives way: 8000 x 6000 exceeds the cap, so the width becomes 16777216 /
		// 6000 = 2796 and the height stays.
		if (size.cx > size.cy)
			size.cx = TEXT_MAX_AREA / size.cy;
		else
			size.cy = TEXT_MAX_AREA / size.cx;
	}
	/* A very flat box would otherwise get a bitmap wider than any texture. */
	size.cx = clamp_size(size.cx);
	size.cy = clamp_size(size.cy);
	return size;
}

std::string text_last_lines(const std::string &text, uint32_t n)
{
	uint32_t counted = 0;
	// Line feeds are counted from the end. For "a\nb\nc\n" and n = 2 the last one is skipped, the
	// next two are counted, and "b\nc\n" is returned.
	for (size_t i = text.size(); i > 0; i--) {
		size_t at = i - 1;
		if (text[at] == '\n' && at + 1 < text.size() && ++counted == n)
			return text.substr(at + 1);
	}
	if (!text.empty() && text[0] == '\n')
		return text.substr(1);
	return text;
}

/* The C library's locale for a name such as "en-US": "en_US.UTF-8". */
static locale_t open_locale(const char *name)
{
	std::string posix = name ? name : "";
	for (char &c : posix)
		if (c == '-')
			c = '_';
	locale_t loc = posix.empty()
			   ? (locale_t)0
			   : newlocale(LC_ALL_MASK, (posix + ".UTF-8").c_str(), (locale_t)0);
	// The result can still be null if the fallback fails too; text_transform then returns its text
	// unchanged.
	return loc ? loc : newlocale(LC_ALL_MASK, "C.UTF-8", (locale_t)0);
}

std::wstring text_transform(const std::wstring &text, int transform, const char *locale)
{
	std::wstring out = text;
	if (transform < 1 || transform > 3)
		return out;
	locale_t loc = open_locale(locale);
	if (!loc)
		return out;
	bool start = true;
	for (wchar_t &c : out) {
		switch (transform) {
		case 1:
			c = (wchar_t)towupper_l((wint_t)c, loc);
			break;
		case 2:
			c = (wchar_t)towlower_l((wint_t)c, loc);
			break;
		case 3:
			// A character whose two cases differ is taken as a letter. Others only set the start
			// mark, so "3rd hELLO" becomes "3rd Hello": the digit is not white space and ends the
			// start.
			if (towupper_l((wint_t)c, loc) != towlower_l((wint_t)c, loc)) {
				c = (wchar_t)(start ? towupper_l((wint_t)c, loc)
						    : towlower_l((wint_t)c, loc));
				start = false;
			} else {
				start = iswspace_l((wint_t)c, loc) != 0;
			}
			break;
		default:
			break;
		}
	}
	freelocale(loc);
	return out;
}

uint32_t text_swap_rb(uint32_t color)
{
	return (color & 0xFF00) | ((color & 0xFF) << 16) | ((color >> 16) & 0xFF);
}

uint32_t text_color_with_alpha(uint32_t color, uint32_t opacity)
{
	// The division drops the fraction: 50 percent gives 127, or 0x7F.
	return ((opacity * 255 / 100) << 24) | (color & 0xFFFFFF);
}
