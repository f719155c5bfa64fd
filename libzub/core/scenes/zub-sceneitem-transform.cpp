// Scene item placement: the transform update (bounds, alignment, crop, rotation), the
// placement setters and getters, drawing options, batching and the transitions' slots.
#include "zub-scene-internal.h"

#include <math.h>
#include <string.h>

/* ---------------------------------------------------------------------------------------
 * Geometry */

/* A size in whole pixels.  Bounds on a source without size divide zero by zero, and saved
 * placements may hold any number, so a size that is no number counts as 0 and one beyond
 * the range of pixels is clamped: converting either to an integer directly is undefined. */
static int32_t pixels(float v)
{
	// The limit is 2^30, which a float holds exactly and which leaves room in an int32_t to negate
	// or halve the result without overflow.
	const float limit = 1073741824.0f;
	// Only a NaN differs from itself; it has to be caught here because both comparisons below are
	// false for it and it would reach the cast.
	if (!(v == v))
		return 0;
	return (int32_t)(v < -limit ? -limit : v > limit ? limit : v);
}

// Moves v to the point of a w by h box that align names: the full extent for right or bottom,
// nothing for left or top, half when neither flag of an axis is set. Halves are whole pixels, so w
// = 101 with no horizontal flag adds 50. If both flags of an axis are set, right and bottom win.
// Sizes may be negative, as apply_bounds passes them.
static void alignment_offset(struct vec2 *v, uint32_t align, int32_t w, int32_t h)
{
	if (align & ZUB_ALIGN_RIGHT)
		v->x += (float)w;
	else if ((align & ZUB_ALIGN_LEFT) == 0)
		v->x += (float)(w / 2);

	if (align & ZUB_ALIGN_BOTTOM)
		v->y += (float)h;
	else if ((align & ZUB_ALIGN_TOP) == 0)
		v->y += (float)(h / 2);
}

static uint32_t cropped(uint32_t size, int a, int b)
{
	// Both cuts are added as unsigned, which cannot wrap for the non-negative crops that
	// sceneitem_store_crop keeps. A size of 100 cut by 30 and 20 leaves 50, and cut by 60 and 40
	// leaves 0; cut by 60 and 50 it gives 2 instead of wrapping to a huge number.
	uint32_t cut = (uint32_t)a + (uint32_t)b;
	return cut > size ? 2 : size - cut;
}

uint32_t sceneitem_cropped_width(const zub_sceneitem_t *item, uint32_t width)
{
	return cropped(width, item->crop.left, item->crop.right);
}

uint32_t sceneitem_cropped_height(const zub_sceneitem_t *item, uint32_t height)
{
	return cropped(height, item->crop.top, item->crop.bottom);
}

