/* The source list's rules that need no widget: which scene items become rows and in which
 * order, how a new order is reached from the rows by block moves, and the complete scene
 * order rebuilt from the rows after a drop.  Interface thread; the scene functions take
 * the scene's locks through the core. */
#pragma once

#include "zub-wrappers.h"

#include <zub-scene.h>

#include <vector>

namespace sourcelist
{

/* The group's private setting "collapsed" (false for null). */
bool GroupCollapsed(zub_sceneitem_t *group);

/* The scene's rows, topmost item first: items whose source was removed are left out, and
 * an expanded group is directly followed by its members (topmost first, nested groups by
 * their own setting).  Each entry holds a new reference.  Null scene: no rows. */
std::vector<ZUBSceneItem> ListSceneItems(zub_scene_t *scene);

/* Rows [from, from + count) moved to stand before row `before` (before > from + count). */
struct RowMove {
	int from;
	int count;
	int before;
};

/* Moves entries like a model's row move: count times the entry at from is taken out and
 * inserted at before - 1 (before > from) or at before. */
template <typename T> void ApplyRowMove(std::vector<T> &rows, const RowMove &move)
{
	for (int n = 0; n < move.count; n++) {
		T entry = std::move(rows[(size_t)move.from]);
		rows.erase(rows.begin() + move.from);
		const int at = move.before > move.from ? move.before - 1 : move.before;
		rows.insert(rows.begin() + at, std::move(entry));
	}
}

/* The block moves that turn rows into target (both lists of distinct items).  False when
 * the rows cannot follow by moves alone (other length, an item missing): rebuild then.
 * moves is filled in the order in which they apply. */
bool PlanReorder(std::vector<zub_sceneitem_t *> rows, const std::vector<zub_sceneitem_t *> &target,
		 std::vector<RowMove> &moves);

/* The complete order (bottom of the scene first) for zub_scene_reorder_items2, rebuilt
 * from the rows (topmost first) after a drop.  Rows first .. last are the dropped ones:
 * without dragged groups they go into dropGroup (null: top level); other rows keep their
 * group.  A collapsed group brings its own members, which have no rows. */
std::vector<zub_sceneitem_order_info> BuildDropOrder(zub_scene_t *scene,
						     const std::vector<zub_sceneitem_t *> &rows,
						     zub_sceneitem_t *dropGroup, bool groupsDragged,
						     int first, int last);

/* The editable test of a row: settings button or not, by the source's type id. */
bool SourceEditable(zub_source_t *source);

} // namespace sourcelist
