/* The scene and scene item records and the helpers that the scene, item, drawing and
 * group files share. */
#pragma once

#include "zub-scene.h"
#include "zub-source-internal.h"
#include "util/darray.h"
#include "util/threading.h"

#include <vector>

struct zub_scene {
	zub_source_t *source; /* the owner; no reference */
	bool is_group;
	bool custom_size;
	uint32_t cx, cy;
	int64_t id_counter;
	pthread_mutex_t video_mutex; /* recursive */
	pthread_mutex_t audio_mutex; /* recursive */
	struct zub_scene_item *first_item;
};

struct sceneitem_visibility_action {
	bool visible;
	uint64_t timestamp;
};

struct zub_scene_item {
	volatile int32_t ref;
	bool removed;
	bool is_group;
	volatile bool update_transform;
	volatile bool update_group_resize;

	int64_t id;
	struct zub_scene *parent;
	zub_source_t *source;
	volatile int32_t active_refs;
	volatile int32_t defer_update;
	volatile int32_t defer_group_resize;
	/* Read by the graphics thread while callers change them. */
	volatile bool user_visible;
	volatile bool visible;
	bool selected; /* atomic: the preview's overlay reads it */
	bool locked;   /* atomic, as above */

	gs_texrender_t *item_render;
	struct zub_sceneitem_crop crop;

	struct vec2 pos;
	struct vec2 scale;
	float rot;
	uint32_t align;

	uint32_t last_width;
	uint32_t last_height;

	struct vec2 output_scale;
	enum zub_scale_type scale_filter;
	enum zub_blending_method blend_method;
	enum zub_blending_type blend_type;

	struct matrix4 box_transform;
	struct vec2 box_scale;
	struct matrix4 draw_transform;

	enum zub_bounds_type bounds_type;
	uint32_t bounds_align;
	struct vec2 bounds;

	zub_hotkey_pair_id toggle_visibility;
	zub_data_t *private_settings;

	pthread_mutex_t actions_mutex;
	DARRAY(struct sceneitem_visibility_action) audio_actions;

	zub_source_t *show_transition;
	zub_source_t *hide_transition;
	uint32_t show_transition_duration;
	uint32_t hide_transition_duration;

	struct zub_scene_item *prev;
	struct zub_scene_item *next;
};

/* Full lock of a scene: video mutex, then audio mutex; the unlock reverses it. */
static inline void full_lock(zub_scene_t *scene)
{
	pthread_mutex_lock(&scene->video_mutex);
	pthread_mutex_lock(&scene->audio_mutex);
}
static inline void full_unlock(zub_scene_t *scene)
{
	pthread_mutex_unlock(&scene->audio_mutex);
	pthread_mutex_unlock(&scene->video_mutex);
}

/* Emits signal on the scene's source with "scene" and "item" (call data on the stack). */
void scene_signal_item(zub_scene_t *scene, const char *signal, zub_sceneitem_t *item);
/* Emits signal with "scene" only. */
void scene_signal(zub_scene_t *scene, const char *signal);

/* Adds source directly after `after` (on top when null) without "item_add". */
zub_sceneitem_t *scene_add_item(zub_scene_t *scene, zub_source_t *source, zub_sceneitem_t *after);
/* Takes every item out ("item_remove" each) and drops the scene's references. */
void scene_clear_items(zub_scene_t *scene);
/* Sets the visible state at once: no transition, no queued audio moment, no signal. */
void sceneitem_apply_visibility(zub_sceneitem_t *item, bool visible);

/* The scene type's save and load callbacks: the items ("items", bottom to top, a group's
 * members as backups before it), the item id counter and the custom size.  Loading
 * replaces every item; items whose source is missing or cannot be added are skipped with
 * a warning. */
void scene_save(void *data, zub_data_t *settings);
void scene_load(void *data, zub_data_t *settings);

/* Unlinks the item from its parent's list (caller holds the full lock); parent := null. */
void sceneitem_detach(zub_sceneitem_t *item);
/* Links item into scene after `after`, or as the first item when after is null. */
void sceneitem_attach_after(zub_scene_t *scene, zub_sceneitem_t *item, zub_sceneitem_t *after);
/* Drops pending visibility actions and the source's activity in the parent. */
void sceneitem_deactivate(zub_sceneitem_t *item);
/* The last item of the scene's list, or null. */
zub_sceneitem_t *scene_last_item(zub_scene_t *scene);

