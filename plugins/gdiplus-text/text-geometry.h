/* The pure rules of the GDI+-design text source: the bitmap size from a measured box, the
 * last lines of a chat log, the case transforms and the colour values.  No drawing here,
 * so the rules are tested on their own. */
#pragma once

#include <cstdint>
#include <string>

#define TEXT_MIN_SIZE 2
#define TEXT_MAX_SIZE 16384
#define TEXT_MAX_AREA (4096 * 4096)

struct text_extent {
	uint32_t cx, cy;
};

/* Bitmap size of a laid-out box (box_w x box_h, in pixels): the face size as the least
 * height (least width for vertical text), the fixed extents instead when used, even
 * dimensions, each within 2 ... 16384 and the area within 4096 x 4096.  Never larger
 * than 16384 in either direction, even after the area cap. */
text_extent text_bitmap_size(float box_w, float box_h, uint32_t face_size, bool vertical,
			     bool extents, uint32_t extents_cx, uint32_t extents_cy);

/* The last n lines of a UTF-8 text: a line feed at the very end does not count, and the
 * whole text less one leading line feed when it has fewer lines. */
std::string text_last_lines(const std::string &text, uint32_t n);

/* 0 none, 1 upper case, 2 lower case, 3 start case (a letter after white space or at the
 * start is upper case, every other letter lower case), by the C library's classification
 * of locale ("en-US" style; one the C library does not have falls back to C.UTF-8). */
std::wstring text_transform(const std::wstring &text, int transform, const char *locale);

/* A colour setting (0x..BBGGRR) as 0x..RRGGBB, alpha dropped. */
uint32_t text_swap_rb(uint32_t color);

/* (opacity x 255 / 100) in the top byte over the colour's low 24 bits. */
uint32_t text_color_with_alpha(uint32_t color, uint32_t opacity);
