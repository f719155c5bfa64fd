/* Axis-angle rotations: axis (x, y, z) and angle w in radians. */
#pragma once

#include "math-defs.h"

ZUB_EXTERN_C_BEGIN

struct quat;

struct axisang {
	union {
		struct {
			float x, y, z, w;
		};
		float ptr[4];
	};
} __attribute__((aligned(16)));

static inline void axisang_zero(struct axisang *dst)
{
	dst->x = dst->y = dst->z = dst->w = 0.0f;
}

static inline void axisang_copy(struct axisang *dst, const struct axisang *aa)
{
	*dst = *aa;
}

static inline void axisang_set(struct axisang *dst, float x, float y, float z, float w)
{
	dst->x = x;
	dst->y = y;
	dst->z = z;
	dst->w = w;
}

/* Axis and angle of a quaternion; all zeros when its vector part is (near) zero. */
EXPORT void axisang_from_quat(struct axisang *dst, const struct quat *q);

ZUB_EXTERN_C_END
