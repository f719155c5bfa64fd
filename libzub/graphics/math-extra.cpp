// Random numbers, smoothing steps and polar conversions.
#include "math-extra.h"
#include "vec2.h"
#include "vec3.h"
#include <stdlib.h>

// Converts between cartesian vectors and angles in radians, takes damped steps towards a target
// and draws random floats. Pitch rises from the xz plane towards +y and yaw turns from +z towards
// +x, in polar_to_cart and cart_to_polar alike. The functions keep no state of their own, but
// rand_float advances the C library's generator.
void polar_to_cart(struct vec3 *dst, const struct vec3 *v)
{
	float pitch = v->x, yaw = v->y, dist = v->z;
	float cp = cosf(pitch);
	vec3_set(dst, sinf(yaw) * cp * dist, sinf(pitch) * dist, cosf(yaw) * cp * dist);
}

void cart_to_polar(struct vec3 *dst, const struct vec3 *v)
{
	float len = vec3_len(v);
	if (close_float(len, 0.0f, EPSILON)) {
		vec3_zero(dst);
		return;
	}
	vec3_set(dst, asinf(v->y / len), atan2f(v->x, v->z), len);
}

// Needs a unit vector: y goes to asinf undivided, and asinf has no result beyond 1.
void norm_to_polar(struct vec2 *dst, const struct vec3 *norm)
{
	dst->x = atan2f(norm->x, norm->z);
	dst->y = asinf(norm->y);
}

void polar_to_norm(struct vec3 *dst, const struct vec2 *polar)
{
	float sin_x = sinf(polar->x);
	vec3_set(dst, cosf(polar->y) * sin_x, sinf(polar->y) * sin_x, cosf(polar->x));
}

float calc_torquef(float val1, float val2, float torque, float min_adjust, float t)
{
	if (close_float(val1, val2, EPSILON))
		return val2;

	// From 0 to 10 with torque 0.5, min_adjust 1 and t 0.1 the step is 0.5; from 9.95 min_adjust
	// takes over and the result is held at 10.
	float dist = (val2 - val1) * torque;
	if (dist > 0.0f) {
		float step = (dist > min_adjust ? dist : min_adjust) * t;
		float out = val1 + step;
		return out < val2 ? out : val2;
	}
	float step = (dist < -min_adjust ? dist : -min_adjust) * t;
	float out = val1 + step;
	return out > val2 ? out : val2;
}

void calc_torque(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2, float torque,
		 float min_adjust, float t)
{
	if (fabsf(v1->x - v2->x) < EPSILON && fabsf(v1->y - v2->y) < EPSILON &&
	    fabsf(v1->z - v2->z) < EPSILON) {
		vec3_copy(dst, v2);
		return;
	}

	struct vec3 line;
	vec3_sub(&line, v2, v1);
	float orig_dist = vec3_len(&line);
	float torque_dist = orig_dist * torque;
	float adjust_dist = (torque_dist > min_adjust ? torque_dist : min_adjust) * t;

	// Snaps to v2 when the step would end past it or closer than LARGE_EPSILON, so the position
	// settles.
	if ((orig_dist - LARGE_EPSILON) >= adjust_dist) {
		vec3_mulf(dst, &line, adjust_dist / orig_dist);
		vec3_add(dst, dst, v1);
	} else {
		vec3_copy(dst, v2);
	}
}

float rand_float(int positive_only)
{
	// Scaled by the runtime's own RAND_MAX so the result stays within its range on
	// every C library (glibc's RAND_MAX is 2^31 - 1, not 32767).
	double r = (double)rand() / (double)RAND_MAX;
	return (float)(positive_only ? r : (r * 2.0 - 1.0));
}
