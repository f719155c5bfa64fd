// Axis-angle conversion from quaternions.
#include "axisang.h"
#include "quat.h"

// Normalises the vector part into the axis and doubles acos(w) for the angle, expecting a unit
// quaternion.
void axisang_from_quat(struct axisang *dst, const struct quat *q)
{
	float len = q->x * q->x + q->y * q->y + q->z * q->z;
	if (fabsf(len) <= EPSILON) {
		axisang_zero(dst);
		return;
	}
	float inv = 1.0f / sqrtf(len);
	axisang_set(dst, q->x * inv, q->y * inv, q->z * inv, 2.0f * acosf(q->w));
}