// Turns the item's own scale into the one that fits its bounds, and shifts origin by the space
// left over. For 1920x1080 at scale 1 in bounds of 960x960, SCALE_INNER multiplies by 0.5 to get
// 960x540; 420 rows stay free, so centred bounds alignment moves origin.y by -210, which
// build_matrix turns into 210 pixels down.
static void apply_bounds(const zub_sceneitem_t *item, struct vec2 *origin, struct vec2 *scale,
			 uint32_t cx, uint32_t cy)
{
	// The magnitude is used so that a mirrored item, with a negative scale, is measured like an
	// unmirrored one; the multiplications below keep the sign.
	float w = (float)cx * fabsf(scale->x);
	float h = (float)cy * fabsf(scale->y);
	float item_aspect = w / h;
	float bounds_aspect = item->bounds.x / item->bounds.y;
	uint32_t type = item->bounds_type;

	// MAX_ONLY shrinks but never enlarges: content that already fits matches no branch below and
	// keeps its scale.
	if (type == ZUB_BOUNDS_MAX_ONLY && (w > item->bounds.x || h > item->bounds.y))
		type = ZUB_BOUNDS_SCALE_INNER;

	if (type == ZUB_BOUNDS_SCALE_INNER || type == ZUB_BOUNDS_SCALE_OUTER) {
		// A content shape wider than the bounds meets their width first, so fitting inside goes by
		// width; covering the bounds needs the other axis. 1920x1080 over 960x960 with SCALE_OUTER
		// goes by height, 960 / 1080, and comes out about 1707 wide.
		bool use_width = item_aspect > bounds_aspect;
		if (item->bounds_type == ZUB_BOUNDS_SCALE_OUTER)
			use_width = !use_width;
		float mul = use_width ? item->bounds.x / w : item->bounds.y / h;
		vec2_mulf(scale, scale, mul);
	} else if (type == ZUB_BOUNDS_SCALE_TO_WIDTH) {
		vec2_mulf(scale, scale, item->bounds.x / w);
	} else if (type == ZUB_BOUNDS_SCALE_TO_HEIGHT) {
		vec2_mulf(scale, scale, item->bounds.y / h);
	} else if (type == ZUB_BOUNDS_STRETCH) {
		// Stretching replaces the scale instead of multiplying it, so the item's own scale, sign
		// included, has no effect here.
		scale->x = item->bounds.x / (float)cx;
		scale->y = item->bounds.y / (float)cy;
	}

	// The leftover is measured with the scale just chosen. It is passed on negated because
	// build_matrix subtracts the origin, and it comes out negative before that where the content
	// overhangs the bounds.
	float width_diff = item->bounds.x - (float)cx * scale->x;
	float height_diff = item->bounds.y - (float)cy * scale->y;
	alignment_offset(origin, item->bounds_align, pixels(-width_diff), pixels(-height_diff));
}

// The order of the steps matters: origin is given in pixels after scaling, so scaling comes first;
// the shift by origin puts the alignment point at zero, so the rotation turns the item around that
// point; the position is added last and is therefore not rotated.
static void build_matrix(struct matrix4 *m, const struct vec2 *scale, const struct vec2 *origin,
			 float rot, const struct vec2 *pos)
{
	matrix4_identity(m);
	matrix4_scale3f(m, m, scale->x, scale->y, 1.0f);
	matrix4_translate3f(m, m, -origin->x, -origin->y, 0.0f);
	matrix4_rotate_aa4f(m, m, 0.0f, 0.0f, 1.0f, rot * 0.017453292f);
	matrix4_translate3f(m, m, pos->x, pos->y, 0.0f);
}

// Rebuilds both matrices and the derived scales from the stored placement and the source's current
// size. The placement setters reach it with the scene's video mutex held, and other callers should
// hold it too, since the graphics thread reads the results under it.
void sceneitem_update_transform(zub_sceneitem_t *item, bool clear_pending)
{
	// While a batch is open the old matrices stay in use and a pending mark is left as it is; the
	// last zub_sceneitem_defer_update_end catches up.
	if (__atomic_load_n(&item->defer_update, __ATOMIC_ACQUIRE) > 0)
		return;

	uint32_t width = zub_source_get_width(item->source);
	uint32_t height = zub_source_get_height(item->source);
	// The size recorded is the one before cropping, as the source reported it for these matrices.
	item->last_width = width;
	item->last_height = height;

	uint32_t cx = sceneitem_cropped_width(item, width);
	uint32_t cy = sceneitem_cropped_height(item, height);
	struct vec2 scale = item->scale;
	struct vec2 origin;
	vec2_zero(&origin);

	int32_t dx, dy;
	// With bounds, the item is aligned by the bounds rectangle, whatever part of it the content
	// fills; without, by the scaled content. A width of 1920 with 120 cropped at scale 0.5 gives
	// dx = 900, so a centred item moves left by 450.
	if (item->bounds_type != ZUB_BOUNDS_NONE) {
		apply_bounds(item, &origin, &scale, cx, cy);
		dx = pixels(item->bounds.x);
		dy = pixels(item->bounds.y);
	} else {
		dx = pixels((float)cx * scale.x);
		dy = pixels((float)cy * scale.y);
	}
	alignment_offset(&origin, item->align, dx, dy);
	build_matrix(&item->draw_transform, &scale, &origin, item->rot, &item->pos);
	// This is the scale after the bounds were applied; item->scale keeps the value that was set,
	// so the next update starts from it again.
	item->output_scale = scale;

	if (item->bounds_type != ZUB_BOUNDS_NONE)
		item->box_scale = item->bounds;
	else
		vec2_set(&item->box_scale, (float)cx * item->scale.x, (float)cy * item->scale.y);

	// The box matrix uses the box's size as its scale, so it maps the unit square onto the item's
	// rectangle. For a centred 900x540 box at position (100, 100) without rotation, the corner (1,
	// 1) lands on (900 - 450 + 100, 540 - 270 + 100) = (550, 370).
	struct vec2 base;
	vec2_zero(&base);
	alignment_offset(&base, item->align, pixels(item->box_scale.x), pixels(item->box_scale.y));
	build_matrix(&item->box_transform, &item->box_scale, &base, item->rot, &item->pos);

	// Sent after the matrices and scales are all in place, so that a handler reading the item
	// finds the new placement.
	if (item->parent)
		scene_signal_item(item->parent, "item_transform", item);
	// The mark is cleared last, with release order, so a thread that sees it cleared through an
	// acquiring load also sees the finished matrices.
	if (clear_pending)
		__atomic_store_n(&item->update_transform, false, __ATOMIC_RELEASE);
}

