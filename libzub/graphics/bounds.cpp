// Exported axis-aligned box operations.
#include "bounds.h"
#include "plane.h"
#include "matrix3.h"
#include "matrix4.h"

// Derives boxes by moving, scaling, merging or transforming others, and tests boxes against rays,
// segments, planes and other boxes. Transforms go through the eight corners, because a rotated box
// has to be enclosed again by an aligned one; the oriented overlap tests build on this by
// comparing the boxes in both coordinate spaces. The functions share no state, and the tests
// expect min not to exceed max on each axis.
void bounds_move(struct bounds *dst, const struct bounds *b, const struct vec3 *v)
{
	vec3_add(&dst->min, &b->min, v);
	vec3_add(&dst->max, &b->max, v);
}

void bounds_scale(struct bounds *dst, const struct bounds *b, const struct vec3 *v)
{
	vec3_mul(&dst->min, &b->min, v);
	vec3_mul(&dst->max, &b->max, v);
}

void bounds_merge(struct bounds *dst, const struct bounds *b1, const struct bounds *b2)
{
	vec3_min(&dst->min, &b1->min, &b2->min);
	vec3_max(&dst->max, &b1->max, &b2->max);
}

void bounds_merge_point(struct bounds *dst, const struct bounds *b, const struct vec3 *v)
{
	vec3_min(&dst->min, &b->min, v);
	vec3_max(&dst->max, &b->max, v);
}

void bounds_get_point(struct vec3 *dst, const struct bounds *b, unsigned int i)
{
	if (i > 7)
		return;
	// For example, i = 5 (binary 101) gives max.x, min.y, max.z.
	vec3_set(dst, (i & 4) ? b->max.x : b->min.x, (i & 2) ? b->max.y : b->min.y,
		 (i & 1) ? b->max.z : b->min.z);
}

void bounds_get_center(struct vec3 *dst, const struct bounds *b)
{
	struct vec3 half;
	vec3_sub(&half, &b->max, &b->min);
	vec3_mulf(&half, &half, 0.5f);
	vec3_add(dst, &b->min, &half);
}

namespace
{

template <typename Transform>
void transform_corners(struct bounds *dst, const struct bounds *b, Transform transform)
{
	// The result is gathered in a local box so that dst may be b itself, whose corners are read
	// until the loop ends.
	struct bounds out;
	for (unsigned int i = 0; i < 8; i++) {
		struct vec3 p;
		bounds_get_point(&p, b, i);
		transform(&p);
		// The first corner seeds both ends, so the box starts from a real point.
		if (i == 0) {
			vec3_copy(&out.min, &p);
			vec3_copy(&out.max, &p);
		} else {
			vec3_min(&out.min, &out.min, &p);
			vec3_max(&out.max, &out.max, &p);
		}
	}
	bounds_copy(dst, &out);
}

} // namespace

void bounds_transform(struct bounds *dst, const struct bounds *b, const struct matrix4 *m)
{
	transform_corners(dst, b, [m](struct vec3 *p) { vec3_transform(p, p, m); });
}

void bounds_transform3x4(struct bounds *dst, const struct bounds *b, const struct matrix3 *m)
{
	transform_corners(dst, b, [m](struct vec3 *p) { vec3_transform3x4(p, p, m); });
}

bool bounds_intersection_ray(const struct bounds *b, const struct vec3 *orig,
			     const struct vec3 *dir, float *t)
{
	struct vec3 center, extents, p;
	float t_min = -M_INFINITE;
	float t_max = M_INFINITE;

	bounds_get_center(&center, b);
	vec3_sub(&extents, &b->max, &center);
	vec3_sub(&p, &center, orig);

	// Each axis narrows [t_min, t_max], the stretch of the ray inside the slabs so far. With a box
	// from -1 to 1, origin -3 and direction 1, pi is 3 and e is 1, so t1 = 4, t2 = 2 and the
	// stretch is 2 to 4.
	for (int i = 0; i < 3; i++) {
		float f = dir->ptr[i];
		float e = extents.ptr[i];
		float pi = p.ptr[i];

		if (fabsf(f) > 0.0f) {
			float t1 = (e + pi) / f;
			float t2 = (pi - e) / f;
			if (t1 > t2) {
				t_min = fmaxf(t_min, t2);
				t_max = fminf(t_max, t1);
			} else {
				t_min = fmaxf(t_min, t1);
				t_max = fminf(t_max, t2);
			}
			// An empty stretch means the slabs are not all crossed at once; a negative t_max puts
			// the box behind the origin.
			if (t_min > t_max || t_max < 0.0f)
				return false;
		} else if (pi < -e || pi > e) {
			// Parallel to this slab and outside it: the ray never enters.
			return false;
		}
	}

	*t = (t_min > 0.0f) ? t_min : t_max;
	return true;
}

