/* 4x4 matrices in the row-vector convention: a point p transforms as p x M, the
 * translation is the t row, and A x B applies A first.  This is also the layout of
 * matrix shader constants. */
#pragma once

#include "math-defs.h"
#include "vec3.h"
#include "vec4.h"
#include "axisang.h"

ZUB_EXTERN_C_BEGIN

struct quat;
struct matrix3;

struct matrix4 {
	struct vec4 x, y, z, t;
};

static inline void matrix4_copy(struct matrix4 *dst, const struct matrix4 *m)
{
	dst->x.m = m->x.m;
	dst->y.m = m->y.m;
	dst->z.m = m->z.m;
	dst->t.m = m->t.m;
}

static inline void matrix4_identity(struct matrix4 *dst)
{
	vec4_set(&dst->x, 1.0f, 0.0f, 0.0f, 0.0f);
	vec4_set(&dst->y, 0.0f, 1.0f, 0.0f, 0.0f);
	vec4_set(&dst->z, 0.0f, 0.0f, 1.0f, 0.0f);
	vec4_set(&dst->t, 0.0f, 0.0f, 0.0f, 1.0f);
}

/* The rows of m with t.w = 1. */
EXPORT void matrix4_from_matrix3(struct matrix4 *dst, const struct matrix3 *m);
EXPORT void matrix4_from_quat(struct matrix4 *dst, const struct quat *q);
EXPORT void matrix4_from_axisang(struct matrix4 *dst, const struct axisang *aa);

/* m1 x m2 (m1 applied first).  dst may be m1 or m2. */
EXPORT void matrix4_mul(struct matrix4 *dst, const struct matrix4 *m1, const struct matrix4 *m2);

EXPORT float matrix4_determinant(const struct matrix4 *m);

/* Inverse by cofactors.  False, with dst untouched, when |determinant| < 0.0005.
 * dst may be m. */
EXPORT bool matrix4_inv(struct matrix4 *dst, const struct matrix4 *m);

/* dst may be m. */
EXPORT void matrix4_transpose(struct matrix4 *dst, const struct matrix4 *m);

/* The plain form appends the operation (m x R); the _i form prepends it (R x m). */
EXPORT void matrix4_rotate(struct matrix4 *dst, const struct matrix4 *m, const struct quat *q);
EXPORT void matrix4_rotate_i(struct matrix4 *dst, const struct quat *q, const struct matrix4 *m);
EXPORT void matrix4_rotate_aa(struct matrix4 *dst, const struct matrix4 *m,
			      const struct axisang *aa);
EXPORT void matrix4_rotate_aa_i(struct matrix4 *dst, const struct axisang *aa,
				const struct matrix4 *m);
EXPORT void matrix4_scale(struct matrix4 *dst, const struct matrix4 *m, const struct vec3 *v);
EXPORT void matrix4_scale_i(struct matrix4 *dst, const struct vec3 *v, const struct matrix4 *m);
EXPORT void matrix4_translate3v(struct matrix4 *dst, const struct matrix4 *m, const struct vec3 *v);
EXPORT void matrix4_translate3v_i(struct matrix4 *dst, const struct vec3 *v,
				  const struct matrix4 *m);
/* The translation row is v itself, w included. */
EXPORT void matrix4_translate4v(struct matrix4 *dst, const struct matrix4 *m, const struct vec4 *v);
EXPORT void matrix4_translate4v_i(struct matrix4 *dst, const struct vec4 *v,
				  const struct matrix4 *m);

static inline void matrix4_rotate_aa4f(struct matrix4 *dst, const struct matrix4 *m, float x,
				       float y, float z, float rot)
{
	struct axisang aa;
	axisang_set(&aa, x, y, z, rot);
	matrix4_rotate_aa(dst, m, &aa);
}

static inline void matrix4_translate3f(struct matrix4 *dst, const struct matrix4 *m, float x,
				       float y, float z)
{
	struct vec3 v;
	vec3_set(&v, x, y, z);
	matrix4_translate3v(dst, m, &v);
}

static inline void matrix4_scale3f(struct matrix4 *dst, const struct matrix4 *m, float x, float y,
				   float z)
{
	struct vec3 v;
	vec3_set(&v, x, y, z);
	matrix4_scale(dst, m, &v);
}

ZUB_EXTERN_C_END
