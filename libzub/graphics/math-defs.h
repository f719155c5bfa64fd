/* Shared constants of the single-precision math library: the closeness tolerance,
 * angle conversions and the float comparison every math type builds on. */
#pragma once

#include "util/c99defs.h"
#include <math.h>

#ifndef M_PI
#define M_PI 3.1415926535897932384626433832795
#endif

/* Degrees to radians and back, in single precision. */
#define RAD(val) ((val)*0.0174532925199432957692369076848f)
#define DEG(val) ((val)*57.295779513082320876798154814105f)

/* Values closer than this count as equal throughout the math library. */
#define EPSILON 1e-4f
#define LARGE_EPSILON 1e-2f
#define TINY_EPSILON 1e-5f
/* Start value for minimum/maximum searches (close to FLT_MAX). */
#define M_INFINITE 3.4e38f

ZUB_EXTERN_C_BEGIN

/* True when |f1 - f2| <= precision. */
static inline bool close_float(float f1, float f2, float precision)
{
	return fabsf(f1 - f2) <= precision;
}

ZUB_EXTERN_C_END
