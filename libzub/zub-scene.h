/* Scenes, groups and scene items: the "scene" and "group" source types, the ordered item
 * lists with their signals, item placement (transform, bounds, crop), drawing options,
 * visibility, selection and lock, and group editing.
 *
 * A zub_scene_t is the instance data of a "scene" or "group" source; the source's
 * reference count governs it.  Items are reference counted on their own: the scene holds
 * one reference from adding until removal.
 *
 * Threads: every function may be called from any thread.  List changes and enumerations
 * take the scene's full lock (video mutex, then audio mutex; both recursive, so signal
 * handlers may call back into the same scene); the graphics thread holds the video mutex
 * for the whole tick and render of a scene.  Placement setters store their values under
 * the video mutex of the item's scene, so the graphics thread never draws with a
 * half-written matrix.  Null scenes and items make every call do nothing and answer 0,
 * false or null (silently unless noted).
 *
 * Signals on the scene source's own handler, "scene" always the item's current parent:
 * "item_add", "item_remove", "reorder", "refresh", "item_visible" (with "visible"),
 * "item_select", "item_deselect", "item_transform", "item_locked" (with "locked"). */
#pragma once

#include "util/c99defs.h"
#include "zub-source.h"
#include "zub-source-filters.h" /* enum zub_order_movement */
#include "zub-video.h"          /* enum zub_scale_type */
#include "graphics/vec2.h"
#include "graphics/matrix4.h"

ZUB_EXTERN_C_BEGIN

struct zub_scene;
struct zub_scene_item;
typedef struct zub_scene zub_scene_t;
typedef struct zub_scene_item zub_sceneitem_t;

/* Alignment flags; neither left nor right centres horizontally, neither top nor bottom
 * vertically (0 is the centre). */
#define ZUB_ALIGN_CENTER (0)
#define ZUB_ALIGN_LEFT (1 << 0)
#define ZUB_ALIGN_RIGHT (1 << 1)
#define ZUB_ALIGN_TOP (1 << 2)
#define ZUB_ALIGN_BOTTOM (1 << 3)

enum zub_bounds_type {
	ZUB_BOUNDS_NONE,            /* only the item's own scale */
	ZUB_BOUNDS_STRETCH,         /* each axis to the bounds */
	ZUB_BOUNDS_SCALE_INNER,     /* uniform, fits inside */
	ZUB_BOUNDS_SCALE_OUTER,     /* uniform, covers */
	ZUB_BOUNDS_SCALE_TO_WIDTH,  /* uniform, to the bounds width */
	ZUB_BOUNDS_SCALE_TO_HEIGHT, /* uniform, to the bounds height */
	ZUB_BOUNDS_MAX_ONLY,        /* scale inner only when larger than the bounds */
};

enum zub_blending_method {
	ZUB_BLEND_METHOD_DEFAULT,
	ZUB_BLEND_METHOD_SRGB_OFF, /* blended without linear sRGB conversion */
};

enum zub_blending_type {
	ZUB_BLEND_NORMAL,
	ZUB_BLEND_ADDITIVE,
	ZUB_BLEND_SUBTRACT,
	ZUB_BLEND_SCREEN,
	ZUB_BLEND_MULTIPLY,
	ZUB_BLEND_LIGHTEN,
	ZUB_BLEND_DARKEN,
};

/* An item's placement, read and written whole. */
struct zub_transform_info {
	struct vec2 pos; /* the alignment point, in the parent's pixels */
	float rot;       /* degrees */
	struct vec2 scale;
	uint32_t alignment;
	enum zub_bounds_type bounds_type;
	uint32_t bounds_alignment;
	struct vec2 bounds;
};

/* Pixels cut from each side of the source; stored negative sides become 0. */
struct zub_sceneitem_crop {
	int left;
	int top;
	int right;
	int bottom;
};

/* One entry of a complete order for zub_scene_reorder_items2: the group item that holds
 * item, or null for a top-level item. */
struct zub_sceneitem_order_info {
	zub_sceneitem_t *group;
	zub_sceneitem_t *item;
};

typedef bool (*zub_scene_enum_items_proc)(zub_scene_t *scene, zub_sceneitem_t *item, void *param);

/* ---------------------------------------------------------------------------------------
 * Scenes */

