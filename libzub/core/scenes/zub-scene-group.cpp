// Groups: creating, filling, emptying and dissolving them, lookups, the conversion of an
// item's placement between a group and its parent, the group's size, and reordering a
// scene together with its groups' members.
#include "zub-scene-internal.h"

#include <float.h>
#include <math.h>
#include <string.h>

/* ---------------------------------------------------------------------------------------
 * Coordinates and size */

static float row_length(const struct vec4 *row)
{
	// Turning does not change a row's length, so the length is the scale along that axis: the row
	// (0, 2, 0, 0), a quarter turn at double size, gives 2.
	return sqrtf(row->x * row->x + row->y * row->y + row->z * row->z + row->w * row->w);
}

void group_transform_to_local(zub_sceneitem_t *item, zub_sceneitem_t *group)
{
	struct matrix4 inverse;
	/* A group drawn at zero scale has no inverse: the item keeps the values it has
	 * rather than taking undefined ones. */
	if (matrix4_inv(&inverse, &group->draw_transform)) {
		struct vec3 pos;
		vec3_set(&pos, item->pos.x, item->pos.y, 0.0f);
		// The inverse takes away the group's offset, turn and scale. If the group doubles and
		// moves by (100, 50), an item at (140, 70) with scale 1 becomes (20, 10) with scale 0.5.
		vec3_transform(&pos, &pos, &inverse);
		vec2_set(&item->pos, pos.x, pos.y);
		item->scale.x *= row_length(&inverse.x);
		item->scale.y *= row_length(&inverse.y);
		item->rot -= group->rot;
	}
	sceneitem_update_transform(item, false);
}

// The reverse of group_transform_to_local: with that same group, (20, 10) at scale 0.5 goes back
// to (140, 70) at scale 1. The two cancel out only while the group's draw_transform stays the
// same.
void group_transform_to_parent(zub_sceneitem_t *group, struct vec2 *pos, struct vec2 *scale,
			       float *rot)
{
	struct vec3 p;
	vec3_set(&p, pos->x, pos->y, 0.0f);
	vec3_transform(&p, &p, &group->draw_transform);
	vec2_set(pos, p.x, p.y);
	scale->x *= row_length(&group->draw_transform.x);
	scale->y *= row_length(&group->draw_transform.y);
	*rot += group->rot;
}

/* Converts item's placement into the parent's coordinates and recomputes it. */
static void item_to_parent(zub_sceneitem_t *item, zub_sceneitem_t *group)
{
	group_transform_to_parent(group, &item->pos, &item->scale, &item->rot);
	sceneitem_update_transform(item, false);
}

bool scene_fit_items(zub_scene_t *scene, struct vec2 *min_out, struct vec2 *max_out,
		     struct vec2 *size_out)
{
	struct vec2 min, max;
	// Starting at the opposite extremes lets the first corner replace both values.
	vec2_set(&min, FLT_MAX, FLT_MAX);
	vec2_set(&max, -FLT_MAX, -FLT_MAX);

	/* An emptied group keeps its last size. */
	if (!scene->first_item)
		return false;

	for (zub_sceneitem_t *item = scene->first_item; item; item = item->next) {
		for (int corner = 0; corner < 4; corner++) {
			struct vec3 v;
			// The two bits of corner give (0,0), (1,0), (0,1) and (1,1), the corners of a unit
			// square, which box_transform maps to the item's box. All four are needed because a
			// turned box can have its extremes at any of them.
			vec3_set(&v, (float)(corner & 1), (float)(corner >> 1), 0.0f);
			vec3_transform(&v, &v, &item->box_transform);
			vec2_min(&min, &min, (struct vec2 *)&v);
			vec2_max(&max, &max, (struct vec2 *)&v);
		}
	}
	// A second pass, since min is known only after all items are measured. It moves the box's top
	// left to the origin: items spanning 30 to 130 across each lose 30, and cx becomes 100.
	for (zub_sceneitem_t *item = scene->first_item; item; item = item->next) {
		vec2_sub(&item->pos, &item->pos, &min);
		sceneitem_update_transform(item, false);
	}

	struct vec2 size;
	vec2_sub(&size, &max, &min);
	// Rounded up so that a fraction of a pixel at the edge still fits: 100.2 gives 101.
	scene->cx = (uint32_t)ceilf(size.x);
	scene->cy = (uint32_t)ceilf(size.y);
	*min_out = min;
	*max_out = max;
	*size_out = size;
	return true;
}

