// Planes and axis-aligned boxes.
#include "math-test-util.h"
#include "graphics/plane.h"
#include "graphics/bounds.h"
#include "graphics/matrix3.h"

namespace
{

// Checks the graphics library's plane and bounds functions against results simple enough to work
// out by hand. Small helpers build the boxes and points, and tables of cases run one call over
// several inputs. A plane here is a normal and a distance, holding the points whose dot product
// with the normal equals dist. A matrix4 moves points as row vectors with the translation in its
// last row, while a matrix3 frame takes world coordinates into its own by subtracting t and
// projecting on its axes.
bounds Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
	bounds b;
	vec3_set(&b.min, x0, y0, z0);
	vec3_set(&b.max, x1, y1, z1);
	return b;
}

vec3 V(float x, float y, float z)
{
	vec3 v;
	vec3_set(&v, x, y, z);
	return v;
}

} // namespace

TEST(Plane, FromTriangle)
{
	// The edges from a are (1, 0, 0) and (0, 1, 0); their cross product is the normal (0, 0, 1),
	// and its dot product with a gives the distance 2.
	vec3 a = V(0, 0, 2), b = V(1, 0, 2), c = V(0, 1, 2);
	plane p;
	plane_from_tri(&p, &a, &b, &c);
	EXPECT_TRUE(Near3(p.dir, 0.0f, 0.0f, 1.0f));
	EXPECT_FLOAT_EQ(p.dist, 2.0f);

	// Degenerate triangle: zero normal, zero distance.
	plane_from_tri(&p, &a, &a, &a);
	EXPECT_TRUE(Near3(p.dir, 0.0f, 0.0f, 0.0f, 0.0f));
	EXPECT_EQ(p.dist, 0.0f);
}

TEST(Plane, TransformMovesWithTheMatrix)
{
	// Each case moves the plane z = 2. The turning matrix sends z to x and then adds 4, so the
	// plane becomes x = 2 + 4 = 6. Scaling by 3 triples the distance, but the normal must keep
	// length 1.
	struct Case {
		const char *what;
		matrix4 m;
		float nx, ny, nz, dist;
	} cases[] = {
	    {"moved 5 along the normal", MakeM4({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1}),
	     0, 0, 1, 7},
	    {"moved sideways", MakeM4({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 9, -3, 0, 1}), 0, 0, 1,
	     2},
	    {"turned to face x, then moved along x",
	     MakeM4({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 4, 0, 0, 1}), 1, 0, 0, 6},
	    {"scaled by 3", MakeM4({3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1}), 0, 0, 1, 6},
	};
	for (const Case &c : cases) {
		plane p, out;
		plane_setf(&p, 0.0f, 0.0f, 1.0f, 2.0f);
		plane_transform(&out, &p, &c.m);
		EXPECT_TRUE(Near3(out.dir, c.nx, c.ny, c.nz)) << c.what;
		EXPECT_NEAR(out.dist, c.dist, 1e-5) << c.what;
		EXPECT_EQ(out.dir.w, 0.0f);

		// Points of the plane stay on the moved plane.
		vec3 pt = V(1.5f, -2.0f, 2.0f);
		// In the turning case (1.5, -2, 2) becomes (6, -2, -1.5), which lies on x = 6.
		vec3_transform(&pt, &pt, &c.m);
		EXPECT_NEAR(vec3_plane_dist(&pt, &out), 0.0f, 1e-4) << c.what;
	}
}