/* The per-frame pass (video mutex held): prunes items of removed sources into removed,
 * recomputes pending transforms, and resizes group_item when its members changed. */
void scene_update_and_prune(zub_scene_t *scene, std::vector<zub_sceneitem_t *> &removed,
			    zub_sceneitem_t *group_item);

/* Recomputes the item's matrices from its placement and emits "item_transform"; nothing
 * while updates are deferred. */
void sceneitem_update_transform(zub_sceneitem_t *item, bool clear_pending);
/* The setters' rule: recompute at once under the parent's video mutex when the item lies
 * directly in a scene, else mark it pending. */
void sceneitem_apply_update_rule(zub_sceneitem_t *item);
/* Cropped size of the source (2 when the crop is larger than the source). */
uint32_t sceneitem_cropped_width(const zub_sceneitem_t *item, uint32_t width);
uint32_t sceneitem_cropped_height(const zub_sceneitem_t *item, uint32_t height);
/* Stores a crop with negative sides as 0; false when it was the stored one. */
bool sceneitem_store_crop(zub_sceneitem_t *item, const struct zub_sceneitem_crop *crop);

/* The item's show (visible) or hide transition while it runs, else null; no reference. */
zub_source_t *sceneitem_running_transition(const zub_sceneitem_t *item, bool visible);

/* Draws one item on the graphics thread (scene video mutex held). */
void sceneitem_render(zub_sceneitem_t *item);
/* The base effect (enum zub_base_effect) an item texture is drawn with for its scale
 * filter and output scale, or -1 for the default effect unchanged; upscale tells whether
 * the "DrawUpscale" techniques apply.  Exported for the tests. */
EXPORT int sceneitem_scale_effect(enum zub_scale_type filter, const struct vec2 *output_scale,
				  bool *upscale);
/* The technique for drawing a texture of source_space into current, and the multiplier
 * that brings SDR white to its level in nits. */
EXPORT const char *sceneitem_technique(bool upscale, enum gs_color_space source_space,
				       enum gs_color_space current, float sdr_white_level,
				       float *multiplier);

/* Copies placement, options, transitions, crop and lock of src onto dst. */
void sceneitem_copy_data(zub_sceneitem_t *dst, zub_sceneitem_t *src, bool set_pending,
			 bool copy_hotkeys, bool copy_private_settings);

/* Group coordinate conversion and sizing. */
void group_transform_to_local(zub_sceneitem_t *item, zub_sceneitem_t *group);
void group_transform_to_parent(zub_sceneitem_t *group, struct vec2 *pos, struct vec2 *scale,
			       float *rot);
bool scene_fit_items(zub_scene_t *scene, struct vec2 *min_out, struct vec2 *max_out,
		     struct vec2 *size_out);
void group_resize(zub_sceneitem_t *group);

/* The scene record of a group item's source, or null. */
static inline zub_scene_t *sceneitem_group_scene(const zub_sceneitem_t *item)
{
	return item && item->is_group ? (zub_scene_t *)item->source->context.data : nullptr;
}

/* The audio_render slot of scenes and groups (audio thread): mixes the items' audio for
 * the tick that starts at the earliest audio timestamp of the audible items, applying the
 * items' queued visibility moments that fall inside it.  False when no item has audio;
 * every queued moment is then applied at once. */
bool scene_audio_render(void *data, uint64_t *ts_out, struct zub_source_audio_mix *mix,
			uint32_t mixers, size_t channels, size_t sample_rate);
/* Applies the item's queued visibility moments up to the end of the tick at T (all of
 * them when T is 0), filling factors (AUDIO_OUTPUT_FRAMES values, or null) with 1 where
 * the item is heard and 0 where not; each applied hide drops one activity of the source
 * in the parent.  Takes the actions mutex; call it after any scene mutex. */
void sceneitem_apply_visibility_actions(zub_sceneitem_t *item, float *factors, uint64_t T,
					size_t sample_rate);