bool bounds_intersection_line(const struct bounds *b, const struct vec3 *v1, const struct vec3 *v2,
			      float *t)
{
	struct vec3 dir;
	vec3_sub(&dir, v2, v1);
	float len_sq = vec3_dot(&dir, &dir);
	// Written as a negation so that a NaN length is rejected along with zero.
	if (!(len_sq > 0.0f))
		return false;
	float len = sqrtf(len_sq);
	if (len <= TINY_EPSILON)
		return false;

	// A unit direction makes t a distance, which the division by len below turns into a fraction:
	// a hit at 2 on a segment of length 10 gives 0.2.
	vec3_divf(&dir, &dir, len);
	if (!bounds_intersection_ray(b, v1, &dir, t))
		return false;
	*t /= len;
	return true;
}

int bounds_plane_test(const struct bounds *b, const struct plane *p)
{
	struct vec3 vmin, vmax;
	// Along the normal, vmin is the box's lowest corner and vmax its highest, so two distances
	// decide for all eight corners.
	for (int i = 0; i < 3; i++) {
		bool positive = p->dir.ptr[i] >= 0.0f;
		vmin.ptr[i] = positive ? b->min.ptr[i] : b->max.ptr[i];
		vmax.ptr[i] = positive ? b->max.ptr[i] : b->min.ptr[i];
	}
	vmin.w = vmax.w = 0.0f;

	if (vec3_plane_dist(&vmin, p) > 0.0f)
		return BOUNDS_OUTSIDE;
	// Zero counts here, so a box that only touches the plane is partial.
	if (vec3_plane_dist(&vmax, p) >= 0.0f)
		return BOUNDS_PARTIAL;
	return BOUNDS_INSIDE;
}

bool bounds_under_plane(const struct bounds *b, const struct plane *p)
{
	struct vec3 vmin;
	vec3_set(&vmin, (p->dir.x < 0.0f) ? b->max.x : b->min.x,
		 (p->dir.y < 0.0f) ? b->max.y : b->min.y, (p->dir.z < 0.0f) ? b->max.z : b->min.z);
	return p->dist >= vec3_dot(&vmin, &p->dir);
}

bool bounds_intersects(const struct bounds *b, const struct bounds *test, float epsilon)
{
	// The boxes overlap unless some axis separates them by more than epsilon; a gap of exactly
	// epsilon still passes.
	return (b->min.x - test->max.x) <= epsilon && (test->min.x - b->max.x) <= epsilon &&
	       (b->min.y - test->max.y) <= epsilon && (test->min.y - b->max.y) <= epsilon &&
	       (b->min.z - test->max.z) <= epsilon && (test->min.z - b->max.z) <= epsilon;
}

bool bounds_intersects_obb(const struct bounds *b, const struct bounds *test,
			   const struct matrix4 *m, float epsilon)
{
	struct bounds b_tr, test_tr;
	struct matrix4 m_inv;

	// Without an inverse the box cannot be carried back; treat it as no overlap.
	if (!matrix4_inv(&m_inv, m))
		return false;

	// Each box is carried into the other's space, and both comparisons must overlap, since an
	// enclosing box can overlap where the oriented one does not.
	bounds_transform(&b_tr, b, m);
	bounds_transform(&test_tr, test, &m_inv);
	return bounds_intersects(b, &test_tr, epsilon) && bounds_intersects(&b_tr, test, epsilon);
}

bool bounds_intersects_obb3x4(const struct bounds *b, const struct bounds *test,
			      const struct matrix3 *m, float epsilon)
{
	struct bounds b_tr, test_tr;
	struct matrix3 m_inv;

	// The transpose stands in for the inverse, which requires m's axes to be orthonormal, without
	// scale.
	matrix3_transpose(&m_inv, m);
	bounds_transform3x4(&b_tr, b, m);
	bounds_transform3x4(&test_tr, test, &m_inv);
	return bounds_intersects(b, &test_tr, epsilon) && bounds_intersects(&b_tr, test, epsilon);
}

float bounds_min_dist(const struct bounds *b, const struct plane *p)
{
	struct vec3 center, extents;
	bounds_get_center(&center, b);
	// These are full sizes, hence the 0.5 below. A box from 0 to 2 on x with normal (1, 0, 0)
	// gives 1 - 1 = 0, its min.x.
	vec3_sub(&extents, &b->max, &b->min);

	float vec_len = (fabsf(p->dir.x) * extents.x + fabsf(p->dir.y) * extents.y +
			 fabsf(p->dir.z) * extents.z) *
			0.5f;
	return vec3_dot(&center, &p->dir) - vec_len;
}
