/* Random numbers, smoothing steps and polar conversions. */
#pragma once

#include "math-defs.h"

ZUB_EXTERN_C_BEGIN

struct vec2;
struct vec3;

/* pitch, yaw, distance from a cartesian vector; all zero for a (near) zero vector. */
EXPORT void polar_to_cart(struct vec3 *dst, const struct vec3 *v);
EXPORT void cart_to_polar(struct vec3 *dst, const struct vec3 *v);

/* (yaw, pitch) of a unit vector, and the unit vector of (polar angle, azimuth). */
EXPORT void norm_to_polar(struct vec2 *dst, const struct vec3 *norm);
EXPORT void polar_to_norm(struct vec3 *dst, const struct vec2 *polar);

/* One smoothing step of current towards target: moves by max(min_adjust, distance *
 * torque) * t, without overshooting. */
EXPORT float calc_torquef(float val1, float val2, float torque, float min_adjust, float t);
/* The same for a position; dst must not be v1. */
EXPORT void calc_torque(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2,
			float torque, float min_adjust, float t);

/* A value from the C library's rand(): in [0, 1] when positive_only is non-zero,
 * else in [-1, 1].  Not seeded here. */
EXPORT float rand_float(int positive_only);

ZUB_EXTERN_C_END