/* ---------------------------------------------------------------------------------------
 * Setters.  Values are stored under the video mutex of the item's scene so that the
 * graphics thread, which draws and recomputes under it, never reads them half-written. */

void sceneitem_apply_update_rule(zub_sceneitem_t *item)
{
	// An item directly in a scene is recomputed at once. One in a group, or without a parent, is
	// only marked, and its matrices stay old until the mark is acted on.
	zub_scene_t *parent = item->parent;
	if (parent && !parent->is_group)
		sceneitem_update_transform(item, false);
	else
		__atomic_store_n(&item->update_transform, true, __ATOMIC_RELEASE);
}

/* Runs change on the item under its scene's video mutex, then the update rule. */
template <typename F> static void change_placement(zub_sceneitem_t *item, F change)
{
	// The parent is read once, so that the mutex unlocked at the end is the one that was locked
	// here.
	zub_scene_t *parent = item->parent;
	if (parent)
		pthread_mutex_lock(&parent->video_mutex);
	change();
	// Still under the lock, so no drawing falls between the new value and the matrices or mark
	// that belong to it.
	sceneitem_apply_update_rule(item);
	if (parent)
		pthread_mutex_unlock(&parent->video_mutex);
}

/* The same for options that only mark the transform pending. */
template <typename F> static void change_option(zub_sceneitem_t *item, F change)
{
	zub_scene_t *parent = item->parent;
	if (parent)
		pthread_mutex_lock(&parent->video_mutex);
	change();
	if (parent)
		pthread_mutex_unlock(&parent->video_mutex);
}

void zub_sceneitem_set_pos(zub_sceneitem_t *item, const struct vec2 *pos)
{
	// A null item or position is ignored without a log line, as in the other placement setters.
	if (item && pos)
		change_placement(item, [&] { item->pos = *pos; });
}

void zub_sceneitem_set_rot(zub_sceneitem_t *item, float rot_deg)
{
	if (item)
		change_placement(item, [&] { item->rot = rot_deg; });
}

void zub_sceneitem_set_scale(zub_sceneitem_t *item, const struct vec2 *scale)
{
	if (item && scale)
		change_placement(item, [&] { item->scale = *scale; });
}

void zub_sceneitem_set_alignment(zub_sceneitem_t *item, uint32_t alignment)
{
	if (item)
		change_placement(item, [&] { item->align = alignment; });
}

void zub_sceneitem_set_bounds_type(zub_sceneitem_t *item, enum zub_bounds_type type)
{
	if (item)
		change_placement(item, [&] { item->bounds_type = type; });
}

void zub_sceneitem_set_bounds_alignment(zub_sceneitem_t *item, uint32_t alignment)
{
	if (item)
		change_placement(item, [&] { item->bounds_align = alignment; });
}

