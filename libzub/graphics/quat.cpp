// Exported quaternion operations: products, conversions, interpolation.
#include "quat.h"
#include "vec3.h"
#include "axisang.h"
#include "matrix3.h"
#include "matrix4.h"

// With v1 and v2 as the vector parts, the new vector part is w1 * v2 + w2 * v1 + v1 x v2 and the
// new scalar is w1 * w2 - dot(v1, v2). The cross product changes sign when the inputs are swapped,
// so the argument order matters.
void quat_mul(struct quat *dst, const struct quat *q1, const struct quat *q2)
{
	struct vec3 q1axis, q2axis, temp1, temp2;

	vec3_set(&q1axis, q1->x, q1->y, q1->z);
	vec3_set(&q2axis, q2->x, q2->y, q2->z);

	vec3_mulf(&temp1, &q2axis, q1->w);
	vec3_mulf(&temp2, &q1axis, q2->w);
	vec3_add(&temp1, &temp1, &temp2);
	vec3_cross(&temp2, &q1axis, &q2axis);
	vec3_add(&temp1, &temp1, &temp2);

	float w = q1->w * q2->w - vec3_dot(&q1axis, &q2axis);
	quat_set(dst, temp1.x, temp1.y, temp1.z, w);
}

// A half turn about x (w = pi, axis (1, 0, 0)) gives sin(pi/2) = 1 and so about (1, 0, 0, 0). An
// axis that is not of unit length scales the vector part only, and the result is then no unit
// quaternion.
void quat_from_axisang(struct quat *dst, const struct axisang *aa)
{
	float halfa = aa->w * 0.5f;
	float sine = sinf(halfa);
	quat_set(dst, aa->x * sine, aa->y * sine, aa->z * sine, cosf(halfa));
}

namespace
{

// Rotation part of a 3x3 block given as element reader at(row, column).
template <typename At> void quat_from_rows(struct quat *dst, At at)
{
	float tr = at(0, 0) + at(1, 1) + at(2, 2);

	// With a positive trace, w is the component divided by. For the identity block the trace is 3,
	// r = 2 and f = 0.25, which gives (0, 0, 0, 1).
	if (tr > 0.0f) {
		float r = sqrtf(tr + 1.0f);
		float f = 0.5f / r;
		quat_set(dst, (at(1, 2) - at(2, 1)) * f, (at(2, 0) - at(0, 2)) * f,
			 (at(0, 1) - at(1, 0)) * f, r * 0.5f);
		return;
	}

	// Build from the largest diagonal element for numerical stability.
	int i = at(0, 0) > at(1, 1) ? 0 : 1;
	if (at(2, 2) > at(i, i))
		i = 2;
	// j and k follow i cyclically, which keeps the sign of the at(j, k) - at(k, j) term the same
	// as in the trace branch.
	int j = (i + 1) % 3;
	int k = (i + 2) % 3;

	// r is twice the size of component i. For the diagonal (1, -1, -1), i is 0, r = sqrt(4) = 2
	// and x becomes 1.
	float r = sqrtf(at(i, i) - at(j, j) - at(k, k) + 1.0f);
	float f = 0.5f / r;
	float out[4];
	out[i] = r * 0.5f;
	out[j] = (at(i, j) + at(j, i)) * f;
	out[k] = (at(i, k) + at(k, i)) * f;
	out[3] = (at(j, k) - at(k, j)) * f;
	quat_set(dst, out[0], out[1], out[2], out[3]);
}

} // namespace

void quat_from_matrix3(struct quat *dst, const struct matrix3 *m)
{
	const struct vec3 *rows[3] = {&m->x, &m->y, &m->z};
	quat_from_rows(dst, [&](int r, int c) { return rows[r]->ptr[c]; });
}

// Only rows and columns 0 to 2 are read, so a translation in the fourth row has no influence.
void quat_from_matrix4(struct quat *dst, const struct matrix4 *m)
{
	const struct vec4 *rows[3] = {&m->x, &m->y, &m->z};
	quat_from_rows(dst, [&](int r, int c) { return rows[r]->ptr[c]; });
}

void quat_get_dir(struct vec3 *dst, const struct quat *q)
{
	struct matrix3 m;
	matrix3_from_quat(&m, q);
	vec3_copy(dst, &m.z);
}

