/* The scrolling text record ("text_gdiplus"), the helpers that create, write and read it,
 * and the scroll filter every text source carries.  Interface thread. */
#pragma once

#include "zub.h"

#include <cstdint>
#include <string>

/* Colours 0xRRGGBB; transparencies in percent, 0 opaque (stored as 100 minus them). */
struct TextSourceParam {
	std::string name;
	bool read_from_file = false;
	std::string file; /* "file", used when read_from_file */
	std::string text; /* "text", used otherwise */
	std::string font_face = "微软雅黑";
	int32_t font_size = 36;
	bool bold = false, italic = false, underline = false; /* "flags" bits 1, 2, 4 */
	bool vertical = false;
	uint32_t color = 0xFFFFFF;
	int32_t transparency = 0;
	uint32_t bk_color = 0x000000;
	int32_t bk_transparency = 0;
	bool gradient = false;
	bool outline = false;
	uint32_t outline_color = 0xFFFFFF;
	int32_t outline_transparency = 0;
	int32_t outline_size = 2;
	bool chatlog = false;
	std::string valign = "top";
	std::string align = "left";
	int32_t slide_speed = 0; /* "slide_speed" and the scroll filter's speed */
	bool extents = false;
	bool extents_wrap = true;
	int32_t extents_cx = 100, extents_cy = 100;

	/* A new "text_gdiplus" source (an empty name becomes the type's unique name first)
	 * written by UpdateTextSource.  Null when it could not be created; else a new
	 * reference the caller releases. */
	zub_source_t *CreateSource();
};

/* Writes the record into the source's own settings (a new object when it has none): the
 * flags, "file" or "text" (the other left alone), the font object, colours, opacities and
 * sizes; gives the source its scroll filter at (0, slide_speed) for vertical text and
 * (slide_speed, 0) otherwise; then updates the source.  Always true. */
bool UpdateTextSource(zub_source_t *source, const TextSourceParam &param);

/* Reads the keys UpdateTextSource writes, except "chatlog" and "gradient".  False, the
 * record unchanged, when there is no source or no settings. */
bool ReadTextSourceParam(zub_source_t *source, TextSourceParam &param);

/* Brings the source's scroll filter (named after the display name of "scroll_filter",
 * added when missing) to the two speeds, unlimited in both directions.  Always true. */
bool ApplyScrollFilter(zub_source_t *source, int32_t speed_x, int32_t speed_y);
