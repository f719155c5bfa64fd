/* The colour-format table: GL forms, sizes and row pitches of each format. */
#include "gl-subsystem.h"

namespace
{

// Answers questions about a colour format from one table row: its GL formats, component type and
// bits per pixel. The row lookup is shared and sends an out-of-range value to a fallback row, so
// the getters need no error path. The pitch functions build on the bits per pixel and pad the row
// to 4 bytes.
struct format_row {
	GLenum format;
	GLenum internal_format;
	GLenum type;
	uint32_t bits;
};

/* Indexed by the colour-format value. */
const format_row format_table[] = {
    {0, 0, 0, 0},
    {GL_RED, GL_R8, GL_UNSIGNED_BYTE, 8},
    {GL_RED, GL_R8, GL_UNSIGNED_BYTE, 8},
    {GL_RGBA, GL_SRGB8_ALPHA8, GL_UNSIGNED_BYTE, 32},
    {GL_BGRA, GL_SRGB8, GL_UNSIGNED_BYTE, 32},
    {GL_BGRA, GL_SRGB8_ALPHA8, GL_UNSIGNED_BYTE, 32},
    {GL_RGBA, GL_RGB10_A2, GL_UNSIGNED_INT_2_10_10_10_REV, 32},
    {GL_RGBA, GL_RGBA16, GL_UNSIGNED_SHORT, 64},
    {GL_RED, GL_R16, GL_UNSIGNED_SHORT, 16},
    {GL_RGBA, GL_RGBA16F, GL_HALF_FLOAT, 64},
    {GL_RGBA, GL_RGBA32F, GL_FLOAT, 128},
    {GL_RG, GL_RG16F, GL_HALF_FLOAT, 32},
    {GL_RG, GL_RG32F, GL_FLOAT, 64},
    {GL_RED, GL_R16F, GL_HALF_FLOAT, 16},
    {GL_RED, GL_R32F, GL_FLOAT, 32},
    {GL_RGB, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_UNSIGNED_BYTE, 4},
    {GL_RGBA, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_UNSIGNED_BYTE, 8},
    {GL_RGBA, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_UNSIGNED_BYTE, 8},
    {GL_RG, GL_RG8, GL_UNSIGNED_BYTE, 16},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32},
    {GL_BGRA, GL_RGB, GL_UNSIGNED_BYTE, 32},
    {GL_BGRA, GL_RGBA, GL_UNSIGNED_BYTE, 32},
    {GL_RG, GL_RG16, GL_UNSIGNED_SHORT, 32},
};

// The type here is GL_UNSIGNED_BYTE, whereas table entry 0 has 0. Both have 0 bits, so their
// pitches are 0.
const format_row unknown_row = {0, 0, GL_UNSIGNED_BYTE, 0};

const format_row &row(enum gs_color_format format)
{
	size_t index = GL_RAW_ENUM(format);
	return index < sizeof(format_table) / sizeof(format_table[0]) ? format_table[index]
								      : unknown_row;
}

uint32_t align4(uint32_t n)
{
	// Rounds up to a multiple of 4: 10 becomes 12, and 12 stays 12.
	return (n + 3) & ~3u;
}

} // namespace

extern "C" {

GLenum convert_gs_format(enum gs_color_format format)
{
	return row(format).format;
}

GLenum convert_gs_internal_format(enum gs_color_format format)
{
	return row(format).internal_format;
}

GLenum get_gl_format_type(enum gs_color_format format)
{
	return row(format).type;
}

uint32_t gl_format_bits(enum gs_color_format format)
{
	return row(format).bits;
}

bool gs_is_compressed_format(enum gs_color_format format)
{
	uint32_t raw = GL_RAW_ENUM(format);
	return raw == GS_DXT1 || raw == GS_DXT3 || raw == GS_DXT5;
}

uint32_t gl_texture_row_pitch(enum gs_color_format format, uint32_t width)
{
	// Multiplying before dividing keeps a 4-bit format from truncating to 0: 4 * 256 / 8 is 128
	// bytes.
	return align4(gl_format_bits(format) * width / 8);
}

uint32_t gl_stage_row_pitch(enum gs_color_format format, uint32_t width)
{
	// Works from whole bytes per pixel: 16 bits at width 3 give 2 * 3 = 6, padded to 8.
	return align4(gl_format_bits(format) / 8 * width);
}

uint32_t gl_full_mip_levels(uint32_t size)
{
	// Counts the base level and each halving down to 1: 1920 gives 11, and both 0 and 1 give 1.
	uint32_t levels = 1;
	while (size > 1) {
		size /= 2;
		levels++;
	}
	return levels;
}

} // extern "C"
