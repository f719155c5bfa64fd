/* The ".cube" parser: header keywords until the first data row, then the rows of the
 * table in file order with anything between them skipped. */
#include "cube-lut.h"
#include "half-float.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"
#include "graphics/vec4.h"

#include <cstring>

namespace
{

/* fgets with the parser's buffer: a longer line arrives as several pieces. */
constexpr int line_bytes = 256;

bool read_row(const char *line, float row[3])
{
	return sscanf(line, "%f %f %f", &row[0], &row[1], &row[2]) == 3;
}

/* Reads lines until one holds three numbers; false at the end of the file. */
bool next_row(FILE *file, float row[3])
{
	char line[line_bytes];
	while (fgets(line, sizeof(line), file)) {
		if (read_row(line, row))
			return true;
	}
	return false;
}

void store_entry(uint16_t *entry, const float row[3])
{
	for (int c = 0; c < 3; c++)
		entry[c] = half_from_float(srgb_nonlinear_to_linear(row[c]));
	entry[3] = 0x3C00;
}

/* Entries for a size within its cap, with the table's bytes checked against size_t. */
bool table_entries(uint32_t size, uint32_t dimension, size_t *entries)
{
	const uint32_t cap = dimension == 1 ? CUBE_LUT_MAX_1D : CUBE_LUT_MAX_3D;
	if (size > cap) {
		blog(LOG_WARNING, "CUBE LUT size %u is larger than %u", size, cap);
		return false;
	}
	size_t n = size;
	for (uint32_t d = 1; d < dimension; d++) {
		if (__builtin_mul_overflow(n, (size_t)size, &n))
			return false;
	}
	size_t bytes;
	if (__builtin_mul_overflow(n, 4 * sizeof(uint16_t), &bytes))
		return false;
	*entries = n;
	return true;
}

} // namespace

bool cube_lut_read(FILE *file, struct cube_lut *lut)
{
	memset(lut, 0, sizeof(*lut));
	for (int c = 0; c < 3; c++)
		lut->domain_max[c] = 1.0f;

	uint32_t size_1d = 0, size_3d = 0;
	float row[3];
	bool have_row = false;
	char line[line_bytes];
	while (!have_row && fgets(line, sizeof(line), file)) {
		float v[3];
		unsigned int n;
		if (read_row(line, row))
			have_row = true;
		else if (sscanf(line, "DOMAIN_MIN %f %f %f", &v[0], &v[1], &v[2]) == 3)
			memcpy(lut->domain_min, v, sizeof(v));
		else if (sscanf(line, "DOMAIN_MAX %f %f %f", &v[0], &v[1], &v[2]) == 3)
			memcpy(lut->domain_max, v, sizeof(v));
		else if (sscanf(line, "LUT_1D_SIZE %u", &n) == 1)
			size_1d = n;
		else if (sscanf(line, "LUT_3D_SIZE %u", &n) == 1)
			size_3d = n;
	}

	const float *lo = lut->domain_min, *hi = lut->domain_max;
	if (lo[0] >= hi[0] || lo[1] >= hi[1] || lo[2] >= hi[2]) {
		blog(LOG_WARNING, "Invalid CUBE LUT domain: [%f, %f], [%f, %f], [%f, %f]", lo[0],
		     hi[0], lo[1], hi[1], lo[2], hi[2]);
		return false;
	}
	if (!have_row || (!size_1d && !size_3d))
		return false;

	const uint32_t size = size_1d ? size_1d : size_3d;
	const uint32_t dimension = size_1d ? 1 : 3;
	size_t entries;
	if (!table_entries(size, dimension, &entries))
		return false;

	auto *table = static_cast<uint16_t *>(bmalloc(entries * 4 * sizeof(uint16_t)));
	for (size_t i = 0; i < entries; i++) {
		if (i && !next_row(file, row)) {
			bfree(table);
			return false;
		}
		store_entry(table + i * 4, row);
	}

	lut->table = table;
	lut->size = size;
	lut->dimension = dimension;
	return true;
}

bool cube_lut_load(const char *path, struct cube_lut *lut)
{
	FILE *file = os_fopen(path, "rb");
	if (!file) {
		memset(lut, 0, sizeof(*lut));
		for (int c = 0; c < 3; c++)
			lut->domain_max[c] = 1.0f;
		return false;
	}
	const bool ok = cube_lut_read(file, lut);
	fclose(file);
	return ok;
}

void cube_lut_free(struct cube_lut *lut)
{
	bfree(lut->table);
	memset(lut, 0, sizeof(*lut));
}