void group_resize(zub_sceneitem_t *group)
{
	// While a deferral is open nothing is measured; the last zub_sceneitem_defer_group_resize_end
	// leaves a request instead.
	if (__atomic_load_n(&group->defer_group_resize, __ATOMIC_ACQUIRE) > 0)
		return;

	struct vec2 min, max, size;
	if (!scene_fit_items(sceneitem_group_scene(group), &min, &max, &size))
		return;

	// scene_fit_items has just shifted the members by min, so the group moves the other way to
	// keep them in place. The point its alignment names is taken in the old member coordinates and
	// mapped with the old draw_transform: left aligned, min.x 30, drawn doubled and moved by 100,
	// gives x 160. A group with bounds keeps its position.
	if (group->bounds_type == ZUB_BOUNDS_NONE) {
		struct vec3 pos;
		uint32_t a = group->align;
		float x = (a & ZUB_ALIGN_LEFT)    ? min.x
			  : (a & ZUB_ALIGN_RIGHT) ? max.x
						  : (max.x - min.x) * 0.5f + min.x;
		float y = (a & ZUB_ALIGN_TOP)      ? min.y
			  : (a & ZUB_ALIGN_BOTTOM) ? max.y
						   : (max.y - min.y) * 0.5f + min.y;
		vec3_set(&pos, x, y, 0.0f);
		vec3_transform(&pos, &pos, &group->draw_transform);
		vec2_set(&group->pos, pos.x, pos.y);
	}

	// This resize answers any request left by an ended deferral.
	__atomic_store_n(&group->update_group_resize, false, __ATOMIC_RELEASE);
	sceneitem_update_transform(group, false);
}

/* ---------------------------------------------------------------------------------------
 * Making groups */

zub_sceneitem_t *zub_scene_add_group2(zub_scene_t *scene, const char *name, bool signal)
{
	if (!scene)
		return nullptr;
	zub_source_t *source = zub_source_create("group", name, nullptr, nullptr);
	zub_sceneitem_t *item = scene_add_item(scene, source, nullptr);
	zub_source_release(source);
	if (item && signal)
		scene_signal(scene, "refresh");
	return item;
}

zub_sceneitem_t *zub_scene_add_group(zub_scene_t *scene, const char *name)
{
	return zub_scene_add_group2(scene, name, false);
}

zub_sceneitem_t *zub_scene_insert_group(zub_scene_t *scene, const char *name,
					zub_sceneitem_t **items, size_t count)
{
	if (!scene)
		return nullptr;
	if (items) {
		// Every entry is checked before anything is created, so a bad one leaves the scene as it
		// was. Groups are refused as members.
		for (size_t i = count; i > 0; i--) {
			zub_sceneitem_t *item = items[i - 1];
			if (!item || item->parent != scene || item->is_group)
				return nullptr;
		}
	}

	zub_source_t *source = zub_source_create("group", name, nullptr, nullptr);
	// The group goes in after the last listed item and so takes that item's place in the order.
	zub_sceneitem_t *last = items && count ? items[count - 1] : nullptr;
	zub_sceneitem_t *group = scene_add_item(scene, source, last);
	zub_source_release(source);
	if (!group || !items || !count)
		return group;

	zub_scene_t *sub = sceneitem_group_scene(group);
	// The scene is locked before the group's inner scene, as everywhere here that holds both;
	// taking them the other way round could deadlock.
	full_lock(scene);
	full_lock(sub);
	// The items leave the scene's list before they join the group's, because prev and next can
	// serve only one list at a time.
	for (size_t i = count; i > 0; i--)
		sceneitem_detach(items[i - 1]);
	zub_sceneitem_t *previous = nullptr;
	for (size_t i = 0; i < count; i++) {
		sceneitem_attach_after(sub, items[i], previous);
		group_transform_to_local(items[i], group);
		previous = items[i];
	}
	// Done once, after all members have group coordinates; measuring earlier would mix the two
	// systems.
	group_resize(group);
	full_unlock(sub);
	full_unlock(scene);
	return group;
}

zub_sceneitem_t *zub_scene_insert_group2(zub_scene_t *scene, const char *name,
					 zub_sceneitem_t **items, size_t count, bool signal)
{
	zub_sceneitem_t *group = zub_scene_insert_group(scene, name, items, count);
	if (group && signal)
		scene_signal(scene, "refresh");
	return group;
}

/* ---------------------------------------------------------------------------------------
 * Lookups */

zub_sceneitem_t *zub_scene_get_group(zub_scene_t *scene, const char *name)
{
	if (!scene || !name || !*name)
		return nullptr;
	zub_sceneitem_t *found = nullptr;
	full_lock(scene);
	for (zub_sceneitem_t *item = scene->first_item; item && !found; item = item->next) {
		const char *item_name = zub_source_get_name(item->source);
		if (item->is_group && item_name && strcmp(item_name, name) == 0)
			found = item;
	}
	full_unlock(scene);
	// No reference is added, so the caller has to take one to keep the item beyond its life in the
	// scene.
	return found;
}