/* A new public (respectively private: not listed, not saved) "scene" source named name;
 * the caller owns its reference (zub_scene_release).  Null when it cannot be made. */
EXPORT zub_scene_t *zub_scene_create(const char *name);
EXPORT zub_scene_t *zub_scene_create_private(const char *name);

/* The owning source, no reference added. */
EXPORT zub_source_t *zub_scene_get_source(const zub_scene_t *scene);
/* One strong reference of the owning source more or less. */
EXPORT void zub_scene_addref(zub_scene_t *scene);
EXPORT void zub_scene_release(zub_scene_t *scene);
/* A strong reference of the owning source while it is alive (the scene), else null. */
EXPORT zub_scene_t *zub_scene_get_ref(zub_scene_t *scene);

/* The record of a source whose type id is exactly "scene" (respectively "group"). */
EXPORT zub_scene_t *zub_scene_from_source(const zub_source_t *source);
EXPORT zub_scene_t *zub_group_from_source(const zub_source_t *source);
EXPORT bool zub_source_is_scene(const zub_source_t *source);
EXPORT bool zub_source_is_group(const zub_source_t *source);
EXPORT bool zub_scene_is_group(const zub_scene_t *scene);

/* Adds source on top and emits "item_add".  The item belongs to the scene; the caller
 * gets no reference.  Null (with a log line) for a null or dying source, a removed
 * source, or a source that is the scene or shows it. */
EXPORT zub_sceneitem_t *zub_scene_add(zub_scene_t *scene, zub_source_t *source);

/* Calls callback bottom to top under the full lock, the item referenced during the call;
 * false from the callback stops. */
EXPORT void zub_scene_enum_items(zub_scene_t *scene, zub_scene_enum_items_proc callback,
				 void *param);
/* First item from the bottom whose source is named exactly name; no reference.  The
 * recursive form also searches inside groups (one level). */
EXPORT zub_sceneitem_t *zub_scene_find_source(zub_scene_t *scene, const char *name);
EXPORT zub_sceneitem_t *zub_scene_find_source_recursive(zub_scene_t *scene, const char *name);
/* The item with that id; no reference. */
EXPORT zub_sceneitem_t *zub_scene_find_sceneitem_by_id(zub_scene_t *scene, int64_t id);
/* First item showing source, with a new reference for the caller. */
EXPORT zub_sceneitem_t *zub_scene_sceneitem_from_source(zub_scene_t *scene, zub_source_t *source);

/* Runs func under the full lock while holding a reference of the scene's source. */
EXPORT void zub_scene_atomic_update(zub_scene_t *scene,
				    void (*func)(void *param, zub_scene_t *scene), void *param);
/* Runs the per-frame pass now: items of removed sources are taken out and released. */
EXPORT void zub_scene_prune_sources(zub_scene_t *scene);

/* A copy of scene named name (the caller owns it).  type bit 0: the items' sources are
 * copied rather than shared (never for groups; a source shown twice is copied once);
 * bit 1: the copy and its copied sources are private.  Null scene: debug line, null. */
EXPORT zub_scene_t *zub_scene_duplicate(zub_scene_t *scene, const char *name, int type);

/* Applies a complete new order (items[0] at the bottom).  False, with nothing changed
 * and nothing emitted, when an item is not the scene's, count differs from the scene's
 * item count, or the order is the current one. */
EXPORT bool zub_scene_reorder_items(zub_scene_t *scene, zub_sceneitem_t *const *items,
				    size_t count);
/* The same for the scene and its groups' members; see the order info record. */
EXPORT bool zub_scene_reorder_items2(zub_scene_t *scene, struct zub_sceneitem_order_info *items,
				     size_t count);

/* ---------------------------------------------------------------------------------------
 * Items: life, identity, order, selection, lock, visibility */

EXPORT void zub_sceneitem_addref(zub_sceneitem_t *item);
/* The last release destroys the item (its texture inside the graphics context). */
EXPORT void zub_sceneitem_release(zub_sceneitem_t *item);
/* Takes the item out of its scene ("item_remove") and drops the scene's reference. */
EXPORT void zub_sceneitem_remove(zub_sceneitem_t *item);