void quat_set_look_dir(struct quat *dst, const struct vec3 *dir)
{
	struct vec3 new_dir;
	struct quat x_quat, y_quat;

	vec3_norm(&new_dir, dir);
	vec3_neg(&new_dir, &new_dir);

	quat_identity(&x_quat);
	quat_identity(&y_quat);

	bool use_yaw =
	    close_float(new_dir.x, 0.0f, EPSILON) || close_float(new_dir.z, 0.0f, EPSILON);
	bool use_pitch = close_float(new_dir.y, 0.0f, EPSILON);

	if (use_yaw) {
		// A quaternion holds the sine and cosine of half the angle, hence the factor 0.5 here and
		// for the pitch.
		float h = atan2f(new_dir.x, new_dir.z) * 0.5f;
		quat_set(&y_quat, 0.0f, sinf(h), 0.0f, cosf(h));
	}
	if (use_pitch) {
		float h = asinf(new_dir.y) * 0.5f;
		quat_set(&x_quat, -sinf(h), 0.0f, 0.0f, cosf(h));
	}

	if (!use_yaw)
		quat_copy(dst, &x_quat);
	else if (!use_pitch)
		quat_copy(dst, &y_quat);
	else
		quat_mul(dst, &y_quat, &x_quat);
}

// For a unit quaternion (axis * sin(a), cos(a)) this yields (axis * a, 0), where a is half the
// rotation angle: (1, 0, 0, 0) becomes about (1.571, 0, 0, 0). quat_exp turns that back.
void quat_log(struct quat *dst, const struct quat *q)
{
	float angle = acosf(q->w);
	float sine = sinf(angle);
	float w = q->w;

	quat_copy(dst, q);
	dst->w = 0.0f;

	// Both tests keep angle / sine away from a zero divisor and from a w outside acosf's domain;
	// the vector part then stays as copied.
	if (fabsf(w) < 1.0f && fabsf(sine) >= EPSILON) {
		float f = angle / sine;
		dst->x *= f;
		dst->y *= f;
		dst->z *= f;
	}
}

void quat_exp(struct quat *dst, const struct quat *q)
{
	float length = sqrtf(q->x * q->x + q->y * q->y + q->z * q->z);
	// sin(x) / x tends to 1 as x goes to 0, so 1 replaces the quotient for tiny lengths and avoids
	// 0 / 0. The input's w is not used.
	float k = length > EPSILON ? sinf(length) / length : 1.0f;
	quat_set(dst, q->x * k, q->y * k, q->z * k, cosf(length));
}

void quat_interpolate(struct quat *dst, const struct quat *q1, const struct quat *q2, float t)
{
	float angle = acosf(quat_dot(q1, q2));

	// The negated test also sends a NaN angle (dot product outside [-1, 1]) to the
	// linear blend.
	if (!(angle >= EPSILON)) {
		struct quat temp;
		quat_sub(&temp, q2, q1);
		quat_mulf(&temp, &temp, t);
		quat_add(dst, &temp, q1);
		return;
	}

	// The weights are sin((1 - t) * angle) / sin(angle) and sin(t * angle) / sin(angle). At 90
	// degrees and t = 0.5 both are about 0.707, which keeps the blend of two unit inputs at unit
	// length.
	float sine = sinf(angle);
	float sinet = sinf(angle * t);
	float sineinvt = sinf(angle * (1.0f - t));
	struct quat a, b;
	quat_mulf(&a, q1, sineinvt / sine);
	quat_mulf(&b, q2, sinet / sine);
	quat_add(dst, &a, &b);
}

// The sum of the two neighbouring differences, halved. q cancels out apart from rounding, which
// leaves (next - prev) / 2.
void quat_get_tangent(struct quat *dst, const struct quat *prev, const struct quat *q,
		      const struct quat *next)
{
	struct quat temp;
	quat_sub(&temp, q, prev);
	quat_add(&temp, &temp, next);
	quat_sub(&temp, &temp, q);
	quat_mulf(dst, &temp, 0.5f);
}

void quat_interpolate_cubic(struct quat *dst, const struct quat *q1, const struct quat *q2,
			    const struct quat *m1, const struct quat *m2, float t)
{
	struct quat temp1, temp2;
	quat_interpolate(&temp1, q1, q2, t);
	quat_interpolate(&temp2, m1, m2, t);
	// The weight 2t(1 - t) is 0 at t = 0 and t = 1, so the curve starts at q1 and ends at q2. It
	// peaks at 0.5 for t = 0.5, where m1 and m2 pull the most.
	quat_interpolate(dst, &temp1, &temp2, 2.0f * (1.0f - t) * t);
}