zub_sceneitem_t *zub_sceneitem_get_group(zub_scene_t *scene, zub_sceneitem_t *item)
{
	if (!scene || !item || item->is_group)
		return nullptr;
	zub_sceneitem_t *found = nullptr;
	full_lock(scene);
	for (zub_sceneitem_t *group = scene->first_item; group && !found; group = group->next) {
		// A member's parent is the group's inner scene, not the group item, so the inner scenes
		// are compared. An item lying directly in the scene matches none and gives null.
		if (group->is_group && sceneitem_group_scene(group) == item->parent)
			found = group;
	}
	full_unlock(scene);
	return found;
}

zub_scene_t *zub_sceneitem_group_get_scene(const zub_sceneitem_t *group)
{
	return sceneitem_group_scene(group);
}

void zub_sceneitem_group_enum_items(zub_sceneitem_t *group, zub_scene_enum_items_proc callback,
				    void *param)
{
	zub_scene_t *sub = sceneitem_group_scene(group);
	if (sub)
		zub_scene_enum_items(sub, callback, param);
}

/* ---------------------------------------------------------------------------------------
 * Moving items in and out */

void zub_sceneitem_group_add_item(zub_sceneitem_t *group, zub_sceneitem_t *item)
{
	zub_scene_t *sub = sceneitem_group_scene(group);
	// The item must lie beside the group in the same scene, since it is detached under that
	// scene's lock.
	if (!sub || !item || item->parent != group->parent || item->parent == sub || item == group)
		return;
	zub_scene_t *scene = group->parent;

	full_lock(scene);
	full_lock(sub);
	sceneitem_detach(item);
	sceneitem_attach_after(sub, item, nullptr);
	// Converted before group_resize, which may move the group: the item's place on screen belongs
	// to the draw_transform in force until now.
	group_transform_to_local(item, group);
	group_resize(group);
	full_unlock(sub);
	full_unlock(scene);

	// Signalled after unlocking, so that handlers do not run under these locks.
	scene_signal(scene, "refresh");
}

void zub_sceneitem_group_remove_item(zub_sceneitem_t *group, zub_sceneitem_t *item)
{
	zub_scene_t *sub = sceneitem_group_scene(group);
	/* An item the group does not hold would be unlinked from a list it is not in. */
	if (!sub || !item || !item->parent || item->parent != sub || !group->parent)
		return;
	zub_scene_t *scene = group->parent;

	full_lock(scene);
	full_lock(sub);
	// Converted first, while the group's draw_transform is still the one the item was placed
	// under.
	item_to_parent(item, group);
	sceneitem_detach(item);
	sceneitem_attach_after(scene, item, nullptr);
	group_resize(group);
	full_unlock(sub);
	full_unlock(scene);

	scene_signal(scene, "refresh");
}

void zub_sceneitem_group_ungroup2(zub_sceneitem_t *group, bool signal)
{
	zub_scene_t *sub = sceneitem_group_scene(group);
	if (!sub || !group->parent)
		return;
	zub_scene_t *scene = group->parent;

	full_lock(scene);
	full_lock(sub);
	// Each copy goes in after the one before it, beginning behind the group, so the members keep
	// their order.
	zub_sceneitem_t *after = group;
	for (zub_sceneitem_t *member = sub->first_item; member; member = member->next) {
		// sceneitem_copy_data reads from the member, so the member itself holds parent coordinates
		// while it is copied. It is turned back afterwards, on the failure path too, so the
		// group's contents end as they began.
		item_to_parent(member, group);
		zub_sceneitem_t *copy = scene_add_item(scene, member->source, after);
		if (!copy) {
			group_transform_to_local(member, group);
			continue;
		}
		sceneitem_copy_data(copy, member, true, true, true);
		group_transform_to_local(member, group);
		after = copy;
	}
	full_unlock(sub);
	/* The copies hold the members now; the group source must not stay active in the
	 * scene it has left. */
	group->removed = true;
	sceneitem_deactivate(group);
	sceneitem_detach(group);
	full_unlock(scene);

	// Only after both locks are given up, because this may be the last reference and take the
	// inner scene with it. The parent was read into scene beforehand, as group must not be used
	// after this.
	zub_sceneitem_release(group);
	if (signal)
		scene_signal(scene, "refresh");
}

void zub_sceneitem_group_ungroup(zub_sceneitem_t *group)
{
	zub_sceneitem_group_ungroup2(group, false);
}

/* ---------------------------------------------------------------------------------------
 * Deferred group resizing */

