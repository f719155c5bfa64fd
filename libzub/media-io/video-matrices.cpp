/* Colour matrices computed once, in single precision, for every colour space entry, bit
 * depth from 8 to 16 and range. */
#include "video-matrices.h"

#include <cstring>

namespace
{

constexpr int min_bpc = 8;
constexpr int max_bpc = 16;
constexpr int depth_count = max_bpc - min_bpc + 1;

// The blue and red luma weights; green is what remains to 1, so for Rec. 709 it is 1 - 0.0722 -
// 0.2126 = 0.7152.
struct colorspace_entry {
	float kb;
	float kr;
};

/* Rec. 601, Rec. 709, Rec. 2100. */
constexpr colorspace_entry entries[] = {{0.114f, 0.299f}, {0.0722f, 0.2126f}, {0.0593f, 0.2627f}};
constexpr int entry_count = sizeof(entries) / sizeof(entries[0]);

struct range_table {
	float min[3];
	float max[3];
};

struct matrix_tables {
	/* [entry][bit depth - 8][full range] */
	float matrix[entry_count][depth_count][2][16];
	range_table limited[depth_count];
};

struct depth_codes {
	float lowest;      /* L */
	float luma_high;   /* Yh */
	float chroma_high; /* Ch */
	float largest;     /* M */
	float chroma_mid;  /* C0 */
};

// Scales the 8-bit limits by a power of two. At 8 bits this gives 16, 235, 240, 255 and middle
// 128; at 10 bits the scale is 4, giving 64, 940, 960, 1023 and 512. bpc must not be below 8.
depth_codes codes_for_depth(int bpc)
{
	const float scale = (float)(1 << (bpc - min_bpc));
	depth_codes c;
	c.lowest = 16.0f * scale;
	c.luma_high = 235.0f * scale;
	c.chroma_high = 240.0f * scale;
	c.largest = 256.0f * scale - 1.0f;
	c.chroma_mid = (c.lowest + c.chroma_high) / 2.0f;
	return c;
}

void compute_matrix(const colorspace_entry &cs, const depth_codes &c, bool full, float out[16])
{
	const float M = c.largest;
	float low[3], high[3], black[3];
	if (full) {
		for (int i = 0; i < 3; i++) {
			low[i] = 0.0f;
			high[i] = M;
		}
		black[0] = 0.0f;
	} else {
		for (int i = 0; i < 3; i++)
			low[i] = c.lowest;
		high[0] = c.luma_high;
		high[1] = high[2] = c.chroma_high;
		black[0] = c.lowest;
	}
	// Neutral chroma is the same code in both ranges, so full range also centres on 128 of 255,
	// not on 127.5.
	black[1] = black[2] = c.chroma_mid;

	const float kg = 1.0f - cs.kb - cs.kr;
	// Stretches the coded span to 0..1: limited 8-bit luma gets 255 / 219 = 1.164, full range 1.
	// Chroma is signed around its middle, so half its span is used: 255 / 112 = 2.277 against 2.
	const float ys = M / (high[0] - low[0]);
	const float us = M / ((high[1] - low[1]) / 2.0f);
	const float vs = M / ((high[2] - low[2]) / 2.0f);

	const float rows[3][3] = {
	    {ys, 0.0f, vs * (1.0f - cs.kr)},
	    {ys, us * (cs.kb - 1.0f) * cs.kb / kg, vs * (cs.kr - 1.0f) * cs.kr / kg},
	    {ys, us * (1.0f - cs.kb), 0.0f},
	};
	const float offsets[3] = {-black[0] / M, -black[1] / M, -black[2] / M};

	// Subtracting the black point before multiplying equals adding each row's product with the
	// negated offsets, which goes in the fourth column. For Rec. 709 limited 8-bit, red gets about
	// -0.973, so Y = 16/255 with neutral chroma gives 0.
	for (int r = 0; r < 3; r++) {
		float dot = 0.0f;
		for (int i = 0; i < 3; i++) {
			out[r * 4 + i] = rows[r][i];
			dot += offsets[i] * rows[r][i];
		}
		out[r * 4 + 3] = dot;
	}
	const float last[4] = {0.0f, 0.0f, 0.0f, 1.0f};
	memcpy(out + 12, last, sizeof(last));
}

// Fills all 3 x 9 x 2 matrices, one per entry, depth and range, so t needs no initial values. The
// limited table holds the same codes as fractions: at 8 bits luma runs from 0.0627 to 0.9216 and
// chroma up to 0.9412.
matrix_tables build_tables()
{
	matrix_tables t;
	for (int d = 0; d < depth_count; d++) {
		const depth_codes c = codes_for_depth(min_bpc + d);
		for (int e = 0; e < entry_count; e++)
			for (int full = 0; full < 2; full++)
				compute_matrix(entries[e], c, full != 0, t.matrix[e][d][full]);

		const float low = c.lowest / c.largest;
		t.limited[d] = {{low, low, low},
				{c.luma_high / c.largest, c.chroma_high / c.largest,
				 c.chroma_high / c.largest}};
	}
	return t;
}

/* Built on first use; the initialisation of a function-local static is thread-safe. */
const matrix_tables &tables()
{
	static const matrix_tables t = build_tables();
	return t;
}

/* The entry of a colour space, or -1. */
int entry_index(enum video_colorspace cs)
{
	// The results index entries, so the two orders must stay the same. Without a default label, a
	// code outside the enumeration falls through to -1.
	switch (cs) {
	case VIDEO_CS_601:
		return 0;
	case VIDEO_CS_DEFAULT:
	case VIDEO_CS_709:
	case VIDEO_CS_SRGB:
		return 1;
	case VIDEO_CS_2100_PQ:
	case VIDEO_CS_2100_HLG:
		return 2;
	}
	return -1;
}

bool get_parameters(enum video_colorspace cs, enum video_range_type range, int bpc,
		    float matrix[16], float min_range[3], float max_range[3])
{
	const int entry = entry_index(cs);
	if (entry < 0)
		return false;

	// Clamping keeps the depth index within 0..8, the bounds of the tables.
	if (bpc < min_bpc)
		bpc = min_bpc;
	if (bpc > max_bpc)
		bpc = max_bpc;
	const int depth = bpc - min_bpc;
	const bool full = range == VIDEO_RANGE_FULL;

	const matrix_tables &t = tables();
	memcpy(matrix, t.matrix[entry][depth][full ? 1 : 0], sizeof(float) * 16);

	static const range_table full_range = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
	const range_table &r = full ? full_range : t.limited[depth];
	// matrix is written unconditionally and must have room for 16 floats; only the two range
	// outputs are optional.
	if (min_range)
		memcpy(min_range, r.min, sizeof(r.min));
	if (max_range)
		memcpy(max_range, r.max, sizeof(r.max));
	return true;
}

} // namespace

bool video_format_get_parameters(enum video_colorspace color_space, enum video_range_type range,
				 float matrix[16], float min_range[3], float max_range[3])
{
	const int bpc =
	    (color_space == VIDEO_CS_2100_PQ || color_space == VIDEO_CS_2100_HLG) ? 10 : 8;
	return get_parameters(color_space, range, bpc, matrix, min_range, max_range);
}

bool video_format_get_parameters_for_format(enum video_colorspace color_space,
					    enum video_range_type range, enum video_format format,
					    float matrix[16], float min_range[3],
					    float max_range[3])
{
	// Only the format decides here: a Rec. 2100 colour space with an 8-bit format gets the 8-bit
	// tables, where video_format_get_parameters would take 10.
	const int bpc = (format == VIDEO_FORMAT_I010 || format == VIDEO_FORMAT_P010) ? 10 : 8;
	return get_parameters(color_space, range, bpc, matrix, min_range, max_range);
}
