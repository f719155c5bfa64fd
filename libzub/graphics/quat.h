/* Quaternions (x, y, z vector part, w scalar part; identity is (0, 0, 0, 1)). */
#pragma once

#include "math-defs.h"
#include "vec3.h"
#include <xmmintrin.h>

ZUB_EXTERN_C_BEGIN

struct matrix3;
struct matrix4;
struct axisang;

struct quat {
	union {
		struct {
			float x, y, z, w;
		};
		float ptr[4];
		__m128 m;
	};
};

static inline void quat_identity(struct quat *q)
{
	q->m = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
}

static inline void quat_set(struct quat *dst, float x, float y, float z, float w)
{
	dst->m = _mm_set_ps(w, z, y, x);
}

static inline void quat_copy(struct quat *dst, const struct quat *q)
{
	dst->m = q->m;
}

static inline void quat_add(struct quat *dst, const struct quat *q1, const struct quat *q2)
{
	dst->m = _mm_add_ps(q1->m, q2->m);
}

static inline void quat_sub(struct quat *dst, const struct quat *q1, const struct quat *q2)
{
	dst->m = _mm_sub_ps(q1->m, q2->m);
}

static inline void quat_addf(struct quat *dst, const struct quat *q, float f)
{
	dst->m = _mm_add_ps(q->m, _mm_set1_ps(f));
}

static inline void quat_subf(struct quat *dst, const struct quat *q, float f)
{
	dst->m = _mm_sub_ps(q->m, _mm_set1_ps(f));
}

static inline void quat_mulf(struct quat *dst, const struct quat *q, float f)
{
	dst->m = _mm_mul_ps(q->m, _mm_set1_ps(f));
}

static inline void quat_divf(struct quat *dst, const struct quat *q, float f)
{
	dst->m = _mm_div_ps(q->m, _mm_set1_ps(f));
}

/* Dot product over all four components. */
static inline float quat_dot(const struct quat *q1, const struct quat *q2)
{
	return q1->x * q2->x + q1->y * q2->y + q1->z * q2->z + q1->w * q2->w;
}

/* Conjugate: the inverse rotation of a unit quaternion. */
static inline void quat_inv(struct quat *dst, const struct quat *q)
{
	quat_set(dst, -q->x, -q->y, -q->z, q->w);
}

static inline void quat_neg(struct quat *dst, const struct quat *q)
{
	quat_set(dst, -q->x, -q->y, -q->z, -q->w);
}

static inline float quat_len(const struct quat *q)
{
	float dot = quat_dot(q, q);
	return dot > 0.0f ? sqrtf(dot) : 0.0f;
}

static inline float quat_dist(const struct quat *q1, const struct quat *q2)
{
	struct quat d;
	quat_sub(&d, q1, q2);
	return quat_len(&d);
}

static inline void quat_norm(struct quat *dst, const struct quat *q)
{
	float dot = quat_dot(q, q);
	if (dot > 0.0f)
		quat_mulf(dst, q, 1.0f / sqrtf(dot));
	else
		quat_set(dst, 0.0f, 0.0f, 0.0f, 0.0f);
}

static inline bool quat_close(const struct quat *q1, const struct quat *q2, float epsilon)
{
	return close_float(q1->x, q2->x, epsilon) && close_float(q1->y, q2->y, epsilon) &&
	       close_float(q1->z, q2->z, epsilon) && close_float(q1->w, q2->w, epsilon);
}

/* Hamilton product q1 (x) q2.  dst must not be q1 or q2. */
EXPORT void quat_mul(struct quat *dst, const struct quat *q1, const struct quat *q2);

/* (axis * sin(angle / 2), cos(angle / 2)); the axis is used as given. */
EXPORT void quat_from_axisang(struct quat *dst, const struct axisang *aa);

/* Rotation part of a matrix as a quaternion. */
EXPORT void quat_from_matrix3(struct quat *dst, const struct matrix3 *m);
EXPORT void quat_from_matrix4(struct quat *dst, const struct matrix4 *m);

/* The z axis of the rotation (the z row of matrix3_from_quat). */
EXPORT void quat_get_dir(struct vec3 *dst, const struct quat *q);

/* Rotation that looks along dir (yaw about y, then pitch about x). */
EXPORT void quat_set_look_dir(struct quat *dst, const struct vec3 *dir);

EXPORT void quat_log(struct quat *dst, const struct quat *q);
EXPORT void quat_exp(struct quat *dst, const struct quat *q);

/* Spherical interpolation without a shortest-path flip; falls back to a linear blend
 * when the angle between q1 and q2 is below EPSILON.  dst may be an input. */
EXPORT void quat_interpolate(struct quat *dst, const struct quat *q1, const struct quat *q2,
			     float t);
EXPORT void quat_get_tangent(struct quat *dst, const struct quat *prev, const struct quat *q,
			     const struct quat *next);
EXPORT void quat_interpolate_cubic(struct quat *dst, const struct quat *q1, const struct quat *q2,
				   const struct quat *m1, const struct quat *m2, float t);

ZUB_EXTERN_C_END
