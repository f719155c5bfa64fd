// Matrices, quaternions and axis-angle rotations.
#include "math-test-util.h"
#include "graphics/matrix3.h"
#include "graphics/axisang.h"
#include "graphics/plane.h"
#include <cmath>

namespace
{

// The factors sit on the diagonal with 1 in the last place, so the determinant is x * y * z.
matrix4 Scale(float x, float y, float z)
{
	return MakeM4({x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1});
}

// An affine matrix with the translation (5, -6, 7) in its last row. It is not symmetric, so a
// swapped operand order or a missed transpose changes the result. Its determinant is 2 * 12 - 1 *
// (0 - 1) = 25.
matrix4 Sample()
{
	return MakeM4({2, 1, 0, 0, 0, 3, 1, 0, 1, 0, 4, 0, 5, -6, 7, 1});
}

} // namespace

TEST(Matrix4, MulIsRowVectorOrderAndAliasSafe)
{
	matrix4 a = Sample(), b = Scale(2, 3, 4), expect, alias;
	// Row i of a x b is row i of a scaled by (2, 3, 4, 1).
	expect = MakeM4({4, 3, 0, 0, 0, 9, 4, 0, 2, 0, 16, 0, 10, -18, 28, 1});

	matrix4 out;
	matrix4_mul(&out, &a, &b);
	EXPECT_TRUE(NearM4(out, expect));

	alias = a;
	matrix4_mul(&alias, &alias, &b);
	EXPECT_TRUE(NearM4(alias, expect));
	alias = b;
	matrix4_mul(&alias, &a, &alias);
	EXPECT_TRUE(NearM4(alias, expect));

	// A first, then B: translate by x, then rotate 90 degrees about z.
	matrix4 m, i;
	// The origin is the probe: rotation leaves it in place, so where it ends shows the order of
	// the two steps. Moved to (1, 0, 0) and then turned, it lands on (0, 1, 0).
	matrix4_identity(&i);
	matrix4_translate3f(&m, &i, 1.0f, 0.0f, 0.0f);
	matrix4_rotate_aa4f(&m, &m, 0.0f, 0.0f, 1.0f, (float)M_PI / 2.0f);
	vec3 p;
	vec3_zero(&p);
	vec3_transform(&p, &p, &m);
	EXPECT_TRUE(Near3(p, 0.0f, 1.0f, 0.0f));

	// The _i forms prepend: rotate first, then translate.
	axisang aa;
	axisang_set(&aa, 0.0f, 0.0f, 1.0f, (float)M_PI / 2.0f);
	matrix4_translate3f(&m, &i, 1.0f, 0.0f, 0.0f);
	// The product is rotation x translation, so the origin is turned first, which does nothing,
	// and then moved to (1, 0, 0).
	matrix4_rotate_aa_i(&m, &aa, &m);
	vec3_zero(&p);
	vec3_transform(&p, &p, &m);
	EXPECT_TRUE(Near3(p, 1.0f, 0.0f, 0.0f));
}

TEST(Matrix4, ScaleTranslateForms)
{
	matrix4 base = Sample(), out, expect;
	vec3 v;
	vec3_set(&v, 2.0f, 3.0f, 4.0f);
	matrix4 s = Scale(2, 3, 4);

	matrix4_scale(&out, &base, &v);
	matrix4_mul(&expect, &base, &s);
	EXPECT_TRUE(NearM4(out, expect));
	// The _i form takes the vector before the matrix and multiplies from the left, so it scales
	// the rows of base instead of its columns.
	matrix4_scale_i(&out, &v, &base);
	matrix4_mul(&expect, &s, &base);
	EXPECT_TRUE(NearM4(out, expect));

	matrix4 t;
	matrix4_identity(&t);
	vec4_set(&t.t, 2.0f, 3.0f, 4.0f, 1.0f);
	matrix4_translate3v(&out, &base, &v);
	matrix4_mul(&expect, &base, &t);
	EXPECT_TRUE(NearM4(out, expect));
	matrix4_translate3v_i(&out, &v, &base);
	matrix4_mul(&expect, &t, &base);
	EXPECT_TRUE(NearM4(out, expect));

	// The 4v form keeps the given w in the translation row.
	vec4 v4;
	vec4_set(&v4, 2.0f, 3.0f, 4.0f, 2.0f);
	t.t = v4;
	// base has 1 in the w of its last row and 0 in the others, so that row alone changes: (5, -6,
	// 7) plus (2, 3, 4) gives (7, -3, 11) with w = 2.
	matrix4_translate4v(&out, &base, &v4);
	matrix4_mul(&expect, &base, &t);
	EXPECT_TRUE(NearM4(out, expect));
	// Multiplied from the left, the last row becomes 2x + 3y + 4z + 2t of the rows of base, which
	// is (18, -1, 33, 2).
	matrix4_translate4v_i(&out, &v4, &base);
	matrix4_mul(&expect, &t, &base);
	EXPECT_TRUE(NearM4(out, expect));
}

