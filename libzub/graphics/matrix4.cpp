// Exported 4x4 matrix operations (row-vector convention).
#include "matrix4.h"
#include "matrix3.h"
#include "quat.h"

// Builds 4x4 matrices from frames, quaternions and axis-angles, and multiplies, inverts and
// transposes them. Rotations are made as a matrix3 first and then widened. The rotate, scale and
// translate calls each fill a temporary matrix and end in matrix4_mul, where the operand order
// decides which transform applies first. The determinant and the inverse share the same 3x3
// minors.
void matrix4_from_matrix3(struct matrix4 *dst, const struct matrix3 *m)
{
	dst->x.m = m->x.m;
	dst->y.m = m->y.m;
	dst->z.m = m->z.m;
	dst->t.m = m->t.m;
	// The row copies carry all four lanes, so this must follow them; the axis rows keep the fourth
	// lanes they had in m.
	dst->t.w = 1.0f;
}

void matrix4_from_quat(struct matrix4 *dst, const struct quat *q)
{
	struct matrix3 m;
	matrix3_from_quat(&m, q);
	vec4_set(&dst->x, m.x.x, m.x.y, m.x.z, 0.0f);
	vec4_set(&dst->y, m.y.x, m.y.y, m.y.z, 0.0f);
	vec4_set(&dst->z, m.z.x, m.z.y, m.z.z, 0.0f);
	vec4_set(&dst->t, 0.0f, 0.0f, 0.0f, 1.0f);
}

void matrix4_from_axisang(struct matrix4 *dst, const struct axisang *aa)
{
	struct quat q;
	quat_from_axisang(&q, aa);
	matrix4_from_quat(dst, &q);
}

void matrix4_mul(struct matrix4 *dst, const struct matrix4 *m1, const struct matrix4 *m2)
{
	// Each row of the product is that row of m1 transformed by m2; formed in a
	// temporary because dst may be either operand.
	struct matrix4 out;
	vec4_transform(&out.x, &m1->x, m2);
	vec4_transform(&out.y, &m1->y, m2);
	vec4_transform(&out.z, &m1->z, m2);
	vec4_transform(&out.t, &m1->t, m2);
	matrix4_copy(dst, &out);
}

namespace
{

inline float at(const struct matrix4 *m, int r, int c)
{
	// Indexes the consecutive rows as an array, so r from 0 to 3 means x, y, z, t and depends on
	// that member order.
	return (&m->x)[r].ptr[c];
}

// Determinant of the 3x3 minor that leaves out row skip_r and column skip_c.
float minor3(const struct matrix4 *m, int skip_r, int skip_c)
{
	// The kept indices stay in ascending order (skipping 1 leaves 0, 2, 3); the callers supply the
	// alternating sign.
	int r[3], c[3];
	for (int i = 0, n = 0; i < 4; i++)
		if (i != skip_r)
			r[n++] = i;
	for (int i = 0, n = 0; i < 4; i++)
		if (i != skip_c)
			c[n++] = i;

	return at(m, r[0], c[0]) *
		   (at(m, r[1], c[1]) * at(m, r[2], c[2]) - at(m, r[1], c[2]) * at(m, r[2], c[1])) -
	       at(m, r[0], c[1]) *
		   (at(m, r[1], c[0]) * at(m, r[2], c[2]) - at(m, r[1], c[2]) * at(m, r[2], c[0])) +
	       at(m, r[0], c[2]) *
		   (at(m, r[1], c[0]) * at(m, r[2], c[1]) - at(m, r[1], c[1]) * at(m, r[2], c[0]));
}

} // namespace

float matrix4_determinant(const struct matrix4 *m)
{
	float det = 0.0f;
	float sign = 1.0f;
	for (int c = 0; c < 4; c++) {
		det += sign * at(m, 0, c) * minor3(m, 0, c);
		sign = -sign;
	}
	return det;
}