TEST(Plane, Transform3x4CarriesPlaneIntoFrame)
{
	// The frame's origin sits at z = 1 and its x axis points along world y.
	matrix3 f;
	vec3_set(&f.x, 0.0f, 1.0f, 0.0f);
	vec3_set(&f.y, -1.0f, 0.0f, 0.0f);
	vec3_set(&f.z, 0.0f, 0.0f, 1.0f);
	vec3_set(&f.t, 0.0f, 0.0f, 1.0f);

	// An expected normal is the dot products of the old one with the frame's axes, and the
	// distance drops by its dot product with t. In the last case (1, 0, 0) meets only the y axis,
	// giving -1 there, and t has no x part, so -2 stays.
	struct Case {
		float nx, ny, nz, dist;
		float ex, ey, ez, edist;
	} cases[] = {
	    {0, 0, 1, 2, 0, 0, 1, 1}, // z = 2 is z = 1 in the frame
	    {0, 1, 0, 3, 1, 0, 0, 3}, // y = 3 is x = 3 in the frame
	    {1, 0, 0, -2, 0, -1, 0, -2},
	};
	for (const Case &c : cases) {
		plane p, out;
		plane_setf(&p, c.nx, c.ny, c.nz, c.dist);
		plane_transform3x4(&out, &p, &f);
		EXPECT_TRUE(Near3(out.dir, c.ex, c.ey, c.ez));
		EXPECT_NEAR(out.dist, c.edist, 1e-5);
		EXPECT_EQ(out.dir.w, 0.0f);
	}
}

TEST(Plane, RayAndLineIntersections)
{
	plane p;
	plane_setf(&p, 0.0f, 1.0f, 0.0f, 1.0f);
	float t = -1.0f;

	vec3 o = V(0, 0, 0), d = V(0, 2, 0), par = V(1, 0, 0);
	// The result is in units of the direction's length: the plane y = 1 is half of (0, 2, 0) away.
	EXPECT_TRUE(plane_intersection_ray(&p, &o, &d, &t));
	EXPECT_FLOAT_EQ(t, 0.5f);
	// Set to a value other than 0 so that the check below proves a parallel ray still writes t.
	t = -1.0f;
	EXPECT_FALSE(plane_intersection_ray(&p, &o, &par, &t));
	EXPECT_EQ(t, 0.0f);

	struct Case {
		// Heights of the segment's two ends; t is the fraction of the way from the first to the
		// second, so 0 to 4 meets y = 1 at 0.25.
		float y1, y2;
		bool hit;
		float t;
	} cases[] = {
	    {1.0f, 3.0f, true, 0.0f},  // start on the plane
	    {1.0f, 1.0f, false, 0.0f}, // lying in the plane
	    {-1.0f, 1.0f, true, 1.0f}, // end on the plane
	    {0.0f, 4.0f, true, 0.25f}, // crossing
	    {2.0f, 3.0f, false, 0.0f}, // both above
	    {0.0f, -3.0f, false, 0.0f},
	};
	for (const Case &c : cases) {
		vec3 a = V(0, c.y1, 0), b = V(0, c.y2, 0);
		t = -7.0f;
		EXPECT_EQ(plane_intersection_line(&p, &a, &b, &t), c.hit) << c.y1 << "->" << c.y2;
		if (c.hit) {
			EXPECT_FLOAT_EQ(t, c.t);
		}
	}

	// The calls below give true once a point is farther from the plane than the precision: a and b
	// are 0.05 away, within 0.1, tri lies on the plane, and far is 2 away.
	vec3 a = V(0, 1.05f, 0), b = V(0, 0.95f, 0), far = V(0, 3, 0), tri = V(1, 1, 1);
	EXPECT_FALSE(plane_line_inside(&p, &a, &b, 0.1f));
	EXPECT_TRUE(plane_line_inside(&p, &a, &far, 0.1f));
	EXPECT_FALSE(plane_tri_inside(&p, &a, &b, &tri, 0.1f));
	EXPECT_TRUE(plane_tri_inside(&p, &a, &b, &far, 0.1f));
}

