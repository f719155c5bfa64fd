/* YUV-to-RGB colour matrices and the normalised value ranges of each colour space, range
 * and bit depth. */
#pragma once

#include "video-format.h"

ZUB_EXTERN_C_BEGIN

/* Fills matrix (16 floats, row-major 4 x 4) so that matrix x (Y, U, V, 1), with samples
 * normalised to 0..1 by the largest code of their bit depth, gives (R, G, B, 1); the
 * offsets sit in the fourth column.  min_range and max_range, when not null, get the
 * lowest and highest normalised Y, U, V of the range (full: 0 and 1).  Rec. 2100 colour
 * spaces use 10 bits, the others 8.  Default and sRGB colour spaces mean Rec. 709; range
 * code 2 means full, any other limited.
 * Result: true; false for an unknown colour space (nothing is filled).  Any thread. */
EXPORT bool video_format_get_parameters(enum video_colorspace color_space,
					enum video_range_type range, float matrix[16],
					float min_range[3], float max_range[3]);

/* As video_format_get_parameters, with the bit depth of format: 10 bits for I010 and
 * P010, 8 for the others. */
EXPORT bool video_format_get_parameters_for_format(enum video_colorspace color_space,
						   enum video_range_type range,
						   enum video_format format, float matrix[16],
						   float min_range[3], float max_range[3]);

ZUB_EXTERN_C_END