void zub_sceneitem_defer_group_resize_begin(zub_sceneitem_t *item)
{
	// A count rather than a flag, so begin and end pairs can nest.
	if (zub_source_valid(item, "zub_sceneitem_defer_group_resize_begin", "item"))
		__atomic_add_fetch(&item->defer_group_resize, 1, __ATOMIC_ACQ_REL);
}

void zub_sceneitem_defer_group_resize_end(zub_sceneitem_t *item)
{
	if (!zub_source_valid(item, "zub_sceneitem_defer_group_resize_end", "item"))
		return;
	// Only the outermost end asks for a resize: two begins and two ends count 1, 2, 1, 0. The
	// resize is not done here, just requested through the flag.
	if (__atomic_sub_fetch(&item->defer_group_resize, 1, __ATOMIC_ACQ_REL) == 0)
		__atomic_store_n(&item->update_group_resize, true, __ATOMIC_RELEASE);
}

/* ---------------------------------------------------------------------------------------
 * Reordering with groups */

/* The current order: top-level items, each group followed by its members. */
static std::vector<zub_sceneitem_order_info> collect_order(zub_scene_t *scene)
{
	std::vector<zub_sceneitem_order_info> order;
	for (zub_sceneitem_t *item = scene->first_item; item; item = item->next) {
		// Top-level entries carry a null group and members carry theirs, the form
		// zub_scene_reorder_items2 takes, so both orders can be compared entry by entry.
		order.push_back({nullptr, item});
		zub_scene_t *sub = sceneitem_group_scene(item);
		if (!sub)
			continue;
		full_lock(sub);
		for (zub_sceneitem_t *member = sub->first_item; member; member = member->next)
			order.push_back({item, member});
		full_unlock(sub);
	}
	return order;
}

static zub_sceneitem_t *group_holding(zub_scene_t *scene, zub_scene_t *sub)
{
	// Walks the scene's list, so the caller must hold its lock and must not have emptied the list
	// yet.
	for (zub_sceneitem_t *item = scene->first_item; item; item = item->next) {
		if (item->is_group && sceneitem_group_scene(item) == sub)
			return item;
	}
	return nullptr;
}

bool zub_scene_reorder_items2(zub_scene_t *scene, struct zub_sceneitem_order_info *items,
			      size_t count)
{
	// The reference keeps the scene alive through the signal at the end; each return from here on
	// has to release it.
	if (!scene || !items || !count || !zub_scene_get_ref(scene))
		return false;

	full_lock(scene);
	std::vector<zub_sceneitem_order_info> current = collect_order(scene);
	bool same = current.size() == count;
	for (size_t i = 0; same && i < count; i++)
		same = current[i].group == items[i].group && current[i].item == items[i].item;
	// An unchanged order returns false with nothing relinked and no signal sent.
	if (same) {
		full_unlock(scene);
		zub_scene_release(scene);
		return false;
	}

	// Takes every listed member to scene coordinates while its old group can still be found and
	// has its old draw_transform. This has to come before the lists are emptied. Items directly in
	// the scene have no group and stay as they are.
	for (size_t i = 0; i < count; i++) {
		zub_sceneitem_t *item = items[i].item;
		if (item->is_group || !item->parent)
			continue;
		zub_sceneitem_t *group = group_holding(scene, item->parent);
		if (group)
			item_to_parent(item, group);
	}

	// The list is rebuilt from the array alone, so the array has to name every item that is to
	// stay.
	scene->first_item = nullptr;
	zub_sceneitem_t *previous = nullptr;
	for (size_t i = 0; i < count;) {
		zub_sceneitem_t *item = items[i].item;
		// The old links still point into the former order and would lead the new list astray.
		item->prev = item->next = nullptr;
		sceneitem_attach_after(scene, item, previous);
		previous = item;
		i++;

		zub_scene_t *sub = sceneitem_group_scene(item);
		if (!sub)
			continue;
		zub_source_addref(item->source);
		full_lock(sub);
		sub->first_item = nullptr;
		zub_sceneitem_t *member_prev = nullptr;
		// Takes the entries right behind the group that name it, advancing the outer loop's i, so
		// members must directly follow their group. For A, G, m (in G), B the outer loop takes 0
		// and 1, this one takes 2, and the outer loop goes on at 3.
		for (; i < count && items[i].group == item; i++) {
			zub_sceneitem_t *member = items[i].item;
			member->prev = member->next = nullptr;
			sceneitem_attach_after(sub, member, member_prev);
			group_transform_to_local(member, item);
			member_prev = member;
		}
		// Resized once the new members are all in place, since their boxes decide the group's
		// size.
		group_resize(item);
		full_unlock(sub);
		zub_source_release(item->source);
	}
	full_unlock(scene);

	scene_signal(scene, "reorder");
	zub_scene_release(scene);
	return true;
}
