/* Rounding single precision floats to half floats. */
#include "half-float.h"

#include <cstring>

/* Drops the low `shift` bits of value, rounding to nearest with ties to even. */
static uint32_t round_shift(uint32_t value, uint32_t shift)
{
	const uint32_t kept = value >> shift;
	const uint32_t rest = value & ((1u << shift) - 1u);
	const uint32_t half = 1u << (shift - 1u);
	return kept + ((rest > half || (rest == half && (kept & 1u))) ? 1u : 0u);
}

uint16_t half_from_float(float f)
{
	uint32_t bits;
	memcpy(&bits, &f, sizeof(bits));
	const uint16_t sign = (uint16_t)((bits >> 16) & 0x8000u);
	const uint32_t magnitude = bits & 0x7FFFFFFFu;

	if (magnitude > 0x7F800000u)
		return 0x7FFF;
	if (magnitude > 0x477FE000u) /* above 65504, infinity included */
		return (uint16_t)(sign | 0x7C00u);

	const uint32_t exponent = magnitude >> 23;
	const uint32_t mantissa = magnitude & 0x7FFFFFu;
	if (exponent >= 113) /* 2^-14 and above: a normal half */
		return (uint16_t)(sign | round_shift(((exponent - 112u) << 23) | mantissa, 13));

	/* Denormal halves count units of 2^-24; float denormals are far below them. */
	if (exponent == 0)
		return sign;
	const uint32_t shift = 126u - exponent;
	if (shift > 24u)
		return sign;
	return (uint16_t)(sign | round_shift(mantissa | 0x800000u, shift));
}
