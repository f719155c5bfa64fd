// Exported four-component vector operations.
#include "vec3.h"
#include "vec4.h"
#include "matrix4.h"

void vec4_from_vec3(struct vec4 *dst, const struct vec3 *v)
{
	dst->m = v->m;
	dst->w = 1.0f;
}

void vec4_transform(struct vec4 *dst, const struct vec4 *v, const struct matrix4 *m)
{
	// Row vector times matrix: a weighted sum of the rows, formed before dst is written.
	__m128 r = _mm_mul_ps(_mm_set1_ps(v->x), m->x.m);
	r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v->y), m->y.m));
	r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v->z), m->z.m));
	r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v->w), m->t.m));
	dst->m = r;
}