TEST(Matrix4, DeterminantAndInverseThreshold)
{
	struct Case {
		float scale_z;
		bool invertible;
	} cases[] = {
	    {0.0004f, false}, // below the 0.0005 threshold
	    {0.001f, true},
	    {1.0f, true},
	    {0.0f, false},
	};
	for (const Case &c : cases) {
		matrix4 m = Scale(1, 1, c.scale_z);
		EXPECT_NEAR(matrix4_determinant(&m), c.scale_z, 1e-7);
		// dst starts with known contents, so a refused inversion that wrote to it would show.
		matrix4 dst = Sample(), before = dst;
		EXPECT_EQ(matrix4_inv(&dst, &m), c.invertible) << c.scale_z;
		// On success z.z is the reciprocal of the scale, about 1000 for 0.001, which is why the
		// tolerance is as wide as 0.01.
		if (c.invertible)
			EXPECT_NEAR(dst.z.z, 1.0f / c.scale_z, 1e-2);
		else
			EXPECT_TRUE(NearM4(dst, before, 0.0f)) << "dst must be left untouched";
	}

	matrix4 m = Sample(), inv, inplace = Sample(), prod, id;
	EXPECT_NEAR(matrix4_determinant(&m), 25.0f, 1e-4);
	ASSERT_TRUE(matrix4_inv(&inv, &m));
	ASSERT_TRUE(matrix4_inv(&inplace, &inplace));
	EXPECT_TRUE(NearM4(inv, inplace, 0.0f));
	matrix4_mul(&prod, &m, &inv);
	matrix4_identity(&id);
	EXPECT_TRUE(NearM4(prod, id));
	matrix4_mul(&prod, &inv, &m);
	EXPECT_TRUE(NearM4(prod, id));
}

TEST(Matrix4, TransposeInPlace)
{
	matrix4 m = Sample(), t;
	matrix4_transpose(&t, &m);
	EXPECT_EQ(t.x.w, 5.0f);
	EXPECT_EQ(t.t.x, 0.0f);
	EXPECT_EQ(t.y.z, 0.0f);
	EXPECT_EQ(t.z.y, 1.0f);
	matrix4_transpose(&m, &m);
	EXPECT_TRUE(NearM4(m, t, 0.0f));
}

TEST(Quat, AxisAngleConversions)
{
	axisang aa;
	// The quaternion holds the axis times sin(angle / 2), and cos(angle / 2) in w. A half turn
	// gives sin = 1, and w is the same tiny rounded cosf value, not a true 0.
	axisang_set(&aa, 0.0f, 1.0f, 0.0f, (float)M_PI);
	quat q;
	quat_from_axisang(&q, &aa);
	EXPECT_TRUE(Near4(q.ptr, 0.0f, 1.0f, 0.0f, cosf((float)M_PI / 2.0f), 0.0f));

	quat_identity(&q);
	// The identity has no axis to recover, so the result is all zeros. The fives make sure that
	// all four values are really written.
	axisang_set(&aa, 5.0f, 5.0f, 5.0f, 5.0f);
	axisang_from_quat(&aa, &q);
	EXPECT_TRUE(Near4(aa.ptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f));

	axisang_set(&aa, 0.0f, 0.0f, 1.0f, 1.0f);
	quat_from_axisang(&q, &aa);
	axisang back;
	axisang_from_quat(&back, &q);
	EXPECT_TRUE(Near4(back.ptr, 0.0f, 0.0f, 1.0f, 1.0f));
}