/* The parent (null once removed) and the placed source; no references. */
EXPORT zub_scene_t *zub_sceneitem_get_scene(const zub_sceneitem_t *item);
EXPORT zub_source_t *zub_sceneitem_get_source(const zub_sceneitem_t *item);
/* Unique within the scene, from 1; null item: debug line and 0. */
EXPORT int64_t zub_sceneitem_get_id(const zub_sceneitem_t *item);
/* For loading; uniqueness is the caller's matter. */
EXPORT void zub_sceneitem_set_id(zub_sceneitem_t *item, int64_t id);
EXPORT bool zub_sceneitem_is_group(zub_sceneitem_t *item);

/* Moves the item (enum zub_order_movement) and emits "reorder", also when nothing moved. */
EXPORT void zub_sceneitem_set_order(zub_sceneitem_t *item, enum zub_order_movement movement);
/* Moves it to position counted from the bottom (0); past the end: on top. */
EXPORT void zub_sceneitem_set_order_position(zub_sceneitem_t *item, int position);
/* Items below it; -1 for an item without scene. */
EXPORT int zub_sceneitem_get_order_position(zub_sceneitem_t *item);

/* Selection: emits "item_select" or "item_deselect" when it changed. */
EXPORT void zub_sceneitem_select(zub_sceneitem_t *item, bool select);
EXPORT bool zub_sceneitem_selected(const zub_sceneitem_t *item);
/* Lock flag for editing tools: emits "item_locked"; false when unchanged. */
EXPORT bool zub_sceneitem_set_locked(zub_sceneitem_t *item, bool locked);
EXPORT bool zub_sceneitem_locked(const zub_sceneitem_t *item);

/* Shows or hides (a group's members with it); emits "item_visible".  False for an
 * unchanged value, an item without scene, or a source that can no longer be made active
 * (the flag stays set then, and nothing is emitted). */
EXPORT bool zub_sceneitem_set_visible(zub_sceneitem_t *item, bool visible);
EXPORT bool zub_sceneitem_visible(const zub_sceneitem_t *item);

/* ---------------------------------------------------------------------------------------
 * Placement.  Setters recompute the transform at once when the item lies directly in a
 * scene; inside a group or without scene they mark it pending for the next frame. */

EXPORT void zub_sceneitem_set_pos(zub_sceneitem_t *item, const struct vec2 *pos);
EXPORT void zub_sceneitem_set_rot(zub_sceneitem_t *item, float rot_deg);
EXPORT void zub_sceneitem_set_scale(zub_sceneitem_t *item, const struct vec2 *scale);
EXPORT void zub_sceneitem_set_alignment(zub_sceneitem_t *item, uint32_t alignment);
EXPORT void zub_sceneitem_set_bounds_type(zub_sceneitem_t *item, enum zub_bounds_type type);
EXPORT void zub_sceneitem_set_bounds_alignment(zub_sceneitem_t *item, uint32_t alignment);
EXPORT void zub_sceneitem_set_bounds(zub_sceneitem_t *item, const struct vec2 *bounds);
EXPORT void zub_sceneitem_set_info(zub_sceneitem_t *item, const struct zub_transform_info *info);

/* Getters copy into the caller's storage (nothing written for a null item). */
EXPORT void zub_sceneitem_get_pos(const zub_sceneitem_t *item, struct vec2 *pos);
EXPORT float zub_sceneitem_get_rot(const zub_sceneitem_t *item);
EXPORT void zub_sceneitem_get_scale(const zub_sceneitem_t *item, struct vec2 *scale);
EXPORT uint32_t zub_sceneitem_get_alignment(const zub_sceneitem_t *item);
EXPORT enum zub_bounds_type zub_sceneitem_get_bounds_type(const zub_sceneitem_t *item);
EXPORT uint32_t zub_sceneitem_get_bounds_alignment(const zub_sceneitem_t *item);
EXPORT void zub_sceneitem_get_bounds(const zub_sceneitem_t *item, struct vec2 *bounds);
EXPORT void zub_sceneitem_get_info(const zub_sceneitem_t *item, struct zub_transform_info *info);
/* The matrix that draws the cropped source into the parent, and the one that maps the
 * unit square onto the item's frame; box scale is that frame's size. */
EXPORT void zub_sceneitem_get_draw_transform(const zub_sceneitem_t *item,
					     struct matrix4 *transform);
