// Vectors, scalar helpers and polar conversions.
#include "math-test-util.h"
#include "graphics/vec2.h"
#include "graphics/plane.h"
#include "graphics/matrix3.h"
#include "graphics/math-extra.h"
#include <stdlib.h>

TEST(Vec2, NormLeavesDestinationAloneForZeroVector)
{
	vec2 zero, dst;
	vec2_set(&zero, 0.0f, 0.0f);
	// The 7 and 8 must survive: a zero vector has no direction, and the destination is left as it
	// was instead of receiving a quotient by length 0.
	vec2_set(&dst, 7.0f, 8.0f);
	vec2_norm(&dst, &zero);
	EXPECT_EQ(dst.x, 7.0f);
	EXPECT_EQ(dst.y, 8.0f);

	vec2 v;
	vec2_set(&v, 3.0f, -4.0f);
	vec2_norm(&dst, &v);
	EXPECT_FLOAT_EQ(dst.x, 0.6f);
	EXPECT_FLOAT_EQ(dst.y, -0.8f);
}

TEST(Vec2, CloseAndRounding)
{
	// An eps of 0 demands equal floats, and 2.00001f is a different float from 2.0f. The EPSILON
	// rows put a difference of 0.00005 inside the limit and one of 0.001 outside.
	struct Case {
		float ax, ay, bx, by, eps;
		bool close;
	} cases[] = {
	    {1.0f, 2.0f, 1.0f, 2.0f, 0.0f, true},
	    {1.0f, 2.0f, 1.0f, 2.00001f, 0.0f, false},
	    {1.0f, 2.0f, 1.00005f, 2.0f, EPSILON, true},
	    {1.0f, 2.0f, 1.0f, 2.001f, EPSILON, false},
	};
	for (const Case &c : cases) {
		vec2 a, b;
		vec2_set(&a, c.ax, c.ay);
		vec2_set(&b, c.bx, c.by);
		EXPECT_EQ(vec2_close(&a, &b, c.eps), c.close) << c.bx << "," << c.by;
	}

	vec2 v, d;
	// Truncation would give -1 and 2; floor differs from it at -1.5 and ceil at 2.25, so both
	// signs are needed.
	vec2_set(&v, -1.5f, 2.25f);
	vec2_abs(&d, &v);
	EXPECT_EQ(d.x, 1.5f);
	EXPECT_EQ(d.y, 2.25f);
	vec2_floor(&d, &v);
	EXPECT_EQ(d.x, -2.0f);
	EXPECT_EQ(d.y, 2.0f);
	vec2_ceil(&d, &v);
	EXPECT_EQ(d.x, -1.0f);
	EXPECT_EQ(d.y, 3.0f);
}

// Every producer of a vec3 must leave the fourth lane at 0, even when its inputs were
// built from a vec4 with a non-zero w; four-lane dot products depend on it.
TEST(Vec3, FourthLaneStaysZero)
{
	vec4 v4;
	vec4_set(&v4, 1.0f, 2.0f, 3.0f, 9.0f);
	// The w column holds 5, 6, 7 and 8, so a transform that kept the product's w would give 1 * 5
	// + 2 * 6 + 3 * 7 + 8 = 46 instead of 0.
	matrix4 m = MakeM4({1, 2, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 10, 20, 30, 8});
	matrix3 m3;
	matrix3_from_matrix4(&m3, &m);
	plane p;
	plane_setf(&p, 0.0f, 1.0f, 0.0f, 2.0f);

	vec3 a, b, d;
	vec3_from_vec4(&a, &v4);
	EXPECT_EQ(a.w, 0.0f);
	vec3_set(&b, 4.0f, 5.0f, 6.0f);

	using Op = void (*)(vec3 *, const vec3 *, const vec3 *, const matrix4 *, const matrix3 *,
			    const plane *);
	// Lambdas without captures convert to plain function pointers, and the shared signature lets
	// one loop run operations that need different operands.
	Op ops[] = {
	    [](vec3 *o, const vec3 *x, const vec3 *y, const matrix4 *, const matrix3 *,
	       const plane *) { vec3_add(o, x, y); },
	    [](vec3 *o, const vec3 *x, const vec3 *y, const matrix4 *, const matrix3 *,
	       const plane *) { vec3_cross(o, x, y); },
	    [](vec3 *o, const vec3 *x, const vec3 *, const matrix4 *, const matrix3 *,
	       const plane *) { vec3_addf(o, x, 3.0f); },
	    [](vec3 *o, const vec3 *x, const vec3 *, const matrix4 *, const matrix3 *,
	       const plane *) { vec3_divf(o, x, 0.5f); },
	    [](vec3 *o, const vec3 *x, const vec3 *, const matrix4 *mm, const matrix3 *,
	       const plane *) { vec3_transform(o, x, mm); },
	    [](vec3 *o, const vec3 *x, const vec3 *, const matrix4 *, const matrix3 *mm,
	       const plane *) { vec3_transform3x4(o, x, mm); },
	    [](vec3 *o, const vec3 *x, const vec3 *, const matrix4 *, const matrix3 *mm,
	       const plane *) { vec3_rotate(o, x, mm); },
	    [](vec3 *o, const vec3 *x, const vec3 *, const matrix4 *, const matrix3 *,
	       const plane *pp) { vec3_mirror(o, x, pp); },
	    [](vec3 *o, const vec3 *x, const vec3 *, const matrix4 *, const matrix3 *,
	       const plane *pp) { vec3_mirrorv(o, x, pp); },
	    [](vec3 *o, const vec3 *x, const vec3 *, const matrix4 *, const matrix3 *,
	       const plane *) { vec3_norm(o, x); },
	    [](vec3 *o, const vec3 *, const vec3 *, const matrix4 *, const matrix3 *,
	       const plane *) { vec3_rand(o, 0); },
	};
	for (size_t i = 0; i < sizeof(ops) / sizeof(ops[0]); i++) {
		// The junk value shows up when an operation writes three lanes and leaves the fourth
		// alone.
		d.w = 123.0f;
		ops[i](&d, &a, &b, &m, &m3, &p);
		EXPECT_EQ(d.w, 0.0f) << "operation " << i;
	}
}

