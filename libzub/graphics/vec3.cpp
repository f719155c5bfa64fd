// Exported three-component vector operations: transforms, reflections, random vectors.
#include "vec3.h"
#include "vec4.h"
#include "plane.h"
#include "matrix3.h"
#include "matrix4.h"
#include "math-extra.h"

void vec3_from_vec4(struct vec3 *dst, const struct vec4 *v)
{
	dst->m = v->m;
	// The copy brought v's w along; left in place, it would be added into later vec3_dot results.
	dst->w = 0.0f;
}

void vec3_transform(struct vec3 *dst, const struct vec3 *v, const struct matrix4 *m)
{
	struct vec4 v4;
	vec4_from_vec3(&v4, v);
	vec4_transform(&v4, &v4, m);
	vec3_from_vec4(dst, &v4);
}

void vec3_rotate(struct vec3 *dst, const struct vec3 *v, const struct matrix3 *m)
{
	// Read everything before writing: dst may alias v.
	float x = vec3_dot(v, &m->x);
	float y = vec3_dot(v, &m->y);
	float z = vec3_dot(v, &m->z);
	vec3_set(dst, x, y, z);
}

void vec3_transform3x4(struct vec3 *dst, const struct vec3 *v, const struct matrix3 *m)
{
	struct vec3 d;
	// The translation comes off first because m->t is in world coordinates; after the rotation it
	// would be measured along the wrong axes.
	vec3_sub(&d, v, &m->t);
	vec3_rotate(dst, &d, m);
}

float vec3_plane_dist(const struct vec3 *v, const struct plane *p)
{
	return vec3_dot(v, &p->dir) - p->dist;
}

// Steps back twice the signed distance along dir, which must be of unit length. For the plane y =
// 1 the point (0, 3, 0) is 2 away and lands on (0, -1, 0).
void vec3_mirror(struct vec3 *dst, const struct vec3 *v, const struct plane *p)
{
	struct vec3 temp;
	vec3_mulf(&temp, &p->dir, vec3_plane_dist(v, p) * 2.0f);
	vec3_sub(dst, v, &temp);
}

void vec3_mirrorv(struct vec3 *dst, const struct vec3 *v, const struct plane *p)
{
	struct vec3 temp;
	vec3_mulf(&temp, &p->dir, vec3_dot(v, &p->dir) * 2.0f);
	vec3_sub(dst, v, &temp);
}

void vec3_rand(struct vec3 *dst, int positive_only)
{
	// Separate statements fix the order of the draws; as call arguments their order would be
	// unspecified.
	float x = rand_float(positive_only);
	float y = rand_float(positive_only);
	float z = rand_float(positive_only);
	vec3_set(dst, x, y, z);
}