TEST(Quat, MatrixRoundTripsAndBranches)
{
	struct Case {
		float x, y, z, angle;
	} cases[] = {
	    {1, 0, 0, 0.3f},        {0, 1, 0, 2.0f},        {0, 0, 1, -1.2f},
	    {1, 0, 0, (float)M_PI}, // trace -1: the branch that starts from x
	    {0, 1, 0, (float)M_PI}, {0, 0, 1, (float)M_PI}, {0.6f, 0.0f, 0.8f, 2.5f},
	};
	// The trace of the 3x3 part is 1 + 2 cos(angle): positive for 0.3, 2.0 and -1.2, negative for
	// 2.5 and the half turns. The half turns about x, y and z have their largest diagonal element
	// in different places.
	for (const Case &c : cases) {
		axisang aa;
		axisang_set(&aa, c.x, c.y, c.z, c.angle);
		quat q, back3, back4;
		quat_from_axisang(&q, &aa);
		matrix4 m4;
		matrix3 m3;
		matrix4_from_quat(&m4, &q);
		matrix3_from_quat(&m3, &q);
		quat_from_matrix4(&back4, &m4);
		quat_from_matrix3(&back3, &m3);
		// q and -q are the same rotation.
		if (quat_dot(&back4, &q) < 0.0f)
			quat_neg(&back4, &back4);
		if (quat_dot(&back3, &q) < 0.0f)
			quat_neg(&back3, &back3);
		EXPECT_TRUE(quat_close(&back4, &q, EPSILON)) << c.angle;
		EXPECT_TRUE(quat_close(&back3, &q, EPSILON)) << c.angle;
		EXPECT_EQ(m4.x.w, 0.0f);
		EXPECT_TRUE(Near4(m4.t.ptr, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f));
	}

	matrix4 rx = MakeM4({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1});
	quat q;
	quat_from_matrix4(&q, &rx);
	EXPECT_TRUE(Near4(q.ptr, 1.0f, 0.0f, 0.0f, 0.0f));
}

TEST(Quat, ProductMatchesMatrixComposition)
{
	axisang a1, a2;
	// The two axes differ, because rotations about one axis commute and would hide a wrong order.
	axisang_set(&a1, 0.0f, 0.0f, 1.0f, 0.7f);
	axisang_set(&a2, 1.0f, 0.0f, 0.0f, -0.4f);
	quat q1, q2, prod;
	quat_from_axisang(&q1, &a1);
	quat_from_axisang(&q2, &a2);
	quat_mul(&prod, &q1, &q2);

	// With row vectors q1 (x) q2 applies q2 first.
	matrix4 m1, m2, mp, composed;
	matrix4_from_quat(&m1, &q1);
	matrix4_from_quat(&m2, &q2);
	matrix4_from_quat(&mp, &prod);
	matrix4_mul(&composed, &m2, &m1);
	EXPECT_TRUE(NearM4(mp, composed));

	// A rotation of +90 degrees about z carries x to y, and quat_get_dir is its z row.
	axisang_set(&a1, 0.0f, 0.0f, 1.0f, (float)M_PI / 2.0f);
	quat_from_axisang(&q1, &a1);
	vec3 v;
	vec3_set(&v, 1.0f, 0.0f, 0.0f);
	matrix4_from_quat(&m1, &q1);
	vec3_transform(&v, &v, &m1);
	EXPECT_TRUE(Near3(v, 0.0f, 1.0f, 0.0f));
	quat_from_axisang(&q2, &a2);
	quat_get_dir(&v, &q2);
	matrix3 m3;
	matrix3_from_quat(&m3, &q2);
	EXPECT_TRUE(Near3(v, m3.z.x, m3.z.y, m3.z.z, 0.0f));
}