void zub_sceneitem_set_bounds(zub_sceneitem_t *item, const struct vec2 *bounds)
{
	if (item && bounds)
		change_placement(item, [&] { item->bounds = *bounds; });
}

// Stores the whole placement under one lock and applies the update rule once, so no frame shows a
// mix of old and new fields. Crop is not part of the info and has its own setter.
void zub_sceneitem_set_info(zub_sceneitem_t *item, const struct zub_transform_info *info)
{
	if (!item || !info)
		return;
	change_placement(item, [&] {
		item->pos = info->pos;
		item->rot = info->rot;
		item->scale = info->scale;
		item->align = info->alignment;
		item->bounds_type = info->bounds_type;
		item->bounds_align = info->bounds_alignment;
		item->bounds = info->bounds;
	});
}

// Returns whether anything was stored, so the caller can skip a needless update. It takes no lock
// itself; zub_sceneitem_set_crop calls it with the video mutex held. The comparison is made with
// the values as given, before negative ones are raised to 0.
bool sceneitem_store_crop(zub_sceneitem_t *item, const struct zub_sceneitem_crop *crop)
{
	if (memcmp(&item->crop, crop, sizeof(*crop)) == 0)
		return false;
	// Negative cuts must not be stored: cropped() converts them to unsigned, where -5 would become
	// 4294967291.
	item->crop.left = crop->left < 0 ? 0 : crop->left;
	item->crop.top = crop->top < 0 ? 0 : crop->top;
	item->crop.right = crop->right < 0 ? 0 : crop->right;
	item->crop.bottom = crop->bottom < 0 ? 0 : crop->bottom;
	return true;
}

void zub_sceneitem_set_crop(zub_sceneitem_t *item, const struct zub_sceneitem_crop *crop)
{
	if (!zub_source_valid(item, "zub_sceneitem_set_crop", "item") ||
	    !zub_source_valid(crop, "zub_sceneitem_set_crop", "crop"))
		return;
	// The crop only marks the transform pending, even for an item directly in a scene, so the
	// matrices are still the old ones when this returns; zub_sceneitem_force_update_transform
	// brings them up to date at once.
	change_option(item, [&] {
		if (sceneitem_store_crop(item, crop))
			__atomic_store_n(&item->update_transform, true, __ATOMIC_RELEASE);
	});
}

void zub_sceneitem_set_scale_filter(zub_sceneitem_t *item, enum zub_scale_type filter)
{
	if (!zub_source_valid(item, "zub_sceneitem_set_scale_filter", "item"))
		return;
	change_option(item, [&] {
		item->scale_filter = filter;
		__atomic_store_n(&item->update_transform, true, __ATOMIC_RELEASE);
	});
}

void zub_sceneitem_set_blending_mode(zub_sceneitem_t *item, enum zub_blending_type type)
{
	if (!zub_source_valid(item, "zub_sceneitem_set_blending_mode", "item"))
		return;
	change_option(item, [&] {
		item->blend_type = type;
		__atomic_store_n(&item->update_transform, true, __ATOMIC_RELEASE);
	});
}

void zub_sceneitem_set_blending_method(zub_sceneitem_t *item, enum zub_blending_method method)
{
	if (!zub_source_valid(item, "zub_sceneitem_set_blending_method", "item"))
		return;
	// Only the value changes here; unlike the blending mode, the method leaves the pending mark
	// alone.
	change_option(item, [&] { item->blend_method = method; });
}

/* ---------------------------------------------------------------------------------------
 * Getters */

void zub_sceneitem_get_pos(const zub_sceneitem_t *item, struct vec2 *pos)
{
	// On a null item the output is left untouched, so callers that may pass one should initialise
	// it first.
	if (item && pos)
		*pos = item->pos;
}

float zub_sceneitem_get_rot(const zub_sceneitem_t *item)
{
	return item ? item->rot : 0.0f;
}

void zub_sceneitem_get_scale(const zub_sceneitem_t *item, struct vec2 *scale)
{
	if (item && scale)
		*scale = item->scale;
}

