/* Two-component float vector (a plain pair, no alignment requirement). */
#pragma once

#include "math-defs.h"

ZUB_EXTERN_C_BEGIN

struct vec2 {
	/* x and ptr[0] share storage, as do y and ptr[1], so a component can be reached by name or by
	   index. */
	union {
		struct {
			float x, y;
		};
		float ptr[2];
	};
};

static inline void vec2_zero(struct vec2 *dst)
{
	dst->x = 0.0f;
	dst->y = 0.0f;
}

/* x and y arrive by value, so they are computed before dst is written. The operations built on
   this call may therefore use an input as dst. */
static inline void vec2_set(struct vec2 *dst, float x, float y)
{
	dst->x = x;
	dst->y = y;
}

static inline void vec2_copy(struct vec2 *dst, const struct vec2 *v)
{
	dst->x = v->x;
	dst->y = v->y;
}

static inline void vec2_add(struct vec2 *dst, const struct vec2 *v1, const struct vec2 *v2)
{
	vec2_set(dst, v1->x + v2->x, v1->y + v2->y);
}

static inline void vec2_sub(struct vec2 *dst, const struct vec2 *v1, const struct vec2 *v2)
{
	vec2_set(dst, v1->x - v2->x, v1->y - v2->y);
}

static inline void vec2_mul(struct vec2 *dst, const struct vec2 *v1, const struct vec2 *v2)
{
	vec2_set(dst, v1->x * v2->x, v1->y * v2->y);
}

/* Component by component, with no test for zero: by the usual float rules a zero divisor gives an
   infinity, or NaN for 0 / 0. */
static inline void vec2_div(struct vec2 *dst, const struct vec2 *v1, const struct vec2 *v2)
{
	vec2_set(dst, v1->x / v2->x, v1->y / v2->y);
}

static inline void vec2_addf(struct vec2 *dst, const struct vec2 *v, float f)
{
	vec2_set(dst, v->x + f, v->y + f);
}

static inline void vec2_subf(struct vec2 *dst, const struct vec2 *v, float f)
{
	vec2_set(dst, v->x - f, v->y - f);
}

static inline void vec2_mulf(struct vec2 *dst, const struct vec2 *v, float f)
{
	vec2_set(dst, v->x * f, v->y * f);
}

static inline void vec2_divf(struct vec2 *dst, const struct vec2 *v, float f)
{
	vec2_set(dst, v->x / f, v->y / f);
}

static inline void vec2_neg(struct vec2 *dst, const struct vec2 *v)
{
	vec2_set(dst, -v->x, -v->y);
}

static inline float vec2_dot(const struct vec2 *v1, const struct vec2 *v2)
{
	return v1->x * v2->x + v1->y * v2->y;
}

/* (3, 4) gives 5. A zero vector gives exactly 0, the value vec2_norm tests for. */
static inline float vec2_len(const struct vec2 *v)
{
	return sqrtf(v->x * v->x + v->y * v->y);
}

static inline float vec2_dist(const struct vec2 *v1, const struct vec2 *v2)
{
	struct vec2 d;
	vec2_sub(&d, v2, v1);
	return vec2_len(&d);
}

/* Caps each component at val: (3, -1) with val 2 becomes (2, -1). A NaN component fails the
   comparison and is replaced by val. */
static inline void vec2_minf(struct vec2 *dst, const struct vec2 *v, float val)
{
	vec2_set(dst, v->x < val ? v->x : val, v->y < val ? v->y : val);
}

/* Each component is chosen on its own, so the result can differ from both inputs: (1, 5) and (3,
   2) give (1, 2). */
static inline void vec2_min(struct vec2 *dst, const struct vec2 *v, const struct vec2 *m)
{
	vec2_set(dst, v->x < m->x ? v->x : m->x, v->y < m->y ? v->y : m->y);
}

/* Raises each component to at least val. Followed by vec2_minf it clamps to a range: limits 0 and
   1 turn (-2, 3) into (0, 1). */
static inline void vec2_maxf(struct vec2 *dst, const struct vec2 *v, float val)
{
	vec2_set(dst, v->x > val ? v->x : val, v->y > val ? v->y : val);
}

static inline void vec2_max(struct vec2 *dst, const struct vec2 *v, const struct vec2 *m)
{
	vec2_set(dst, v->x > m->x ? v->x : m->x, v->y > m->y ? v->y : m->y);
}

/* Component-wise absolute value, ceiling and floor. */
EXPORT void vec2_abs(struct vec2 *dst, const struct vec2 *v);
/* Rounds towards negative infinity, so -1.5 becomes -2, while vec2_ceil makes it -1. */
EXPORT void vec2_floor(struct vec2 *dst, const struct vec2 *v);
EXPORT void vec2_ceil(struct vec2 *dst, const struct vec2 *v);

/* True when both components differ by at most epsilon. */
EXPORT bool vec2_close(const struct vec2 *v1, const struct vec2 *v2, float epsilon);

/* v divided by its length; dst is left untouched when the length is 0. */
EXPORT void vec2_norm(struct vec2 *dst, const struct vec2 *v);

ZUB_EXTERN_C_END
