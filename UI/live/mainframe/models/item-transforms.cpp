/* The transform rules of the preview menu and the battle placement. */
#include "item-transforms.h"

#include <cmath>

// Computes item transforms and battle placement from plain numbers and hands the results back for
// the caller to apply. The angle StepRotation produces is the kind FitTransform sorts into quarter
// turns. StepRotation corrects by one turn at most, so it expects a rotation already within a turn
// and a step no larger than one. The battle layout builds on FitForPk.
float StepRotation(float rotation, float step)
{
	float r = rotation + step;
	if (r >= 360.0f)
		r -= 360.0f;
	else if (r <= -360.0f)
		r += 360.0f;
	return r;
}

zub_transform_info FitTransform(float rotation, zub_bounds_type boundsType, int baseCX, int baseCY)
{
	static const uint32_t alignments[] = {5, 9, 10, 6};
	// The remainder keeps the index inside the table at 360 degrees and beyond; 95 degrees gives k
	// = 1 and alignment 9.
	const int k = (int)(std::fabs(rotation) / 90.0f) % 4;
	zub_transform_info info = {};
	info.rot = rotation;
	vec2_set(&info.scale, 1.0f, 1.0f);
	info.bounds_type = boundsType;
	info.bounds_alignment = 0;
	info.alignment = alignments[k];
	// An odd quarter turn lays the item on its side, so the bounds swap: a 1280 x 720 base gives
	// 720 x 1280.
	if (k % 2 == 0)
		vec2_set(&info.bounds, (float)baseCX, (float)baseCY);
	else
		vec2_set(&info.bounds, (float)baseCY, (float)baseCX);
	return info;
}

zub_transform_info ResetTransform()
{
	zub_transform_info info = {};
	vec2_set(&info.scale, 1.0f, 1.0f);
	info.alignment = 5;
	info.bounds_type = ZUB_BOUNDS_NONE;
	return info;
}

vec2 CenteredTopLeft(int kind, int baseCX, int baseCY, const vec2 &bounds, const vec2 &boxMin,
		     const vec2 &boxMax, const vec2 &position)
{
	vec2 target;
	if (kind == 1)
		vec2_set(&target, bounds.x * 0.5f, (float)baseCY * 0.5f);
	else if (kind == 2)
		vec2_set(&target, (float)baseCX * 0.5f, bounds.y * 0.5f);
	else
		vec2_set(&target, (float)baseCX * 0.5f, (float)baseCY * 0.5f);

	vec2 centre;
	vec2_set(&centre, (boxMin.x + boxMax.x) * 0.5f, (boxMin.y + boxMax.y) * 0.5f);
	vec2 topLeft;
	// A box from x 100 to 300 has its centre at 200; for a target of 500 its left edge moves to
	// 400.
	vec2_set(&topLeft, boxMin.x + target.x - centre.x, boxMin.y + target.y - centre.y);
	// The shift above moved both axes, so the one not being centred is put back.
	if (kind == 1)
		topLeft.x = position.x;
	else if (kind == 2)
		topLeft.y = position.y;
	return topLeft;
}

PkResize FitPreviewForPkResize(int baseCX, int baseCY, int previewCX, int previewCY)
{
	// The empty normal geometry and the zeros only feed the layout record, which is not used here.
	const PkFit fit =
	    FitForPk(baseCX, baseCY, previewCX, previewCY, PreviewGeometry(), 0, 0, 0, 0);
	PkResize r;
	r.geometry = fit.geometry;
	r.remoteRect = fit.remoteRect;
	// A y of -20 with height 500 becomes y 0 with height 480, keeping the bottom edge in place.
	if (r.geometry.y < 0) {
		r.remoteRect.y = 0;
		r.remoteRect.height += r.geometry.y;
	}
	return r;
}

void GiftBannerPosition(int windowX, int windowY, int previewX, int previewY, int canvasX,
			int previewHeight, int bannerHeight, int &x, int &y)
{
	x = windowX + previewX + canvasX;
	y = windowY + previewY + (previewHeight - bannerHeight) / 2;
}
