/* CPU conversions of raw pictures: capture four-character codes to formats, packed
 * U, Y, V, X pixels to planar and semi-planar YUV, and YUV layouts expanded into packed
 * 32-bit pixels.  No state; any thread. */
#pragma once

#include "video-format.h"

ZUB_EXTERN_C_BEGIN

/* The format of a capture four-character code (first character in the lowest byte):
 * UYVY for "UYVY", "HDYC", "UYNV", "UYNY", "uyv1", "2vuy", "2Vuy"; YUY2 for "YUY2",
 * "Y422", "V422", "VYUY", "YUNV", "yuv2", "yuvs"; YVYU for "YVYU"; Y800 for "Y800";
 * None for any other. */
EXPORT enum video_format video_format_from_fourcc(uint32_t fourcc);

/* The compressions read packed pixels of 4 bytes (U, Y, V, ignored) and handle rows in
 * pairs start_y, start_y + 2, ... below end_y (both even).  The row width in pixels is
 * the smaller of in_linesize / 4 and out_linesize[0]; pixels go in groups of 4, so a
 * width that is not a multiple of 4 is processed up to the next multiple of 4 and every
 * row, input and output, must have room for that. */

/* Luma to plane 0; the truncated average of each 2 x 2 block's U and V to planes 1 and 2
 * at half width and half height, each plane with its own line size. */
EXPORT void compress_uyvx_to_i420(const uint8_t *input, uint32_t in_linesize, uint32_t start_y,
				  uint32_t end_y, uint8_t *output[], const uint32_t out_linesize[]);

/* Luma to plane 0; the 2 x 2 averages of U and V as interleaved pairs to plane 1. */
EXPORT void compress_uyvx_to_nv12(const uint8_t *input, uint32_t in_linesize, uint32_t start_y,
				  uint32_t end_y, uint8_t *output[], const uint32_t out_linesize[]);

/* Luma, U and V of every pixel to planes 0, 1 and 2, each plane with its own line size. */
EXPORT void convert_uyvx_to_i444(const uint8_t *input, uint32_t in_linesize, uint32_t start_y,
				 uint32_t end_y, uint8_t *output[], const uint32_t out_linesize[]);

/* The expansions write 32-bit pixels, 4 bytes each, for rows start_y to end_y (even for
 * the 4:2:0 inputs); the row width in pixels is the smaller of the input's luma width
 * and out_linesize / 4. */

/* Planes Y, U, V (4:2:0) to words holding V in bits 0-7, U in 8-15, Y in 16-23, 0 above. */
EXPORT void decompress_420(const uint8_t *const input[], const uint32_t in_linesize[],
			   uint32_t start_y, uint32_t end_y, uint8_t *output,
			   uint32_t out_linesize);

/* Planes Y and interleaved U, V (4:2:0) to words holding Y in bits 0-7, U in 8-15, V in
 * 16-23, 0 above. */
EXPORT void decompress_nv12(const uint8_t *const input[], const uint32_t in_linesize[],
			    uint32_t start_y, uint32_t end_y, uint8_t *output,
			    uint32_t out_linesize);

/* Packed 4:2:2 (2 bytes per pixel) to one 32-bit word per pixel: each input word of two
 * pixels is written twice, first unchanged, then carrying the second pixel's luma in
 * place of the first's.  leading_y: luma bytes at 0 and 2 of each word (YUY2, YVYU);
 * otherwise at 1 and 3 (UYVY).  Per row min(in_linesize / 4, out_linesize / 8) words. */
EXPORT void decompress_422(const uint8_t *input, uint32_t in_linesize, uint32_t start_y,
			   uint32_t end_y, uint8_t *output, uint32_t out_linesize, bool leading_y);

ZUB_EXTERN_C_END