bool matrix4_inv(struct matrix4 *dst, const struct matrix4 *m)
{
	// The minors read all of m while dst is being written, so the in-place case works from a copy;
	// the nested call sees two different matrices and goes no deeper.
	if (dst == m) {
		struct matrix4 temp;
		matrix4_copy(&temp, m);
		return matrix4_inv(dst, &temp);
	}

	float det = matrix4_determinant(m);
	// The limit is absolute: a uniform scale of 0.05 has determinant 0.000125 and is refused as
	// singular.
	if (fabs((double)det) < (double)0.0005f)
		return false;

	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			// The cofactor of row i, column j lands in row j, column i. For a translation by 5
			// along x, i = 0 and j = 3 give sign -1 and minor 5, so t.x becomes -5.
			float sign = ((i + j) & 1) ? -1.0f : 1.0f;
			(&dst->x)[j].ptr[i] = sign * minor3(m, i, j) / det;
		}
	}
	return true;
}

void matrix4_transpose(struct matrix4 *dst, const struct matrix4 *m)
{
	struct matrix4 out;
	for (int r = 0; r < 4; r++)
		for (int c = 0; c < 4; c++)
			(&out.x)[c].ptr[r] = at(m, r, c);
	matrix4_copy(dst, &out);
}

void matrix4_rotate(struct matrix4 *dst, const struct matrix4 *m, const struct quat *q)
{
	struct matrix4 temp;
	matrix4_from_quat(&temp, q);
	matrix4_mul(dst, m, &temp);
}

void matrix4_rotate_i(struct matrix4 *dst, const struct quat *q, const struct matrix4 *m)
{
	struct matrix4 temp;
	matrix4_from_quat(&temp, q);
	// With the rotation first, m's translation row is kept; matrix4_rotate turns it as well.
	matrix4_mul(dst, &temp, m);
}

void matrix4_rotate_aa(struct matrix4 *dst, const struct matrix4 *m, const struct axisang *aa)
{
	struct matrix4 temp;
	matrix4_from_axisang(&temp, aa);
	matrix4_mul(dst, m, &temp);
}

void matrix4_rotate_aa_i(struct matrix4 *dst, const struct axisang *aa, const struct matrix4 *m)
{
	struct matrix4 temp;
	matrix4_from_axisang(&temp, aa);
	matrix4_mul(dst, &temp, m);
}

static void scale_matrix(struct matrix4 *s, const struct vec3 *v)
{
	vec4_set(&s->x, v->x, 0.0f, 0.0f, 0.0f);
	vec4_set(&s->y, 0.0f, v->y, 0.0f, 0.0f);
	vec4_set(&s->z, 0.0f, 0.0f, v->z, 0.0f);
	vec4_set(&s->t, 0.0f, 0.0f, 0.0f, 1.0f);
}

void matrix4_scale(struct matrix4 *dst, const struct matrix4 *m, const struct vec3 *v)
{
	struct matrix4 temp;
	scale_matrix(&temp, v);
	// The scale also reaches the translation: t.x 10 with v.x 2 becomes 20, whereas
	// matrix4_scale_i leaves it at 10.
	matrix4_mul(dst, m, &temp);
}

void matrix4_scale_i(struct matrix4 *dst, const struct vec3 *v, const struct matrix4 *m)
{
	struct matrix4 temp;
	scale_matrix(&temp, v);
	matrix4_mul(dst, &temp, m);
}

void matrix4_translate3v(struct matrix4 *dst, const struct matrix4 *m, const struct vec3 *v)
{
	struct matrix4 temp;
	matrix4_identity(&temp);
	vec4_from_vec3(&temp.t, v);
	matrix4_mul(dst, m, &temp);
}

void matrix4_translate3v_i(struct matrix4 *dst, const struct vec3 *v, const struct matrix4 *m)
{
	struct matrix4 temp;
	matrix4_identity(&temp);
	vec4_from_vec3(&temp.t, v);
	// The offset passes through m: if m only doubles sizes, v.x 3 gives t.x 6, but 3 in
	// matrix4_translate3v.
	matrix4_mul(dst, &temp, m);
}

void matrix4_translate4v(struct matrix4 *dst, const struct matrix4 *m, const struct vec4 *v)
{
	struct matrix4 temp;
	matrix4_identity(&temp);
	vec4_copy(&temp.t, v);
	matrix4_mul(dst, m, &temp);
}

void matrix4_translate4v_i(struct matrix4 *dst, const struct vec4 *v, const struct matrix4 *m)
{
	struct matrix4 temp;
	matrix4_identity(&temp);
	vec4_copy(&temp.t, v);
	// The new t row is v times m, so a v with w 0 picks up none of m's translation.
	matrix4_mul(dst, &temp, m);
}