TEST(Vec3, TransformUsesRowVectorsWithoutDivision)
{
	matrix4 m;
	matrix4_identity(&m);
	vec4_set(&m.t, 10.0f, 20.0f, 30.0f, 1.0f);
	vec3 v;
	vec3_set(&v, 1.0f, 2.0f, 3.0f);
	vec3_transform(&v, &v, &m);
	EXPECT_TRUE(Near3(v, 11.0f, 22.0f, 33.0f));
	EXPECT_EQ(v.w, 0.0f);

	// A projective column is ignored: no division by the product's w.
	m.x.w = 2.0f;
	m.t.w = 5.0f;
	// The w of this product is 1 * 2 + 5 = 7, so a division would turn 11 into 11 / 7. The vec4
	// form further down returns that 7.
	vec3_set(&v, 1.0f, 0.0f, 0.0f);
	vec3_transform(&v, &v, &m);
	EXPECT_TRUE(Near3(v, 11.0f, 20.0f, 30.0f));

	vec4 p, out;
	vec4_set(&p, 1.0f, 0.0f, 0.0f, 1.0f);
	vec4_transform(&out, &p, &m);
	EXPECT_TRUE(Near4(out.ptr, 11.0f, 20.0f, 30.0f, 7.0f));
}

TEST(Vec3, FrameProjectionAndMirror)
{
	// A frame whose x axis points along world y, moved to (5, 0, 0).
	matrix3 f;
	vec3_set(&f.x, 0.0f, 1.0f, 0.0f);
	vec3_set(&f.y, -1.0f, 0.0f, 0.0f);
	vec3_set(&f.z, 0.0f, 0.0f, 1.0f);
	vec3_set(&f.t, 5.0f, 0.0f, 0.0f);

	vec3 v, d;
	// v - f.t is (0, 2, 1), and its dot products with the three axes are 2, 0 and 1.
	vec3_set(&v, 5.0f, 2.0f, 1.0f);
	vec3_transform3x4(&d, &v, &f);
	EXPECT_TRUE(Near3(d, 2.0f, 0.0f, 1.0f));
	// Rotation skips the translation, so the y axis sees x = 5 and gives -5.
	vec3_rotate(&d, &v, &f);
	EXPECT_TRUE(Near3(d, 2.0f, -5.0f, 1.0f));

	plane p;
	plane_setf(&p, 0.0f, 1.0f, 0.0f, 1.0f);
	vec3_set(&v, 3.0f, 4.0f, 5.0f);
	EXPECT_FLOAT_EQ(vec3_plane_dist(&v, &p), 3.0f);
	// v is 3 above the plane y = 1, so twice that is taken off: 4 - 6 = -2. The mirrorv form uses
	// the normal alone and gives 4 - 8 = -4.
	vec3_mirror(&d, &v, &p);
	EXPECT_TRUE(Near3(d, 3.0f, -2.0f, 5.0f));
	vec3_mirrorv(&d, &v, &p);
	EXPECT_TRUE(Near3(d, 3.0f, -4.0f, 5.0f));
}

TEST(Vec4, SrgbToLinear)
{
	vec4 v;
	// 0.04045 is the last value of the linear part of the sRGB curve, which divides by 12.92;
	// above it the power law applies. w is alpha and passes unchanged.
	vec4_set(&v, 0.04045f, 1.0f, 0.0f, 0.25f);
	vec4_srgb_to_linear(&v);
	EXPECT_FLOAT_EQ(v.x, 0.04045f / 12.92f);
	EXPECT_FLOAT_EQ(v.y, 1.0f);
	EXPECT_EQ(v.z, 0.0f);
	EXPECT_EQ(v.w, 0.25f);

	vec4_set(&v, 0.5f, 0.5f, 0.5f, 0.5f);
	vec4_srgb_to_linear(&v);
	EXPECT_NEAR(v.x, 0.214041f, 1e-5);
	EXPECT_EQ(v.w, 0.5f);
}

