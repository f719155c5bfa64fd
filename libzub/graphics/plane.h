/* Planes: the points p with dot(p, dir) = dist. */
#pragma once

#include "math-defs.h"
#include "vec3.h"

ZUB_EXTERN_C_BEGIN

struct matrix3;
struct matrix4;

struct plane {
	struct vec3 dir;
	float dist;
};

static inline void plane_copy(struct plane *dst, const struct plane *p)
{
	vec3_copy(&dst->dir, &p->dir);
	dst->dist = p->dist;
}

static inline void plane_set(struct plane *dst, const struct vec3 *dir, float dist)
{
	vec3_copy(&dst->dir, dir);
	dst->dist = dist;
}

static inline void plane_setf(struct plane *dst, float a, float b, float c, float d)
{
	vec3_set(&dst->dir, a, b, c);
	dst->dist = d;
}

static inline bool plane_close(const struct plane *p1, const struct plane *p2, float precision)
{
	return vec3_close(&p1->dir, &p2->dir, precision) &&
	       close_float(p1->dist, p2->dist, precision);
}

/* Plane through a, b and c with the normal (b - a) x (c - a), normalised. */
EXPORT void plane_from_tri(struct plane *dst, const struct vec3 *a, const struct vec3 *b,
			   const struct vec3 *c);

/* The plane moved by m: the normal is turned as a direction and the plane goes through
 * the transformed image of its own point dir * dist. */
EXPORT void plane_transform(struct plane *dst, const struct plane *p, const struct matrix4 *m);

/* The plane carried into the frame m (world coordinates into frame coordinates), by
 * the same rule: the normal is rotated, the plane's point goes through
 * vec3_transform3x4. */
EXPORT void plane_transform3x4(struct plane *dst, const struct plane *p, const struct matrix3 *m);

/* Ray/line intersections; t receives the distance along dir or the fraction of the
 * segment.  False (t = 0 for the ray) when there is no single crossing point. */
EXPORT bool plane_intersection_ray(const struct plane *p, const struct vec3 *orig,
				   const struct vec3 *dir, float *t);
EXPORT bool plane_intersection_line(const struct plane *p, const struct vec3 *v1,
				    const struct vec3 *v2, float *t);

/* True unless every point lies strictly within +/- precision of the plane. */
EXPORT bool plane_tri_inside(const struct plane *p, const struct vec3 *v1, const struct vec3 *v2,
			     const struct vec3 *v3, float precision);
EXPORT bool plane_line_inside(const struct plane *p, const struct vec3 *v1, const struct vec3 *v2,
			      float precision);

ZUB_EXTERN_C_END
