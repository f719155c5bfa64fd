// Exported 3x4 frame operations.
#include "matrix3.h"
#include "matrix4.h"
#include "quat.h"
#include "plane.h"

// Builds frames of three axis rows and a translation row, then combines, scales, inverts and
// mirrors them. An axis-angle becomes a quaternion and then a frame, which the rotate calls pass
// to matrix3_mul. The quaternion products are scaled by 2 over the squared norm, so a non-unit
// quaternion still gives a pure rotation and a zero one gives the identity. General inversion goes
// through matrix4.
void matrix3_from_quat(struct matrix3 *dst, const struct quat *q)
{
	float norm = quat_dot(q, q);
	float s = (norm > 0.0f) ? (2.0f / norm) : 0.0f;

	float xx = q->x * q->x * s;
	float yy = q->y * q->y * s;
	float zz = q->z * q->z * s;
	float xy = q->x * q->y * s;
	float xz = q->x * q->z * s;
	float yz = q->y * q->z * s;
	float wx = q->w * q->x * s;
	float wy = q->w * q->y * s;
	float wz = q->w * q->z * s;

	vec3_set(&dst->x, 1.0f - (yy + zz), xy + wz, xz - wy);
	vec3_set(&dst->y, xy - wz, 1.0f - (xx + zz), yz + wx);
	vec3_set(&dst->z, xz + wy, yz - wx, 1.0f - (xx + yy));
	vec3_zero(&dst->t);
}

void matrix3_from_axisang(struct matrix3 *dst, const struct axisang *aa)
{
	struct quat q;
	quat_from_axisang(&q, aa);
	matrix3_from_quat(dst, &q);
}

void matrix3_from_matrix4(struct matrix3 *dst, const struct matrix4 *m)
{
	vec3_from_vec4(&dst->x, &m->x);
	vec3_from_vec4(&dst->y, &m->y);
	vec3_from_vec4(&dst->z, &m->z);
	vec3_from_vec4(&dst->t, &m->t);
}

void matrix3_mul(struct matrix3 *dst, const struct matrix3 *m1, const struct matrix3 *m2)
{
	// Formed in a temporary because dst may be either operand.
	struct matrix3 out;
	// The axis rows are directions, so m2's origin must not shift them; only t, a position, takes
	// the full transform.
	vec3_rotate(&out.x, &m1->x, m2);
	vec3_rotate(&out.y, &m1->y, m2);
	vec3_rotate(&out.z, &m1->z, m2);
	vec3_transform3x4(&out.t, &m1->t, m2);
	matrix3_copy(dst, &out);
}

void matrix3_rotate(struct matrix3 *dst, const struct matrix3 *m, const struct quat *q)
{
	struct matrix3 temp;
	matrix3_from_quat(&temp, q);
	matrix3_mul(dst, m, &temp);
}

void matrix3_rotate_aa(struct matrix3 *dst, const struct matrix3 *m, const struct axisang *aa)
{
	struct matrix3 temp;
	matrix3_from_axisang(&temp, aa);
	matrix3_mul(dst, m, &temp);
}

void matrix3_scale(struct matrix3 *dst, const struct matrix3 *m, const struct vec3 *v)
{
	vec3_mul(&dst->x, &m->x, v);
	vec3_mul(&dst->y, &m->y, v);
	vec3_mul(&dst->z, &m->z, v);
	vec3_mul(&dst->t, &m->t, v);
}

void matrix3_transpose(struct matrix3 *dst, const struct matrix3 *m)
{
	struct matrix3 out;
	struct vec3 t;

	// Swapping rows and columns inverts the axes only while they are orthonormal. The new origin
	// is the old one rotated by m and negated: with identity axes, t (1, 2, 3) becomes (-1, -2,
	// -3).
	vec3_rotate(&t, &m->t, m);
	vec3_neg(&out.t, &t);
	vec3_set(&out.x, m->x.x, m->y.x, m->z.x);
	vec3_set(&out.y, m->x.y, m->y.y, m->z.y);
	vec3_set(&out.z, m->x.z, m->y.z, m->z.z);
	matrix3_copy(dst, &out);
}

bool matrix3_inv(struct matrix3 *dst, const struct matrix3 *m)
{
	struct matrix4 m4, inv;
	matrix4_from_matrix3(&m4, m);
	// On failure inv was never filled in, so it must not reach dst.
	if (!matrix4_inv(&inv, &m4))
		return false;
	matrix3_from_matrix4(dst, &inv);
	return true;
}

void matrix3_mirror(struct matrix3 *dst, const struct matrix3 *m, const struct plane *p)
{
	vec3_mirrorv(&dst->x, &m->x, p);
	vec3_mirrorv(&dst->y, &m->y, p);
	vec3_mirrorv(&dst->z, &m->z, p);
	// Only t is mirrored as a position; matrix3_mirrorv treats it as a direction like the axes.
	vec3_mirror(&dst->t, &m->t, p);
}

void matrix3_mirrorv(struct matrix3 *dst, const struct matrix3 *m, const struct plane *p)
{
	vec3_mirrorv(&dst->x, &m->x, p);
	vec3_mirrorv(&dst->y, &m->y, p);
	vec3_mirrorv(&dst->z, &m->z, p);
	vec3_mirrorv(&dst->t, &m->t, p);
}