TEST(Bounds, PointsCentreMergeMoveScale)
{
	bounds b = Box(-1, -2, -3, 1, 2, 3);
	vec3 v = V(9, 9, 9);
	// The index's bits pick the maximum on an axis, 4 for x, 2 for y and 1 for z: 5 takes the
	// largest x and z but the smallest y.
	bounds_get_point(&v, &b, 5);
	EXPECT_TRUE(Near3(v, 1.0f, -2.0f, 3.0f, 0.0f));
	v = V(9, 9, 9);
	// Only 0 to 7 name corners; 8 must leave v as it was, hence the reset to 9s.
	bounds_get_point(&v, &b, 8);
	EXPECT_TRUE(Near3(v, 9.0f, 9.0f, 9.0f, 0.0f));
	bounds_get_point(&v, &b, 0);
	EXPECT_TRUE(Near3(v, -1.0f, -2.0f, -3.0f, 0.0f));

	bounds off = Box(2, 2, 2, 4, 6, 8);
	bounds_get_center(&v, &off);
	EXPECT_TRUE(Near3(v, 3.0f, 4.0f, 5.0f));

	bounds m;
	bounds_merge(&m, &b, &off);
	EXPECT_TRUE(Near3(m.min, -1, -2, -3));
	EXPECT_TRUE(Near3(m.max, 4, 6, 8));
	// Outside b in x and z only, so just the x minimum and the z maximum may change.
	vec3 pt = V(-5, 0, 10);
	bounds_merge_point(&m, &b, &pt);
	EXPECT_TRUE(Near3(m.min, -5, -2, -3));
	EXPECT_TRUE(Near3(m.max, 1, 2, 10));

	vec3 mv = V(1, 1, 1), sc = V(2, 3, 4);
	// This and the scaling below both start from b, not from the previous m.
	bounds_move(&m, &b, &mv);
	EXPECT_TRUE(Near3(m.min, 0, -1, -2));
	bounds_scale(&m, &b, &sc);
	EXPECT_TRUE(Near3(m.max, 2, 6, 12));
}

TEST(Bounds, Transforms)
{
	bounds b = Box(0, 0, 0, 2, 1, 1), out;
	axisang aa;
	axisang_set(&aa, 0.0f, 0.0f, 1.0f, (float)M_PI / 2.0f);
	matrix4 m;
	matrix4_from_axisang(&m, &aa);
	// The quarter turn sends x to y and y to -x, so the box spans -1 to 0 in x and 0 to 2 in y;
	// adding 10 to x gives 9 to 10.
	vec4_set(&m.t, 10.0f, 0.0f, 0.0f, 1.0f);
	bounds_transform(&out, &b, &m);
	EXPECT_TRUE(Near3(out.min, 9.0f, 0.0f, 0.0f));
	EXPECT_TRUE(Near3(out.max, 10.0f, 2.0f, 1.0f));

	matrix3 f;
	matrix3_identity(&f);
	// The frame's origin is at (1, 1, 1), so going into the frame subtracts 1 from each
	// coordinate.
	vec3_set(&f.t, 1.0f, 1.0f, 1.0f);
	bounds_transform3x4(&out, &b, &f);
	EXPECT_TRUE(Near3(out.min, -1.0f, -1.0f, -1.0f));
	EXPECT_TRUE(Near3(out.max, 1.0f, 0.0f, 0.0f));
}

TEST(Bounds, RayAndLine)
{
	bounds b = Box(-1, -1, -1, 1, 1, 1);
	struct Case {
		vec3 orig, dir;
		bool hit;
		float t;
	} cases[] = {
	    {V(-5, 0, 0), V(1, 0, 0), true, 4.0f},  // entry distance
	    {V(0, 0, 0), V(0, 1, 0), true, 1.0f},   // from the centre: exit distance
	    {V(-5, 0, 0), V(2, 0, 0), true, 2.0f},  // in units of the direction's length
	    {V(-5, 3, 0), V(1, 0, 0), false, 0.0f}, // parallel, outside the y slab
	    {V(5, 0, 0), V(1, 0, 0), false, 0.0f},  // box behind the ray
	    {V(-5, -5, 0), V(1, 1, 0), true, 4.0f}, // diagonal
	};
	for (const Case &c : cases) {
		float t = -1.0f;
		EXPECT_EQ(bounds_intersection_ray(&b, &c.orig, &c.dir, &t), c.hit);
		if (c.hit) {
			EXPECT_NEAR(t, c.t, 1e-5);
		}
	}

	// The segment is 4 long and enters the box at x = -1, after 2, so t is 0.5.
	vec3 p1 = V(-3, 0, 0), p2 = V(1, 0, 0);
	float t = 0.0f;
	EXPECT_TRUE(bounds_intersection_line(&b, &p1, &p2, &t));
	EXPECT_NEAR(t, 0.5f, 1e-6);
	EXPECT_FALSE(bounds_intersection_line(&b, &p1, &p1, &t));
	// About a millionth away from p1: a segment that is not quite a point must miss as well.
	vec3 tiny = V(-3.000001f, 0, 0);
	EXPECT_FALSE(bounds_intersection_line(&b, &p1, &tiny, &t));
}

