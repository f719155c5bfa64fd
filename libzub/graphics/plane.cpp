// Exported plane operations: construction, transforms, intersections.
#include "plane.h"
#include "vec4.h"
#include "matrix3.h"
#include "matrix4.h"

void plane_from_tri(struct plane *dst, const struct vec3 *a, const struct vec3 *b,
		    const struct vec3 *c)
{
	struct vec3 ab, ac;
	vec3_sub(&ab, b, a);
	vec3_sub(&ac, c, a);
	vec3_cross(&dst->dir, &ab, &ac);
	vec3_norm(&dst->dir, &dst->dir);
	dst->dist = vec3_dot(a, &dst->dir);
}

void plane_transform(struct plane *dst, const struct plane *p, const struct matrix4 *m)
{
	// The normal is a direction: transform it with w = 0 so the translation row does
	// not bend it.  The plane then goes through the moved image of its own point.
	struct vec4 dir4;
	struct vec3 point, dir;

	vec4_set(&dir4, p->dir.x, p->dir.y, p->dir.z, 0.0f);
	vec4_transform(&dir4, &dir4, m);
	vec3_from_vec4(&dir, &dir4);
	vec3_norm(&dir, &dir);

	vec3_mulf(&point, &p->dir, p->dist);
	vec3_transform(&point, &point, m);

	vec3_copy(&dst->dir, &dir);
	dst->dist = vec3_dot(&point, &dir);
}

void plane_transform3x4(struct plane *dst, const struct plane *p, const struct matrix3 *m)
{
	// Same rule as plane_transform for a frame: the normal is projected without the
	// frame's origin, and the distance comes from the plane's own point carried in.
	struct vec3 point, dir;

	vec3_rotate(&dir, &p->dir, m);
	vec3_norm(&dir, &dir);

	vec3_mulf(&point, &p->dir, p->dist);
	vec3_transform3x4(&point, &point, m);

	vec3_copy(&dst->dir, &dir);
	dst->dist = vec3_dot(&point, &dir);
}

bool plane_intersection_ray(const struct plane *p, const struct vec3 *orig, const struct vec3 *dir,
			    float *t)
{
	float c = vec3_dot(&p->dir, dir);
	if (fabsf(c) < EPSILON) {
		*t = 0.0f;
		return false;
	}
	*t = (p->dist - vec3_dot(&p->dir, orig)) / c;
	return true;
}

bool plane_intersection_line(const struct plane *p, const struct vec3 *v1, const struct vec3 *v2,
			     float *t)
{
	float p1_dist = vec3_plane_dist(v1, p);
	float p2_dist = vec3_plane_dist(v2, p);

	if (close_float(p1_dist, 0.0f, EPSILON)) {
		// A segment lying in the plane has no single crossing point.
		if (close_float(p2_dist, 0.0f, EPSILON))
			return false;
		*t = 0.0f;
		return true;
	}
	if (close_float(p2_dist, 0.0f, EPSILON)) {
		*t = 1.0f;
		return true;
	}

	if ((p1_dist > 0.0f) == (p2_dist > 0.0f))
		return false;

	float sum = fabsf(p1_dist) + fabsf(p2_dist);
	if (sum < EPSILON)
		return false;
	*t = fabsf(p1_dist) / sum;
	return true;
}

static inline bool outside_band(const struct plane *p, const struct vec3 *v, float precision)
{
	float d = vec3_plane_dist(v, p);
	return d >= precision || d <= -precision;
}

bool plane_tri_inside(const struct plane *p, const struct vec3 *v1, const struct vec3 *v2,
		      const struct vec3 *v3, float precision)
{
	return outside_band(p, v1, precision) || outside_band(p, v2, precision) ||
	       outside_band(p, v3, precision);
}

bool plane_line_inside(const struct plane *p, const struct vec3 *v1, const struct vec3 *v2,
		       float precision)
{
	return outside_band(p, v1, precision) || outside_band(p, v2, precision);
}
