/* Three-component float vector stored in a 128-bit lane.  The fourth lane (w) is
 * part of the storage and every operation that produces a vec3 writes it as 0, so
 * four-lane dot products over vec3 values give the three-component result. */
#pragma once

#include "math-defs.h"
#include <xmmintrin.h>

ZUB_EXTERN_C_BEGIN

struct plane;
struct matrix3;
struct matrix4;
struct vec4;

struct vec3 {
	union {
		struct {
			float x, y, z, w;
		};
		float ptr[4];
		__m128 m;
	};
};

static inline void vec3_zero(struct vec3 *v)
{
	v->m = _mm_setzero_ps();
}

static inline void vec3_set(struct vec3 *dst, float x, float y, float z)
{
	dst->m = _mm_set_ps(0.0f, z, y, x);
}

static inline void vec3_copy(struct vec3 *dst, const struct vec3 *v)
{
	dst->m = v->m;
}

static inline void vec3_add(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2)
{
	dst->m = _mm_add_ps(v1->m, v2->m);
	dst->w = 0.0f;
}

static inline void vec3_sub(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2)
{
	dst->m = _mm_sub_ps(v1->m, v2->m);
	dst->w = 0.0f;
}

static inline void vec3_mul(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2)
{
	dst->m = _mm_mul_ps(v1->m, v2->m);
	dst->w = 0.0f;
}

/* Component-wise division; the fourth lane is forced back to 0 (0/0 is not taken). */
static inline void vec3_div(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2)
{
	vec3_set(dst, v1->x / v2->x, v1->y / v2->y, v1->z / v2->z);
}

static inline void vec3_addf(struct vec3 *dst, const struct vec3 *v, float f)
{
	dst->m = _mm_add_ps(v->m, _mm_set1_ps(f));
	dst->w = 0.0f;
}

static inline void vec3_subf(struct vec3 *dst, const struct vec3 *v, float f)
{
	dst->m = _mm_sub_ps(v->m, _mm_set1_ps(f));
	dst->w = 0.0f;
}

static inline void vec3_mulf(struct vec3 *dst, const struct vec3 *v, float f)
{
	dst->m = _mm_mul_ps(v->m, _mm_set1_ps(f));
	dst->w = 0.0f;
}

static inline void vec3_divf(struct vec3 *dst, const struct vec3 *v, float f)
{
	dst->m = _mm_div_ps(v->m, _mm_set1_ps(f));
	dst->w = 0.0f;
}

/* Dot product over all four lanes (the fourth lanes are 0 by the type's rule). */
static inline float vec3_dot(const struct vec3 *v1, const struct vec3 *v2)
{
	return v1->x * v2->x + v1->y * v2->y + v1->z * v2->z + v1->w * v2->w;
}

static inline void vec3_cross(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2)
{
	vec3_set(dst, v1->y * v2->z - v1->z * v2->y, v1->z * v2->x - v1->x * v2->z,
		 v1->x * v2->y - v1->y * v2->x);
}

static inline void vec3_neg(struct vec3 *dst, const struct vec3 *v)
{
	vec3_set(dst, -v->x, -v->y, -v->z);
}

static inline float vec3_len(const struct vec3 *v)
{
	float dot = vec3_dot(v, v);
	return dot > 0.0f ? sqrtf(dot) : 0.0f;
}

static inline float vec3_dist(const struct vec3 *v1, const struct vec3 *v2)
{
	struct vec3 d;
	vec3_sub(&d, v1, v2);
	return vec3_len(&d);
}

/* v divided by its length; the zero vector when the squared length is not above 0. */
static inline void vec3_norm(struct vec3 *dst, const struct vec3 *v)
{
	float dot = vec3_dot(v, v);
	if (dot > 0.0f)
		vec3_mulf(dst, v, 1.0f / sqrtf(dot));
	else
		vec3_zero(dst);
}

/* True when every component differs by at most epsilon. */
static inline bool vec3_close(const struct vec3 *v1, const struct vec3 *v2, float epsilon)
{
	return close_float(v1->x, v2->x, epsilon) && close_float(v1->y, v2->y, epsilon) &&
	       close_float(v1->z, v2->z, epsilon);
}

static inline void vec3_min(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2)
{
	dst->m = _mm_min_ps(v1->m, v2->m);
	dst->w = 0.0f;
}

static inline void vec3_minf(struct vec3 *dst, const struct vec3 *v, float f)
{
	dst->m = _mm_min_ps(v->m, _mm_set1_ps(f));
	dst->w = 0.0f;
}

static inline void vec3_max(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2)
{
	dst->m = _mm_max_ps(v1->m, v2->m);
	dst->w = 0.0f;
}

static inline void vec3_maxf(struct vec3 *dst, const struct vec3 *v, float f)
{
	dst->m = _mm_max_ps(v->m, _mm_set1_ps(f));
	dst->w = 0.0f;
}

static inline void vec3_abs(struct vec3 *dst, const struct vec3 *v)
{
	vec3_set(dst, fabsf(v->x), fabsf(v->y), fabsf(v->z));
}

static inline void vec3_floor(struct vec3 *dst, const struct vec3 *v)
{
	vec3_set(dst, floorf(v->x), floorf(v->y), floorf(v->z));
}

static inline void vec3_ceil(struct vec3 *dst, const struct vec3 *v)
{
	vec3_set(dst, ceilf(v->x), ceilf(v->y), ceilf(v->z));
}

/* x, y and z of v with the fourth lane 0. */
EXPORT void vec3_from_vec4(struct vec3 *dst, const struct vec4 *v);

/* (v.x, v.y, v.z, 1) x m as a row vector; the product's fourth component is dropped
 * without a perspective division.  dst may be v. */
EXPORT void vec3_transform(struct vec3 *dst, const struct vec3 *v, const struct matrix4 *m);

/* Carries a world point into the frame m: (v - m.t) projected onto m's x, y and z
 * rows.  dst may be v. */
EXPORT void vec3_transform3x4(struct vec3 *dst, const struct vec3 *v, const struct matrix3 *m);

/* Projects a direction onto the rows of m (no translation).  dst may be v. */
EXPORT void vec3_rotate(struct vec3 *dst, const struct vec3 *v, const struct matrix3 *m);

/* Signed distance of v from the plane: dot(v, dir) - dist. */
EXPORT float vec3_plane_dist(const struct vec3 *v, const struct plane *p);

/* The point v reflected on the plane. */
EXPORT void vec3_mirror(struct vec3 *dst, const struct vec3 *v, const struct plane *p);

/* The direction v reflected on the plane's normal (the plane's distance is ignored). */
EXPORT void vec3_mirrorv(struct vec3 *dst, const struct vec3 *v, const struct plane *p);

/* Three successive rand_float(positive_only) values as x, y and z. */
EXPORT void vec3_rand(struct vec3 *dst, int positive_only);

ZUB_EXTERN_C_END
