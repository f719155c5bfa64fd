/* 3x4 frames: three axis rows (x, y, z) and the translation row t, each a vec3. */
#pragma once

#include "math-defs.h"
#include "vec3.h"
#include "axisang.h"

ZUB_EXTERN_C_BEGIN

struct quat;
struct plane;
struct matrix4;

struct matrix3 {
	struct vec3 x;
	struct vec3 y;
	struct vec3 z;
	struct vec3 t;
};

static inline void matrix3_copy(struct matrix3 *dst, const struct matrix3 *m)
{
	vec3_copy(&dst->x, &m->x);
	vec3_copy(&dst->y, &m->y);
	vec3_copy(&dst->z, &m->z);
	vec3_copy(&dst->t, &m->t);
}

static inline void matrix3_identity(struct matrix3 *dst)
{
	vec3_set(&dst->x, 1.0f, 0.0f, 0.0f);
	vec3_set(&dst->y, 0.0f, 1.0f, 0.0f);
	vec3_set(&dst->z, 0.0f, 0.0f, 1.0f);
	vec3_zero(&dst->t);
}

EXPORT void matrix3_from_quat(struct matrix3 *dst, const struct quat *q);
EXPORT void matrix3_from_axisang(struct matrix3 *dst, const struct axisang *aa);
/* The four rows of m with their fourth lanes cleared. */
EXPORT void matrix3_from_matrix4(struct matrix3 *dst, const struct matrix4 *m);

/* Frame composition: a's rows projected onto b.  dst may be a or b. */
EXPORT void matrix3_mul(struct matrix3 *dst, const struct matrix3 *m1, const struct matrix3 *m2);
EXPORT void matrix3_rotate(struct matrix3 *dst, const struct matrix3 *m, const struct quat *q);
EXPORT void matrix3_rotate_aa(struct matrix3 *dst, const struct matrix3 *m,
			      const struct axisang *aa);
/* Every row multiplied component-wise by v. */
EXPORT void matrix3_scale(struct matrix3 *dst, const struct matrix3 *m, const struct vec3 *v);
/* Inverse of an orthonormal frame.  dst may be m. */
EXPORT void matrix3_transpose(struct matrix3 *dst, const struct matrix3 *m);
/* General inverse through matrix4_inv; false (dst untouched) when m is singular. */
EXPORT bool matrix3_inv(struct matrix3 *dst, const struct matrix3 *m);
EXPORT void matrix3_mirror(struct matrix3 *dst, const struct matrix3 *m, const struct plane *p);
EXPORT void matrix3_mirrorv(struct matrix3 *dst, const struct matrix3 *m, const struct plane *p);

ZUB_EXTERN_C_END
