/* The source list's widget-free rules: listing, reorder planning, the drop's order. */
#include "source-list-rules.h"

#include <cstring>

namespace sourcelist
{

// Turns a scene into list rows and turns rows back into a scene order. ListSceneItems walks the
// scene with ListItem as callback, descending into groups that GroupCollapsed reports as open.
// PlanReorder simulates block moves on its own copy of the rows until they match a target.
// BuildDropOrder goes the other way, gathering in a DropOrder the scene order that the rows
// describe.
bool GroupCollapsed(zub_sceneitem_t *group)
{
	if (!group)
		return false;
	zub_data_t *settings = zub_sceneitem_get_private_settings(group);
	const bool collapsed = zub_data_get_bool(settings, "collapsed");
	zub_data_release(settings);
	return collapsed;
}

static bool ListItem(zub_scene_t *, zub_sceneitem_t *item, void *param)
{
	auto *rows = static_cast<std::vector<ZUBSceneItem> *>(param);
	if (zub_source_removed(zub_sceneitem_get_source(item)))
		return true;
	// Members go in before their group, and since insertion is at the front, the group then lands
	// directly above them.
	if (zub_sceneitem_is_group(item) && !GroupCollapsed(item))
		zub_sceneitem_group_enum_items(item, ListItem, rows);
	rows->insert(rows->begin(), ZUBSceneItem::Ref(item));
	return true;
}

std::vector<ZUBSceneItem> ListSceneItems(zub_scene_t *scene)
{
	std::vector<ZUBSceneItem> rows;
	if (scene)
		zub_scene_enum_items(scene, ListItem, &rows);
	return rows;
}

bool PlanReorder(std::vector<zub_sceneitem_t *> rows, const std::vector<zub_sceneitem_t *> &target,
		 std::vector<RowMove> &moves)
{
	moves.clear();
	const size_t n = target.size();
	if (rows.size() != n)
		return false;
	for (;;) {
		size_t i = 0;
		while (i < n && rows[i] == target[i])
			i++;
		if (i == n)
			return true;
		size_t j = i + 1;
		// The search can start after i, because the rows before i already match and the items are
		// distinct.
		while (j < n && target[j] != rows[i])
			j++;
		if (j == n)
			return false;
		size_t count = 1;
		// Neighbours that also stay together in the target join the block. With rows A B C and
		// target C A B, A belongs at 1 and B follows it, so the move is {0, 2, 3} and one step
		// finishes.
		while (j + count < n && rows[i + count] == target[j + count])
			count++;
		const RowMove move = {(int)i, (int)count, (int)(j + count)};
		ApplyRowMove(rows, move);
		moves.push_back(move);
	}
}

namespace
{

struct DropOrder {
	std::vector<zub_sceneitem_order_info> order;

	void Front(zub_sceneitem_t *group, zub_sceneitem_t *item)
	{
		order.insert(order.begin(), zub_sceneitem_order_info{group, item});
	}

	/* A collapsed group's members have no rows: they go in below everything, in their
	 * own order, before the group item itself. */
	void Close(zub_sceneitem_t *group)
	{
		if (GroupCollapsed(group)) {
			struct Insert {
				DropOrder *self;
				zub_sceneitem_t *group;
				size_t at;
			} insert = {this, group, 0};
			zub_sceneitem_group_enum_items(
			    group,
			    [](zub_scene_t *, zub_sceneitem_t *item, void *p) {
				    auto *in = static_cast<Insert *>(p);
				    // The growing index keeps the members in enumeration order: m1, m2 go to
				    // places 0 and 1, and the group item is then put in front of both.
				    in->self->order.insert(
					in->self->order.begin() + (long)in->at++,
					zub_sceneitem_order_info{in->group, item});
				    return true;
			    },
			    &insert);
		}
		Front(nullptr, group);
	}
};

} // namespace

std::vector<zub_sceneitem_order_info> BuildDropOrder(zub_scene_t *scene,
						     const std::vector<zub_sceneitem_t *> &rows,
						     zub_sceneitem_t *dropGroup, bool groupsDragged,
						     int first, int last)
{
	DropOrder drop;
	zub_sceneitem_t *lastGroup = nullptr;
	for (int i = 0; i < (int)rows.size(); i++) {
		zub_sceneitem_t *item = rows[(size_t)i];
		if (zub_sceneitem_is_group(item)) {
			// A group is closed once its last row has been passed, so its item ends up just below
			// its members in the order. Rows T, G, m, B, with m in G, give B, G, m, T.
			if (lastGroup)
				drop.Close(lastGroup);
			lastGroup = item;
			continue;
		}
		zub_sceneitem_t *group = !groupsDragged && i >= first && i <= last
					     ? dropGroup
					     : zub_sceneitem_get_group(scene, item);
		if (lastGroup && lastGroup != group)
			drop.Close(lastGroup);
		lastGroup = group;
		drop.Front(group, item);
	}
	if (lastGroup)
		drop.Close(lastGroup);
	// A member of a local object is not moved implicitly, so without std::move the vector would be
	// copied.
	return std::move(drop.order);
}

bool SourceEditable(zub_source_t *source)
{
	const char *id = zub_source_get_id(source);
	if (!id)
		return true;
	if (!strcmp(id, "monitor_capture") || !strcmp(id, "window_capture") ||
	    !strcmp(id, "image_source"))
		return false;
	if (!strcmp(id, "ffmpeg_source")) {
		zub_data_t *settings = zub_source_get_settings(source);
		const bool tavi = zub_data_get_bool(settings, "tavi");
		zub_data_release(settings);
		return !tavi;
	}
	return true;
}

} // namespace sourcelist