TEST(Scalar, RandFloatStaysInRange)
{
	// glibc's RAND_MAX is far above 32767; scaling by a fixed 32767 would overflow the
	// documented range almost every call.
	srand(12345);
	// The start values lie outside both ranges, so the first sample replaces them. rand_float(1)
	// is expected in 0 to 1 and rand_float(0) in -1 to 1.
	float lo_pos = 2.0f, hi_pos = -2.0f, lo = 2.0f, hi = -2.0f;
	for (int i = 0; i < 20000; i++) {
		float p = rand_float(1);
		float s = rand_float(0);
		lo_pos = fminf(lo_pos, p);
		hi_pos = fmaxf(hi_pos, p);
		lo = fminf(lo, s);
		hi = fmaxf(hi, s);
	}
	EXPECT_GE(lo_pos, 0.0f);
	EXPECT_LE(hi_pos, 1.0f);
	EXPECT_GE(lo, -1.0f);
	EXPECT_LE(hi, 1.0f);
	// And the whole range is actually used.
	EXPECT_GT(hi_pos, 0.9f);
	EXPECT_LT(lo, -0.9f);
}

TEST(Scalar, TorqueSteps)
{
	// The step is max(distance * torque, min_adj) * t: 10 * 0.5 * 0.1 = 0.5 in the first row. In
	// the third, 0.01 is below 2, so it is 2 * 0.1 = 0.2. In the fourth, a step of 10 would pass
	// the target and is cut there.
	struct Case {
		float cur, target, torque, min_adj, t, expect;
	} cases[] = {
	    {0.0f, 10.0f, 0.5f, 1.0f, 0.1f, 0.5f},      // step by torque
	    {9.99995f, 10.0f, 0.5f, 1.0f, 0.1f, 10.0f}, // within EPSILON: snap
	    {0.0f, 1.0f, 0.01f, 2.0f, 0.1f, 0.2f},      // min adjust wins
	    {9.5f, 10.0f, 0.5f, 10.0f, 1.0f, 10.0f},    // no overshoot upwards
	    {0.0f, -10.0f, 0.5f, 1.0f, 0.1f, -0.5f},    // downwards
	    {-9.5f, -10.0f, 0.5f, 10.0f, 1.0f, -10.0f}, // no overshoot downwards
	};
	for (const Case &c : cases)
		EXPECT_FLOAT_EQ(calc_torquef(c.cur, c.target, c.torque, c.min_adj, c.t), c.expect)
		    << c.cur << " -> " << c.target;

	vec3 cur, target, dst;
	vec3_zero(&cur);
	vec3_set(&target, -100.0f, 0.0f, 0.0f);
	// The same rule applied to the length: 100 * 0.5 * 0.1 = 5 along the direction to the target.
	calc_torque(&dst, &cur, &target, 0.5f, 1.0f, 0.1f);
	EXPECT_TRUE(Near3(dst, -5.0f, 0.0f, 0.0f));
	EXPECT_EQ(dst.w, 0.0f);

	// Closer than the step: the target is reached.
	vec3_set(&target, 0.5f, 0.0f, 0.0f);
	calc_torque(&dst, &cur, &target, 0.5f, 10.0f, 1.0f);
	EXPECT_TRUE(Near3(dst, 0.5f, 0.0f, 0.0f));
}

TEST(Scalar, PolarConversions)
{
	vec3 cart, polar, back;
	vec3_set(&cart, 1.0f, 2.0f, 3.0f);
	cart_to_polar(&polar, &cart);
	EXPECT_NEAR(polar.z, sqrtf(14.0f), 1e-5);
	polar_to_cart(&back, &polar);
	EXPECT_TRUE(Near3(back, 1.0f, 2.0f, 3.0f));

	vec3_set(&cart, 0.00001f, 0.0f, 0.0f);
	// The stale 9 must be overwritten: a vector this close to zero gives all zeros.
	polar.x = 9.0f;
	cart_to_polar(&polar, &cart);
	EXPECT_TRUE(Near4(polar.ptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f));

	vec3 n;
	vec3_set(&n, 0.0f, 0.0f, 1.0f);
	vec2 p2;
	norm_to_polar(&p2, &n);
	EXPECT_FLOAT_EQ(p2.x, 0.0f);
	EXPECT_FLOAT_EQ(p2.y, 0.0f);

	// x is the turn about the y axis starting from +z, so a quarter turn points along +x.
	vec2_set(&p2, (float)M_PI / 2.0f, 0.0f);
	polar_to_norm(&n, &p2);
	EXPECT_TRUE(Near3(n, 1.0f, 0.0f, 0.0f));
}
