/* Scene helpers shared by the preview canvas's editing and drawing: whether an item shows
 * video, and the items of a scene or group held by reference. */
#pragma once

#include "zub-wrappers.h"

#include <zub-scene.h>

#include <vector>

namespace preview
{

/* True when the item's source has video (only such items are hit, framed or drawn). */
inline bool ItemHasVideo(zub_sceneitem_t *item)
{
	return (zub_source_get_output_flags(zub_sceneitem_get_source(item)) & ZUB_SOURCE_VIDEO) !=
	       0;
}

/* The items of group when it is given, else the top-level items of scene, bottom first,
 * each with a reference (so the caller may use them after the scene's lock is gone). */
inline std::vector<ZUBSceneItem> SceneItems(zub_scene_t *scene, zub_sceneitem_t *group = nullptr)
{
	std::vector<ZUBSceneItem> items;
	auto collect = [](zub_scene_t *, zub_sceneitem_t *item, void *param) {
		static_cast<std::vector<ZUBSceneItem> *>(param)->push_back(ZUBSceneItem::Ref(item));
		return true;
	};
	if (group)
		zub_sceneitem_group_enum_items(group, collect, &items);
	else
		zub_scene_enum_items(scene, collect, &items);
	return items;
}

} // namespace preview
