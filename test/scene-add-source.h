/* Tests' one way to put a new source into a scene at a place: the source is created from
 * the settings (which it takes over), added, and left to the scene; and to leave no item
 * selected, so no selection frame is drawn over a picture a test compares. */
#pragma once

#include <zub.h>
#include <graphics/vec2.h>

inline bool AddSourceToSceneAt(zub_scene_t *scene, const char *id, const char *name,
			       zub_data_t *settings, float x, float y)
{
	zub_source_t *source = zub_source_create(id, name, settings, nullptr);
	zub_data_release(settings);
	if (!source)
		return false;
	zub_sceneitem_t *item = zub_scene_add(scene, source);
	zub_source_release(source);
	if (!item)
		return false;
	struct vec2 pos;
	vec2_set(&pos, x, y);
	zub_sceneitem_set_pos(item, &pos);
	return true;
}

inline void UnselectAllItems(zub_scene_t *scene)
{
	zub_scene_enum_items(
	    scene,
	    [](zub_scene_t *, zub_sceneitem_t *item, void *) {
		    zub_sceneitem_select(item, false);
		    return true;
	    },
	    nullptr);
}
