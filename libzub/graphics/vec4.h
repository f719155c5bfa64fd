/* Four-component float vector stored in a 128-bit lane. */
#pragma once

#include "math-defs.h"
#include <xmmintrin.h>

/* Supplies inline arithmetic on four-lane float vectors, where one SSE operation usually handles
   x, y, z and w together. Results go out through dst, and because the operands are read before dst
   is written, dst may also be an input. Length, distance and normalising build on the dot product,
   so w counts in them as much as x, y and z. */
ZUB_EXTERN_C_BEGIN

struct vec3;
struct matrix4;

/* The views share 16 bytes: x, ptr[0] and the lowest lane of m are the same float. The __m128
   member demands 16-byte alignment, which heap storage must honour too, since accesses through m
   assume it. */
struct vec4 {
	union {
		struct {
			float x, y, z, w;
		};
		float ptr[4];
		__m128 m;
	};
};

static inline void vec4_zero(struct vec4 *v)
{
	v->m = _mm_setzero_ps();
}

static inline void vec4_set(struct vec4 *dst, float x, float y, float z, float w)
{
	/* _mm_set_ps takes the highest lane first, so the reversed arguments put x in lane 0 and w in
	   lane 3. */
	dst->m = _mm_set_ps(w, z, y, x);
}

static inline void vec4_copy(struct vec4 *dst, const struct vec4 *v)
{
	dst->m = v->m;
}

static inline void vec4_add(struct vec4 *dst, const struct vec4 *v1, const struct vec4 *v2)
{
	dst->m = _mm_add_ps(v1->m, v2->m);
}

static inline void vec4_sub(struct vec4 *dst, const struct vec4 *v1, const struct vec4 *v2)
{
	dst->m = _mm_sub_ps(v1->m, v2->m);
}

static inline void vec4_mul(struct vec4 *dst, const struct vec4 *v1, const struct vec4 *v2)
{
	dst->m = _mm_mul_ps(v1->m, v2->m);
}

static inline void vec4_div(struct vec4 *dst, const struct vec4 *v1, const struct vec4 *v2)
{
	dst->m = _mm_div_ps(v1->m, v2->m);
}

static inline void vec4_addf(struct vec4 *dst, const struct vec4 *v, float f)
{
	dst->m = _mm_add_ps(v->m, _mm_set1_ps(f));
}

static inline void vec4_subf(struct vec4 *dst, const struct vec4 *v, float f)
{
	dst->m = _mm_sub_ps(v->m, _mm_set1_ps(f));
}

static inline void vec4_mulf(struct vec4 *dst, const struct vec4 *v, float f)
{
	dst->m = _mm_mul_ps(v->m, _mm_set1_ps(f));
}

static inline void vec4_divf(struct vec4 *dst, const struct vec4 *v, float f)
{
	dst->m = _mm_div_ps(v->m, _mm_set1_ps(f));
}

static inline float vec4_dot(const struct vec4 *v1, const struct vec4 *v2)
{
	return v1->x * v2->x + v1->y * v2->y + v1->z * v2->z + v1->w * v2->w;
}

static inline void vec4_neg(struct vec4 *dst, const struct vec4 *v)
{
	vec4_set(dst, -v->x, -v->y, -v->z, -v->w);
}

static inline float vec4_len(const struct vec4 *v)
{
	float dot = vec4_dot(v, v);
	/* NaN > 0 is false, so a NaN dot product gives length 0; (3, 4, 0, 0) gives sqrtf(25) = 5. */
	return dot > 0.0f ? sqrtf(dot) : 0.0f;
}

static inline float vec4_dist(const struct vec4 *v1, const struct vec4 *v2)
{
	struct vec4 d;
	vec4_sub(&d, v1, v2);
	return vec4_len(&d);
}

/* v divided by its length; the zero vector when the squared length is not above 0. */
static inline void vec4_norm(struct vec4 *dst, const struct vec4 *v)
{
	float dot = vec4_dot(v, v);
	if (dot > 0.0f)
		vec4_mulf(dst, v, 1.0f / sqrtf(dot));
	else
		vec4_zero(dst);
}

static inline bool vec4_close(const struct vec4 *v1, const struct vec4 *v2, float epsilon)
{
	return close_float(v1->x, v2->x, epsilon) && close_float(v1->y, v2->y, epsilon) &&
	       close_float(v1->z, v2->z, epsilon) && close_float(v1->w, v2->w, epsilon);
}

static inline void vec4_min(struct vec4 *dst, const struct vec4 *v1, const struct vec4 *v2)
{
	/* Where either lane is NaN, _mm_min_ps returns the one from v2, so operand order matters. */
	dst->m = _mm_min_ps(v1->m, v2->m);
}

static inline void vec4_max(struct vec4 *dst, const struct vec4 *v1, const struct vec4 *v2)
{
	dst->m = _mm_max_ps(v1->m, v2->m);
}

static inline void vec4_abs(struct vec4 *dst, const struct vec4 *v)
{
	vec4_set(dst, fabsf(v->x), fabsf(v->y), fabsf(v->z), fabsf(v->w));
}

static inline float srgb_nonlinear_to_linear(float c)
{
	/* Negative inputs take the straight segment, so powf never sees a negative base. An input of
	   0.5 gives (0.555 / 1.055)^2.4, about 0.214. */
	return (c <= 0.04045f) ? (c / 12.92f) : powf((c + 0.055f) / 1.055f, 2.4f);
}

/* Converts x, y and z in place from sRGB encoding to linear light; w is kept. */
static inline void vec4_srgb_to_linear(struct vec4 *v)
{
	v->x = srgb_nonlinear_to_linear(v->x);
	v->y = srgb_nonlinear_to_linear(v->y);
	v->z = srgb_nonlinear_to_linear(v->z);
}

/* x, y and z of v with w = 1. */
EXPORT void vec4_from_vec3(struct vec4 *dst, const struct vec3 *v);

/* The row vector v x m.  dst may be v. */
EXPORT void vec4_transform(struct vec4 *dst, const struct vec4 *v, const struct matrix4 *m);

ZUB_EXTERN_C_END