TEST(Quat, InterpolationLogExp)
{
	axisang aa;
	axisang_set(&aa, 0.0f, 1.0f, 0.0f, 1.0f);
	quat q, dst;
	quat_from_axisang(&q, &aa);
	quat_interpolate(&dst, &q, &q, 0.37f);
	EXPECT_TRUE(quat_close(&dst, &q, 1e-6f));

	// Halfway between identity and a rotation by 1 radian is a rotation by 0.5.
	quat id, half, expect;
	quat_identity(&id);
	quat_interpolate(&half, &id, &q, 0.5f);
	axisang_set(&aa, 0.0f, 1.0f, 0.0f, 0.5f);
	quat_from_axisang(&expect, &aa);
	EXPECT_TRUE(quat_close(&half, &expect, EPSILON));

	// Alias-safe.
	quat alias = id;
	quat_interpolate(&alias, &alias, &q, 0.5f);
	EXPECT_TRUE(quat_close(&alias, &half, 0.0f));

	// A dot product just above 1 (acos gives NaN) takes the linear branch.
	quat big;
	quat_set(&big, 0.0f, 0.0f, 0.0f, 1.00001f);
	quat_interpolate(&dst, &big, &id, 0.5f);
	EXPECT_FALSE(std::isnan(dst.w));

	quat lg, ex;
	// The log is the axis times half the angle with w = 0, so a turn of 1 radian about y gives y =
	// 0.5, and exp takes it back.
	quat_log(&lg, &q);
	EXPECT_EQ(lg.w, 0.0f);
	EXPECT_NEAR(lg.y, 0.5f, 1e-5);
	quat_exp(&ex, &lg);
	EXPECT_TRUE(quat_close(&ex, &q, EPSILON));
	quat_log(&lg, &id);
	EXPECT_TRUE(Near4(lg.ptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f));
	quat_exp(&ex, &lg);
	EXPECT_TRUE(quat_close(&ex, &id, 0.0f));

	quat prev, next, tan;
	quat_set(&prev, 1.0f, 2.0f, 3.0f, 4.0f);
	quat_set(&next, 3.0f, 2.0f, 1.0f, 0.0f);
	// The tangent is half of next - prev: ((3 - 1) / 2, 0, (1 - 3) / 2, (0 - 4) / 2). The middle
	// value q does not appear in it.
	quat_get_tangent(&tan, &prev, &q, &next);
	EXPECT_TRUE(Near4(tan.ptr, 1.0f, 0.0f, -1.0f, -2.0f));

	// With t = 0 and t = 1 the cubic form returns its end points.
	quat_interpolate_cubic(&dst, &id, &q, &prev, &next, 0.0f);
	EXPECT_TRUE(quat_close(&dst, &id, EPSILON));
	// prev and next are not unit quaternions here, but at either end they must carry no weight.
	quat_interpolate_cubic(&dst, &id, &q, &prev, &next, 1.0f);
	EXPECT_TRUE(quat_close(&dst, &q, EPSILON));
}

TEST(Quat, LookDirection)
{
	// Straight down the negative z axis: no yaw, no pitch.
	vec3 dir;
	quat q;
	vec3_set(&dir, 0.0f, 0.0f, -1.0f);
	quat_set_look_dir(&q, &dir);
	EXPECT_TRUE(Near4(q.ptr, 0.0f, 0.0f, 0.0f, 1.0f));

	// Along +z the yaw part turns half a circle (either sign of the half turn).
	vec3_set(&dir, 0.0f, 0.0f, 2.0f);
	quat_set_look_dir(&q, &dir);
	EXPECT_NEAR(fabsf(q.y), 1.0f, EPSILON);
	EXPECT_NEAR(q.w, 0.0f, EPSILON);
	EXPECT_EQ(q.x, 0.0f);
	EXPECT_EQ(q.z, 0.0f);
}

