// Copies of scenes and of one item's data onto another item.
#include "zub-scene-internal.h"
#include "zub-source-filters.h"

#include <vector>

// Duplicates scenes and carries one item's placement, transitions and other state over to another
// item. zub_scene_duplicate takes a referenced snapshot of the items under the lock, then builds
// the copy outside it, adding each source or a duplicate of it and calling sceneitem_copy_data on
// the new item. Ungrouping uses the same helper but also asks for a pending transform, hotkeys and
// private settings.
void sceneitem_copy_data(zub_sceneitem_t *dst, zub_sceneitem_t *src, bool set_pending,
			 bool copy_hotkeys, bool copy_private_settings)
{
	if (!zub_sceneitem_visible(src))
		sceneitem_deactivate(dst);

	__atomic_store_n(&dst->selected, zub_sceneitem_selected(src), __ATOMIC_RELEASE);
	dst->pos = src->pos;
	dst->rot = src->rot;
	dst->scale = src->scale;
	dst->align = src->align;
	dst->last_width = src->last_width;
	dst->last_height = src->last_height;
	dst->output_scale = src->output_scale;
	dst->scale_filter = src->scale_filter;
	dst->blend_type = src->blend_type;
	// The computed matrices come along with their inputs, so dst has usable ones before any
	// recomputation.
	dst->box_transform = src->box_transform;
	dst->box_scale = src->box_scale;
	dst->draw_transform = src->draw_transform;
	dst->bounds_type = src->bounds_type;
	dst->bounds_align = src->bounds_align;
	dst->bounds = src->bounds;

	for (bool show : {true, false}) {
		zub_source_t *transition = zub_sceneitem_get_transition(src, show);
		if (!transition)
			continue;
		// Duplicated rather than shared, so that a transition running on one item does not run on
		// the other.
		zub_source_t *copy =
		    zub_source_duplicate(transition, zub_source_get_name(transition), true);
		zub_sceneitem_set_transition(dst, show, copy);
		zub_source_release(copy);
	}
	dst->show_transition_duration = src->show_transition_duration;
	dst->hide_transition_duration = src->hide_transition_duration;

	if (copy_hotkeys && !dst->parent->source->context.private_) {
		zub_data_array_t *data0 = nullptr, *data1 = nullptr;
		zub_hotkey_pair_save(src->toggle_visibility, &data0, &data1);
		zub_hotkey_pair_load(dst->toggle_visibility, data0, data1);
		zub_data_array_release(data0);
		zub_data_array_release(data1);
	}

	sceneitem_store_crop(dst, &src->crop);
	zub_sceneitem_set_locked(dst, zub_sceneitem_locked(src));

	if (set_pending)
		__atomic_store_n(&dst->update_transform, true, __ATOMIC_RELEASE);
	if (copy_private_settings)
		zub_data_apply(dst->private_settings, src->private_settings);
}

zub_scene_t *zub_scene_duplicate(zub_scene_t *scene, const char *name, int type)
{
	if (!zub_source_valid(scene, "zub_scene_duplicate", "scene"))
		return nullptr;

	// The references keep the items alive once the lock is released, even if they leave the scene
	// meanwhile. They are dropped at the end, also when no copy was made.
	std::vector<zub_sceneitem_t *> items;
	full_lock(scene);
	for (zub_sceneitem_t *item = scene->first_item; item; item = item->next) {
		zub_sceneitem_addref(item);
		items.push_back(item);
	}
	full_unlock(scene);

	// type is read as bits: 2 makes the copy private and 1 duplicates the sources instead of
	// sharing them, so 3 does both. Groups ignore bit 1.
	bool make_private = (type & 2) != 0;
	const char *id = scene->source->info.id;
	zub_source_t *new_source = make_private ? zub_source_create_private(id, name, nullptr)
						: zub_source_create(id, name, nullptr, nullptr);
	zub_scene_t *copy =
	    new_source ? static_cast<zub_scene_t *>(new_source->context.data) : nullptr;

	if (copy) {
		zub_source_copy_filters(new_source, scene->source);
		zub_data_apply(new_source->private_settings, scene->source->private_settings);

		bool deep = (type & 1) != 0 && !scene->is_group;
		std::vector<zub_sceneitem_t *> made(items.size(), nullptr);
		for (size_t i = 0; i < items.size(); i++) {
			zub_source_t *source = items[i]->source;
			zub_source_t *use = nullptr;
			if (!deep) {
				use = zub_source_get_ref(source);
			} else {
				// A source used by several items is duplicated once: for sources A, B, A the third
				// item finds items[0] and reuses made[0]'s source.
				for (size_t j = 0; j < i && !use; j++) {
					if (items[j]->source == source && made[j])
						use = zub_source_get_ref(made[j]->source);
				}
				if (!use) {
					bool src_private = source->context.private_;
					use = zub_source_duplicate(
					    source,
					    src_private ? zub_source_get_name(source) : nullptr,
					    make_private);
				}
			}
			if (!use)
				continue;
			made[i] = zub_scene_add(copy, use);
			if (made[i])
				sceneitem_copy_data(made[i], items[i], false, false, false);
			// Drops the local reference, whichever branch took it and whether or not the item was
			// added.
			zub_source_release(use);
		}
		if (copy->is_group) {
			struct vec2 min, max, size;
			scene_fit_items(copy, &min, &max, &size);
		}
	}

	for (zub_sceneitem_t *item : items)
		zub_sceneitem_release(item);
	return copy;
}