uint32_t zub_sceneitem_get_alignment(const zub_sceneitem_t *item)
{
	// The 0 for a null item is also the value of centred alignment, so it does not tell the two
	// apart.
	return item ? item->align : 0;
}

enum zub_bounds_type zub_sceneitem_get_bounds_type(const zub_sceneitem_t *item)
{
	return item ? item->bounds_type : ZUB_BOUNDS_NONE;
}

uint32_t zub_sceneitem_get_bounds_alignment(const zub_sceneitem_t *item)
{
	return item ? item->bounds_align : 0;
}

void zub_sceneitem_get_bounds(const zub_sceneitem_t *item, struct vec2 *bounds)
{
	if (item && bounds)
		*bounds = item->bounds;
}

// Fills the same fields that zub_sceneitem_set_info stores, so a placement can be read, changed
// and written back whole.
void zub_sceneitem_get_info(const zub_sceneitem_t *item, struct zub_transform_info *info)
{
	if (!item || !info)
		return;
	info->pos = item->pos;
	info->rot = item->rot;
	info->scale = item->scale;
	info->alignment = item->align;
	info->bounds_type = item->bounds_type;
	info->bounds_alignment = item->bounds_align;
	info->bounds = item->bounds;
}

/* The graphics thread rebuilds an item's matrices under its scene's video lock (which
 * is recursive): they are read under it too, never half rebuilt. */
static void copy_under_scene_lock(const zub_sceneitem_t *item, struct matrix4 *transform,
				  const struct matrix4 *matrix)
{
	zub_scene_t *scene = item->parent;
	if (scene)
		pthread_mutex_lock(&scene->video_mutex);
	matrix4_copy(transform, matrix);
	if (scene)
		pthread_mutex_unlock(&scene->video_mutex);
}

void zub_sceneitem_get_draw_transform(const zub_sceneitem_t *item, struct matrix4 *transform)
{
	// This copies the matrix of the last update; changes that are deferred or only marked pending
	// do not show in it yet.
	if (item && transform)
		copy_under_scene_lock(item, transform, &item->draw_transform);
}

void zub_sceneitem_get_box_transform(const zub_sceneitem_t *item, struct matrix4 *transform)
{
	if (item && transform)
		copy_under_scene_lock(item, transform, &item->box_transform);
}

void zub_sceneitem_get_box_scale(const zub_sceneitem_t *item, struct vec2 *scale)
{
	// With bounds this is the bounds size, otherwise the cropped size times the item's scale, as
	// of the last update.
	if (item && scale)
		*scale = item->box_scale;
}

void zub_sceneitem_get_crop(const zub_sceneitem_t *item, struct zub_sceneitem_crop *crop)
{
	if (!zub_source_valid(item, "zub_sceneitem_get_crop", "item") ||
	    !zub_source_valid(crop, "zub_sceneitem_get_crop", "crop"))
		return;
	*crop = item->crop;
}

enum zub_scale_type zub_sceneitem_get_scale_filter(zub_sceneitem_t *item)
{
	if (!zub_source_valid(item, "zub_sceneitem_get_scale_filter", "item"))
		return ZUB_SCALE_DISABLE;
	return item->scale_filter;
}

enum zub_blending_method zub_sceneitem_get_blending_method(zub_sceneitem_t *item)
{
	if (!zub_source_valid(item, "zub_sceneitem_get_blending_method", "item"))
		return ZUB_BLEND_METHOD_DEFAULT;
	return item->blend_method;
}

enum zub_blending_type zub_sceneitem_get_blending_mode(zub_sceneitem_t *item)
{
	if (!zub_source_valid(item, "zub_sceneitem_get_blending_mode", "item"))
		return ZUB_BLEND_NORMAL;
	return item->blend_type;
}

/* ---------------------------------------------------------------------------------------
 * Batching */

void zub_sceneitem_defer_update_begin(zub_sceneitem_t *item)
{
	// Batches nest through the counter: after two begins the first end leaves 1 and does nothing,
	// and the second reaches 0 and updates. Each begin therefore needs its own end.
	if (zub_source_valid(item, "zub_sceneitem_defer_update_begin", "item"))
		__atomic_add_fetch(&item->defer_update, 1, __ATOMIC_ACQ_REL);
}

