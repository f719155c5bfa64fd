/* Axis-aligned boxes (min and max corners). */
#pragma once

#include "math-defs.h"
#include "vec3.h"

ZUB_EXTERN_C_BEGIN

struct plane;
struct matrix3;
struct matrix4;

struct bounds {
	struct vec3 min, max;
};

/* Results of bounds_plane_test. */
#define BOUNDS_OUTSIDE 1 /* entirely in front of the plane */
#define BOUNDS_INSIDE 2  /* entirely behind it */
#define BOUNDS_PARTIAL 3 /* crossing it */

static inline void bounds_zero(struct bounds *dst)
{
	vec3_zero(&dst->min);
	vec3_zero(&dst->max);
}

static inline void bounds_copy(struct bounds *dst, const struct bounds *b)
{
	vec3_copy(&dst->min, &b->min);
	vec3_copy(&dst->max, &b->max);
}

static inline bool bounds_inside(const struct bounds *b, const struct vec3 *v)
{
	return v->x >= b->min.x && v->y >= b->min.y && v->z >= b->min.z && v->x <= b->max.x &&
	       v->y <= b->max.y && v->z <= b->max.z;
}

static inline void bounds_get_size(struct vec3 *dst, const struct bounds *b)
{
	vec3_sub(dst, &b->max, &b->min);
}

EXPORT void bounds_move(struct bounds *dst, const struct bounds *b, const struct vec3 *v);
EXPORT void bounds_scale(struct bounds *dst, const struct bounds *b, const struct vec3 *v);
EXPORT void bounds_merge(struct bounds *dst, const struct bounds *b1, const struct bounds *b2);
EXPORT void bounds_merge_point(struct bounds *dst, const struct bounds *b, const struct vec3 *v);

/* Corner i (0..7): bit 2 picks max.x, bit 1 max.y, bit 0 max.z.  Other values of i
 * leave dst untouched. */
EXPORT void bounds_get_point(struct vec3 *dst, const struct bounds *b, unsigned int i);
EXPORT void bounds_get_center(struct vec3 *dst, const struct bounds *b);

/* Box enclosing the eight transformed corners. */
EXPORT void bounds_transform(struct bounds *dst, const struct bounds *b, const struct matrix4 *m);
EXPORT void bounds_transform3x4(struct bounds *dst, const struct bounds *b,
				const struct matrix3 *m);

/* Slab test; t receives the entry distance (the exit distance when the origin lies
 * inside) in units of dir's length. */
EXPORT bool bounds_intersection_ray(const struct bounds *b, const struct vec3 *orig,
				    const struct vec3 *dir, float *t);
/* Segment test; t receives the fraction of the segment (not clamped). */
EXPORT bool bounds_intersection_line(const struct bounds *b, const struct vec3 *v1,
				     const struct vec3 *v2, float *t);

/* BOUNDS_OUTSIDE, BOUNDS_INSIDE or BOUNDS_PARTIAL. */
EXPORT int bounds_plane_test(const struct bounds *b, const struct plane *p);
/* Corner test: true when the plane's dist is at least the normal's dot product with
 * the box corner that lies furthest against the normal. */
EXPORT bool bounds_under_plane(const struct bounds *b, const struct plane *p);

EXPORT bool bounds_intersects(const struct bounds *b, const struct bounds *test, float epsilon);
/* Oriented test: m carries b's coordinates into test's.  False when m cannot be
 * inverted. */
EXPORT bool bounds_intersects_obb(const struct bounds *b, const struct bounds *test,
				  const struct matrix4 *m, float epsilon);
EXPORT bool bounds_intersects_obb3x4(const struct bounds *b, const struct bounds *test,
				     const struct matrix3 *m, float epsilon);

/* dot(centre, normal) less half the box's extent along the normal; the plane's dist
 * is not subtracted. */
EXPORT float bounds_min_dist(const struct bounds *b, const struct plane *p);

ZUB_EXTERN_C_END