EXPORT void zub_sceneitem_get_box_transform(const zub_sceneitem_t *item, struct matrix4 *transform);
EXPORT void zub_sceneitem_get_box_scale(const zub_sceneitem_t *item, struct vec2 *scale);

/* Crop, scale filter and blending mode mark the transform pending (the next frame
 * rebuilds the item's texture); an unchanged crop does nothing.  Null arguments log
 * "<function>: Null '<name>' parameter" at debug level. */
EXPORT void zub_sceneitem_set_crop(zub_sceneitem_t *item, const struct zub_sceneitem_crop *crop);
EXPORT void zub_sceneitem_get_crop(const zub_sceneitem_t *item, struct zub_sceneitem_crop *crop);
EXPORT void zub_sceneitem_set_scale_filter(zub_sceneitem_t *item, enum zub_scale_type filter);
EXPORT enum zub_scale_type zub_sceneitem_get_scale_filter(zub_sceneitem_t *item);
EXPORT void zub_sceneitem_set_blending_method(zub_sceneitem_t *item,
					      enum zub_blending_method method);
EXPORT enum zub_blending_method zub_sceneitem_get_blending_method(zub_sceneitem_t *item);
EXPORT void zub_sceneitem_set_blending_mode(zub_sceneitem_t *item, enum zub_blending_type type);
EXPORT enum zub_blending_type zub_sceneitem_get_blending_mode(zub_sceneitem_t *item);

/* Batching: while begun, the transform is not recomputed; the end that reaches 0 applies
 * the setters' rule once.  Null item: debug line. */
EXPORT void zub_sceneitem_defer_update_begin(zub_sceneitem_t *item);
EXPORT void zub_sceneitem_defer_update_end(zub_sceneitem_t *item);
/* Recomputes now when a change is pending. */
EXPORT void zub_sceneitem_force_update_transform(zub_sceneitem_t *item);

/* The item's own settings for the main program, with a new reference (release it). */
EXPORT zub_data_t *zub_sceneitem_get_private_settings(zub_sceneitem_t *item);

/* Show and hide transitions and their durations (ms), stored for the visibility
 * changes; the setters keep a new reference and release the previous one. */
EXPORT void zub_sceneitem_set_show_transition(zub_sceneitem_t *item, zub_source_t *transition);
EXPORT void zub_sceneitem_set_hide_transition(zub_sceneitem_t *item, zub_source_t *transition);
EXPORT void zub_sceneitem_set_transition(zub_sceneitem_t *item, bool show,
					 zub_source_t *transition);
EXPORT zub_source_t *zub_sceneitem_get_show_transition(zub_sceneitem_t *item);
EXPORT zub_source_t *zub_sceneitem_get_hide_transition(zub_sceneitem_t *item);
EXPORT zub_source_t *zub_sceneitem_get_transition(zub_sceneitem_t *item, bool show);
EXPORT void zub_sceneitem_set_show_transition_duration(zub_sceneitem_t *item, uint32_t ms);
EXPORT void zub_sceneitem_set_hide_transition_duration(zub_sceneitem_t *item, uint32_t ms);
EXPORT void zub_sceneitem_set_transition_duration(zub_sceneitem_t *item, bool show, uint32_t ms);
EXPORT uint32_t zub_sceneitem_get_show_transition_duration(zub_sceneitem_t *item);
EXPORT uint32_t zub_sceneitem_get_hide_transition_duration(zub_sceneitem_t *item);
EXPORT uint32_t zub_sceneitem_get_transition_duration(zub_sceneitem_t *item, bool show);
/* Starts the show (visible) or hide transition of the item after force-stopping both:
 * sized to the source, centred, aspect-scaled, an active child of the scene until its
 * "transition_stop"; a duration of 0 runs 300 ms.  Nothing without that transition.
 * Called by zub_sceneitem_set_visible; caller's thread. */
EXPORT void zub_sceneitem_do_transition(zub_sceneitem_t *item, bool visible);

/* ---------------------------------------------------------------------------------------
 * Saved form.  Items refer to their sources by name; the objects are settings trees (see
 * zub-data.h) that the main program keeps inside its collection file. */

/* Appends the item's saved object to array; a group item's members come first, marked
 * "group_item_backup" and placed in the coordinates of the group's scene. */
