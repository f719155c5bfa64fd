/* Reading ".cube" colour look-up tables: a one-dimensional table of LUT_1D_SIZE entries
 * or a three-dimensional one of LUT_3D_SIZE cubed entries (red fastest, then green, then
 * blue), each entry linearised from sRGB and stored as four half floats (alpha 1.0).
 *
 * Sizes are capped (CUBE_LUT_MAX_1D, CUBE_LUT_MAX_3D); a larger size is refused with a
 * warning.  No state is shared: safe on any thread. */
#pragma once

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CUBE_LUT_MAX_1D 65536u
#define CUBE_LUT_MAX_3D 256u

struct cube_lut {
	uint16_t *table;    /* size (1D) or size cubed (3D) entries of 4 half floats; bfree */
	uint32_t size;      /* edge length */
	uint32_t dimension; /* 1 or 3 */
	float domain_min[3];
	float domain_max[3];
};

/* Parses the file at path into *lut.  False with lut->table null when the file cannot be
 * opened, its domain is empty on an axis (the warning "Invalid CUBE LUT domain: ..." is
 * logged), it has no data row or no size, a size exceeds its cap, or the file ends before
 * the table is full.  The domain read so far is left in lut either way (0..1 when the
 * file names none). */
bool cube_lut_load(const char *path, struct cube_lut *lut);

/* The same for an open file read from its current position (the caller closes it). */
bool cube_lut_read(FILE *file, struct cube_lut *lut);

/* Frees the table and clears lut. */
void cube_lut_free(struct cube_lut *lut);

#ifdef __cplusplus
}
#endif