void zub_sceneitem_defer_update_end(zub_sceneitem_t *item)
{
	if (!zub_source_valid(item, "zub_sceneitem_defer_update_end", "item"))
		return;
	// The empty change runs just the update rule under the lock. It does so even if nothing was
	// set during the batch, and an item in a group is again only marked.
	if (__atomic_sub_fetch(&item->defer_update, 1, __ATOMIC_ACQ_REL) == 0)
		change_placement(item, [] {});
}

void zub_sceneitem_force_update_transform(zub_sceneitem_t *item)
{
	if (!item)
		return;
	zub_scene_t *parent = item->parent;
	if (parent)
		pthread_mutex_lock(&parent->video_mutex);
	// The mark is taken and cleared in one step before the work, so an unmarked item costs nothing
	// and a mark set during the update survives; this is why the update is told not to clear it.
	if (__atomic_exchange_n(&item->update_transform, false, __ATOMIC_ACQ_REL))
		sceneitem_update_transform(item, false);
	if (parent)
		pthread_mutex_unlock(&parent->video_mutex);
}

/* ---------------------------------------------------------------------------------------
 * Transition slots */

void zub_sceneitem_set_transition(zub_sceneitem_t *item, bool show, zub_source_t *transition)
{
	if (!item)
		return;
	// The slot owns one reference to its transition. The new one is taken before the old one is
	// released, so setting the same transition again cannot drop its last reference in between.
	zub_source_t **slot = show ? &item->show_transition : &item->hide_transition;
	zub_source_t *previous = *slot;
	*slot = zub_source_get_ref(transition);
	zub_source_release(previous);
}

void zub_sceneitem_set_show_transition(zub_sceneitem_t *item, zub_source_t *transition)
{
	zub_sceneitem_set_transition(item, true, transition);
}

void zub_sceneitem_set_hide_transition(zub_sceneitem_t *item, zub_source_t *transition)
{
	zub_sceneitem_set_transition(item, false, transition);
}

// The pointer returned is the slot's own and carries no extra reference; a caller that keeps it
// beyond the slot's next change must take one.
zub_source_t *zub_sceneitem_get_transition(zub_sceneitem_t *item, bool show)
{
	if (!item)
		return nullptr;
	return show ? item->show_transition : item->hide_transition;
}

zub_source_t *zub_sceneitem_get_show_transition(zub_sceneitem_t *item)
{
	return zub_sceneitem_get_transition(item, true);
}

zub_source_t *zub_sceneitem_get_hide_transition(zub_sceneitem_t *item)
{
	return zub_sceneitem_get_transition(item, false);
}

// A duration of 0 is stored as it is; zub_sceneitem_do_transition runs for 300 instead when it
// finds 0.
void zub_sceneitem_set_transition_duration(zub_sceneitem_t *item, bool show, uint32_t ms)
{
	if (!item)
		return;
	if (show)
		item->show_transition_duration = ms;
	else
		item->hide_transition_duration = ms;
}

void zub_sceneitem_set_show_transition_duration(zub_sceneitem_t *item, uint32_t ms)
{
	zub_sceneitem_set_transition_duration(item, true, ms);
}

void zub_sceneitem_set_hide_transition_duration(zub_sceneitem_t *item, uint32_t ms)
{
	zub_sceneitem_set_transition_duration(item, false, ms);
}

uint32_t zub_sceneitem_get_transition_duration(zub_sceneitem_t *item, bool show)
{
	if (!item)
		return 0;
	// Returns the stored value, so an unset duration reads as 0 and not as the 300 used when the
	// transition starts.
	return show ? item->show_transition_duration : item->hide_transition_duration;
}

uint32_t zub_sceneitem_get_show_transition_duration(zub_sceneitem_t *item)
{
	return zub_sceneitem_get_transition_duration(item, true);
}

uint32_t zub_sceneitem_get_hide_transition_duration(zub_sceneitem_t *item)
{
	return zub_sceneitem_get_transition_duration(item, false);
}