TEST(Bounds, PlanesAndOverlap)
{
	bounds b = Box(0, 0, 0, 2, 2, 2);
	// The class tells where the box lies: outside is wholly on the side the normal points to,
	// inside wholly behind. The last plane is y = 3 facing down, so the box below it is outside.
	// min_dist is the box's smallest dot product with the normal and ignores dist: 0 for the
	// upward normals, -2 for the downward one.
	struct Case {
		float nx, ny, nz, dist;
		int cls;
		bool under;
		float min_dist;
	} cases[] = {
	    {0, 1, 0, -1.0f, BOUNDS_OUTSIDE, false, 0.0f},
	    {0, 1, 0, 1.0f, BOUNDS_PARTIAL, true, 0.0f},
	    {0, 1, 0, 3.0f, BOUNDS_INSIDE, true, 0.0f},
	    {0, -1, 0, -3.0f, BOUNDS_OUTSIDE, false, -2.0f},
	};
	for (const Case &c : cases) {
		plane p;
		plane_setf(&p, c.nx, c.ny, c.nz, c.dist);
		EXPECT_EQ(bounds_plane_test(&b, &p), c.cls) << c.dist;
		EXPECT_EQ(bounds_under_plane(&b, &p), c.under) << c.dist;
		EXPECT_FLOAT_EQ(bounds_min_dist(&b, &p), c.min_dist) << c.dist;
	}

	// The gaps in x are 0.00005 and 0.1; only the first is closed by EPSILON, and a tolerance of 0
	// keeps even that one open.
	bounds near = Box(2.00005f, 0, 0, 3, 1, 1), far = Box(2.1f, 0, 0, 3, 1, 1);
	EXPECT_TRUE(bounds_intersects(&b, &near, EPSILON));
	EXPECT_FALSE(bounds_intersects(&b, &far, EPSILON));
	EXPECT_FALSE(bounds_intersects(&b, &near, 0.0f));

	// A unit box turned 45 degrees and placed next to b: its corner reaches in.
	bounds unit = Box(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
	axisang aa;
	axisang_set(&aa, 0.0f, 0.0f, 1.0f, (float)M_PI / 4.0f);
	matrix4 m;
	matrix4_from_axisang(&m, &aa);
	// Half the unit box's diagonal is about 0.707, so the corner reaches x = 1.893, inside b's
	// edge at 2. With the centre at 3 it stops at 2.293.
	vec4_set(&m.t, 2.6f, 1.0f, 1.0f, 1.0f);
	// m carries the first box's space into the second's.
	EXPECT_TRUE(bounds_intersects_obb(&unit, &b, &m, EPSILON));
	m.t.x = 3.0f;
	EXPECT_FALSE(bounds_intersects_obb(&unit, &b, &m, EPSILON));
	// The zero z row leaves this matrix without an inverse. The answer must be false although the
	// flattened box would overlap b between 0 and 0.5 in x and y.
	matrix4 flat = MakeM4({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
	EXPECT_FALSE(bounds_intersects_obb(&unit, &b, &flat, EPSILON));

	// The same two placements as above, but b comes first because the frame describes where the
	// turned box stands.
	matrix3 f;
	matrix3_from_axisang(&f, &aa);
	vec3_set(&f.t, 2.6f, 1.0f, 1.0f);
	// Here the frame carries the first box's (world) coordinates into the second's.
	EXPECT_TRUE(bounds_intersects_obb3x4(&b, &unit, &f, EPSILON));
	vec3_set(&f.t, 3.0f, 1.0f, 1.0f);
	EXPECT_FALSE(bounds_intersects_obb3x4(&b, &unit, &f, EPSILON));
}