EXPORT void zub_sceneitem_save(zub_sceneitem_t *item, zub_data_array_t *array);
/* Adds an item to scene for every saved item object of array, on top in array order.
 * Member backups are skipped; an item whose source is not found by name, or cannot be
 * added (removed, or the scene would show itself), is skipped with a warning.  Negative
 * saved crop sides load as 0, unknown names of scale filter, blending method and blending
 * mode as the first value; values of the wrong kind and bounds types outside their range
 * are ignored with a warning. */
EXPORT void zub_sceneitems_add(zub_scene_t *scene, zub_data_array_t *array);

/* A new object (release it) with the show (respectively hide) slot's transition: its
 * ids, name and settings when the slot holds one, and always "duration". */
EXPORT zub_data_t *zub_sceneitem_transition_save(zub_sceneitem_t *item, bool show);
/* Replaces the slot's transition by a new private source made from a saved transition
 * object (an empty or missing "id" empties the slot) and sets its duration.  Nothing for
 * a null item or object. */
EXPORT void zub_sceneitem_transition_load(zub_sceneitem_t *item, zub_data_t *data, bool show);

/* A new object (release it) with the placement and crop of the scene's items (only the
 * selected ones unless all), and of the members of its groups, for undoing edits.  Every
 * group gets its entry, the scene's own entry comes last. */
EXPORT zub_data_t *zub_scene_save_transform_states(zub_scene_t *scene, bool all);
/* Applies transform states saved as JSON text to the scenes and groups they name, by
 * item id; text that is not JSON, scenes or items that no longer exist change nothing. */
EXPORT void zub_scene_load_transform_states(const char *data);

/* ---------------------------------------------------------------------------------------
 * Groups.  Members keep their placement in the group's coordinates; the group's size is
 * their bounding box and its item moves so that they keep their place on screen. */

/* An empty group item on top of scene (no "item_add"); "refresh" when signal is set. */
EXPORT zub_sceneitem_t *zub_scene_add_group(zub_scene_t *scene, const char *name);
EXPORT zub_sceneitem_t *zub_scene_add_group2(zub_scene_t *scene, const char *name, bool signal);
/* A group of the scene's items (items[0] at its bottom), placed after items[count - 1].
 * Null, with nothing changed, when one item is a group or belongs elsewhere. */
EXPORT zub_sceneitem_t *zub_scene_insert_group(zub_scene_t *scene, const char *name,
					       zub_sceneitem_t **items, size_t count);
EXPORT zub_sceneitem_t *zub_scene_insert_group2(zub_scene_t *scene, const char *name,
						zub_sceneitem_t **items, size_t count, bool signal);
/* First group item named name; no reference. */
EXPORT zub_sceneitem_t *zub_scene_get_group(zub_scene_t *scene, const char *name);
/* The scene's group item that holds item; null when item is a group or not a member. */
EXPORT zub_sceneitem_t *zub_sceneitem_get_group(zub_scene_t *scene, zub_sceneitem_t *item);
EXPORT zub_scene_t *zub_sceneitem_group_get_scene(const zub_sceneitem_t *group);
EXPORT void zub_sceneitem_group_enum_items(zub_sceneitem_t *group,
					   zub_scene_enum_items_proc callback, void *param);
/* Moves an item of the group's scene into the group (at its bottom), keeping its place
 * on screen; "refresh". */
EXPORT void zub_sceneitem_group_add_item(zub_sceneitem_t *group, zub_sceneitem_t *item);
/* Moves a member of this group out into the group's scene (at its bottom); refused for
 * an item the group does not hold.  "refresh". */
EXPORT void zub_sceneitem_group_remove_item(zub_sceneitem_t *group, zub_sceneitem_t *item);
/* Replaces the group by copies of its members in place and drops the group item. */
EXPORT void zub_sceneitem_group_ungroup(zub_sceneitem_t *group);
EXPORT void zub_sceneitem_group_ungroup2(zub_sceneitem_t *group, bool signal);
/* While begun the group's size is not recomputed; the end that reaches 0 asks for it at
 * the next frame.  Null item: debug line. */
EXPORT void zub_sceneitem_defer_group_resize_begin(zub_sceneitem_t *item);
EXPORT void zub_sceneitem_defer_group_resize_end(zub_sceneitem_t *item);

ZUB_EXTERN_C_END