TEST(Matrix3, FrameOperations)
{
	axisang aa;
	axisang_set(&aa, 0.0f, 0.0f, 1.0f, 0.8f);
	matrix3 m;
	matrix3_from_axisang(&m, &aa);
	vec3_set(&m.t, 3.0f, -2.0f, 1.0f);

	// The transpose is the inverse frame of an orthonormal one.
	matrix3 inv;
	matrix3_transpose(&inv, &m);
	vec3 p, q, back;
	vec3_set(&p, 1.0f, 2.0f, 3.0f);
	// vec3_transform3x4 takes p into the frame by subtracting m.t and projecting on the axes; the
	// transposed frame takes it back.
	vec3_transform3x4(&q, &p, &m);
	vec3_transform3x4(&back, &q, &inv);
	EXPECT_TRUE(Near3(back, 1.0f, 2.0f, 3.0f));

	matrix3 alias = m;
	matrix3_transpose(&alias, &alias);
	EXPECT_TRUE(Near3(alias.t, inv.t.x, inv.t.y, inv.t.z, 0.0f));

	// matrix3_inv agrees with matrix4_inv of the widened matrix.
	matrix3 inv3;
	matrix4 m4, inv4;
	ASSERT_TRUE(matrix3_inv(&inv3, &m));
	matrix4_from_matrix3(&m4, &m);
	// The translation row of a matrix3 has 0 in w. Widening must put 1 there, or the last column
	// would be all zeros and the matrix could not be inverted.
	EXPECT_EQ(m4.t.w, 1.0f);
	ASSERT_TRUE(matrix4_inv(&inv4, &m4));
	EXPECT_TRUE(Near3(inv3.t, inv4.t.x, inv4.t.y, inv4.t.z));
	EXPECT_EQ(inv3.t.w, 0.0f);

	matrix3 flat;
	vec3_zero(&flat.x);
	vec3_zero(&flat.y);
	vec3_zero(&flat.z);
	vec3_zero(&flat.t);
	matrix3 untouched = m;
	EXPECT_FALSE(matrix3_inv(&untouched, &flat));
	EXPECT_TRUE(Near3(untouched.t, 3.0f, -2.0f, 1.0f, 0.0f));

	// matrix3_mul composes frames and may write over an operand.
	matrix3 prod, prod_alias = m;
	matrix3_mul(&prod, &m, &inv);
	matrix3_mul(&prod_alias, &prod_alias, &inv);
	EXPECT_TRUE(Near3(prod.t, prod_alias.t.x, prod_alias.t.y, prod_alias.t.z, 0.0f));
	EXPECT_TRUE(Near3(prod.x, prod_alias.x.x, prod_alias.x.y, prod_alias.x.z, 0.0f));

	matrix3 rot, expect;
	quat qq;
	quat_from_axisang(&qq, &aa);
	matrix3_rotate(&rot, &m, &qq);
	matrix3_rotate_aa(&expect, &m, &aa);
	EXPECT_TRUE(Near3(rot.y, expect.y.x, expect.y.y, expect.y.z, 0.0f));

	vec3 s;
	vec3_set(&s, 2.0f, 3.0f, 4.0f);
	// The scale is applied after the frame, so the translation is scaled as well: (3 * 2, -2 * 3,
	// 1 * 4).
	matrix3_scale(&rot, &m, &s);
	EXPECT_TRUE(Near3(rot.t, 6.0f, -6.0f, 4.0f));

	plane pl;
	plane_setf(&pl, 1.0f, 0.0f, 0.0f, 1.0f);
	// The plane is x = 1 and m.t lies 2 in front of it, so its x becomes 3 - 2 * 2 = -1. The axis
	// rows are directions, so m.x just flips its x component.
	matrix3_mirror(&rot, &m, &pl);
	EXPECT_TRUE(Near3(rot.t, -1.0f, -2.0f, 1.0f));
	EXPECT_TRUE(Near3(rot.x, -m.x.x, m.x.y, m.x.z));
	// mirrorv treats the translation as a direction too and ignores the plane's distance, so 3
	// becomes -3.
	matrix3_mirrorv(&rot, &m, &pl);
	EXPECT_TRUE(Near3(rot.t, -3.0f, -2.0f, 1.0f));
}
