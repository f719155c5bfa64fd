// Showing and active counts, the active and full trees of child sources, and the size of
// a source through its filter chain.
#include "zub-source-internal.h"
#include "util/base.h"

/* ---------------------------------------------------------------------------------------
 * Tree walks */

typedef void (*enum_slot_t)(void *data, zub_source_enum_proc_t enum_callback, void *param);

// A full walk falls back to the active one for types that offer no wider list; the result may be
// null.
static enum_slot_t child_walk(zub_source_t *source, bool full)
{
	if (full && source->info.enum_all_sources)
		return source->info.enum_all_sources;
	return source->info.enum_active_sources;
}

// A transition qualifies without a walk of its own, because its slots are listed separately.
static bool walkable(zub_source_t *source)
{
	return source->context.data && (source->info.type == ZUB_SOURCE_TYPE_TRANSITION ||
					source->info.enum_active_sources);
}

// Carries the caller's callback through the recursion. It lives on the stack of enum_tree, so it
// is valid only until that call returns.
struct tree_walk {
	zub_source_enum_proc_t callback;
	void *param;
	bool full;
};

/* One level below source: a transition's two slots first, then the type's own walk. */
static void walk_children(zub_source_t *source, bool full, zub_source_enum_proc_t callback,
			  void *param)
{
	if (!source->context.data)
		return;
	if (source->info.type == ZUB_SOURCE_TYPE_TRANSITION)
		transition_enum_sources(source, callback, param);
	enum_slot_t slot = child_walk(source, full);
	if (slot)
		slot(source->context.data, callback, param);
}

// Recurses through walk_children with itself as the callback. If A holds B and B holds C, the
// caller gets (B, C) and then (A, B). A child reached along two paths is reported twice, which the
// counts depend on.
static void tree_child(zub_source_t *parent, zub_source_t *child, void *param)
{
	struct tree_walk *walk = static_cast<struct tree_walk *>(param);

	/* Descendants are reported before the child that holds them. */
	walk_children(child, walk->full, tree_child, walk);

	walk->callback(parent, child, walk->param);
}

static void enum_tree(zub_source_t *source, zub_source_enum_proc_t callback, void *param, bool full,
		      const char *f)
{
	if (!zub_source_valid(source, f, "source") || !walkable(source))
		return;

	// The reference keeps the source alive if a callback drops the last outside one; it is
	// released only after the walk.
	zub_source_t *held = zub_source_get_ref(source);
	if (!zub_source_valid(held, f, "source"))
		return;

	struct tree_walk walk = {callback, param, full};
	walk_children(source, full, tree_child, &walk);

	zub_source_release_internal(held);
}

void zub_source_enum_active_sources(zub_source_t *source, zub_source_enum_proc_t enum_callback,
				    void *param)
{
	if (!zub_source_valid(source, __func__, "source") || !walkable(source))
		return;

	zub_source_t *held = zub_source_get_ref(source);
	if (!zub_source_valid(held, __func__, "source"))
		return;

	if (source->info.type == ZUB_SOURCE_TYPE_TRANSITION)
		transition_enum_sources(source, enum_callback, param);
	// Only direct children are reported here, since the caller's callback is passed on without the
	// recursing tree_child.
	if (source->info.enum_active_sources)
		source->info.enum_active_sources(source->context.data, enum_callback, param);

	zub_source_release_internal(held);
}

void zub_source_enum_active_tree(zub_source_t *source, zub_source_enum_proc_t enum_callback,
				 void *param)
{
	enum_tree(source, enum_callback, param, false, __func__);
}

void zub_source_enum_full_tree(zub_source_t *source, zub_source_enum_proc_t enum_callback,
			       void *param)
{
	enum_tree(source, enum_callback, param, true, __func__);
}

/* ---------------------------------------------------------------------------------------
 * Counts */

/* One step of a count over a tree: which count, up or down. */
struct count_step {
	bool show;
	int32_t delta;
};

static void count_one(zub_source_t *source, const struct count_step *step)
{
	volatile int32_t *count = step->show ? &source->show_refs : &source->activate_refs;
	__atomic_add_fetch(count, step->delta, __ATOMIC_ACQ_REL);
}

static void count_child(zub_source_t *parent, zub_source_t *child, void *param)
{
	UNUSED_PARAMETER(parent);
	count_one(child, static_cast<const struct count_step *>(param));
}

/* Changes one count of the source and of its whole active tree (the tree members without
 * a lower bound). */
static void count_tree(zub_source_t *source, bool show, bool up)
{
	// The walk does not report its own root, so the source is counted separately before its tree.
	struct count_step step = {show, up ? 1 : -1};
	count_one(source, &step);
	zub_source_enum_active_tree(source, count_child, &step);
}

// View 0 raises both counts, any other view only the showing one, so each activation is also a
// showing.
static void activate(zub_source_t *source, int view)
{
	count_tree(source, true, true);
	if (view == 0)
		count_tree(source, false, true);
}

static void deactivate(zub_source_t *source, int view)
{
	// Only the root's count is tested; if it is already 0, the whole tree is left alone for that
	// count.
	if (__atomic_load_n(&source->show_refs, __ATOMIC_ACQUIRE) > 0)
		count_tree(source, true, false);
	if (view == 0 && __atomic_load_n(&source->activate_refs, __ATOMIC_ACQUIRE) > 0)
		count_tree(source, false, false);
}

void zub_source_activate(zub_source_t *source, int view)
{
	if (zub_source_valid(source, __func__, "source"))
		activate(source, view);
}

void zub_source_deactivate(zub_source_t *source, int view)
{
	if (zub_source_valid(source, __func__, "source"))
		deactivate(source, view);
}

void zub_source_inc_showing(zub_source_t *source)
{
	if (zub_source_valid(source, __func__, "source"))
		count_tree(source, true, true);
}

void zub_source_dec_showing(zub_source_t *source)
{
	if (zub_source_valid(source, __func__, "source") &&
	    __atomic_load_n(&source->show_refs, __ATOMIC_ACQUIRE) > 0)
		count_tree(source, true, false);
}

// The same as activating in view 0, so it raises the showing count along with the active one.
void zub_source_inc_active(zub_source_t *source)
{
	if (zub_source_valid(source, __func__, "source"))
		activate(source, 0);
}

void zub_source_dec_active(zub_source_t *source)
{
	if (zub_source_valid(source, __func__, "source"))
		deactivate(source, 0);
}

bool zub_source_showing(const zub_source_t *source)
{
	CHECK_SOURCE(false);
	return __atomic_load_n(&source->show_refs, __ATOMIC_ACQUIRE) > 0;
}

bool zub_source_active(const zub_source_t *source)
{
	CHECK_SOURCE(false);
	return __atomic_load_n(&source->activate_refs, __ATOMIC_ACQUIRE) > 0;
}

struct cycle_check {
	zub_source_t *target;
	bool found;
};

static void find_in_tree(zub_source_t *parent, zub_source_t *child, void *param)
{
	struct cycle_check *check = static_cast<struct cycle_check *>(param);
	// Either end of a link may be the target, so the whole subtree is covered; found is never
	// reset, and one match is enough.
	if (parent == check->target || child == check->target)
		check->found = true;
}

bool zub_source_add_active_child(zub_source_t *parent, zub_source_t *child)
{
	if (!zub_source_valid(parent, __func__, "parent") ||
	    !zub_source_valid(child, __func__, "child"))
		return false;
	if (parent == child) {
		blog(LOG_WARNING, "zub_source_add_active_child: parent == child");
		return false;
	}

	// If the new parent already lies somewhere below the child, linking them would make the tree
	// walks recurse without end, so the child is refused. The full tree is searched, so children
	// that are not active at the moment count too.
	struct cycle_check check = {parent, false};
	zub_source_enum_full_tree(child, find_in_tree, &check);
	if (check.found)
		return false;

	// Gives the child the counts its parent already has. With 3 shows and 1 active, the first
	// round raises both counts and the other two only the showing one, so the child gains 3 and 1.
	// A parent not showing adds nothing, and the result is still true.
	int32_t shows = __atomic_load_n(&parent->show_refs, __ATOMIC_ACQUIRE);
	int32_t actives = __atomic_load_n(&parent->activate_refs, __ATOMIC_ACQUIRE);
	for (int32_t i = 0; i < shows; i++)
		activate(child, i < actives ? 0 : 1);
	return true;
}

void zub_source_remove_active_child(zub_source_t *parent, zub_source_t *child)
{
	if (!zub_source_valid(parent, __func__, "parent") ||
	    !zub_source_valid(child, __func__, "child"))
		return;

	// Mirrors the adding, using the parent's counts as they are now: with 3 shows and 1 active the
	// child loses 3 and 1.
	int32_t shows = __atomic_load_n(&parent->show_refs, __ATOMIC_ACQUIRE);
	int32_t actives = __atomic_load_n(&parent->activate_refs, __ATOMIC_ACQUIRE);
	for (int32_t i = 0; i < shows; i++)
		deactivate(child, i < actives ? 0 : 1);
}

/* ---------------------------------------------------------------------------------------
 * Size */

/* The base size along one axis; the height is the mirror image of the width. */
static uint32_t base_size(zub_source_t *source, bool height)
{
	// Each round asks one source for its size and, if that is a filter with none to give, moves on
	// to the filter's target.
	while (source) {
		if (source->info.type == ZUB_SOURCE_TYPE_TRANSITION)
			return source->enabled ? (height ? source->transition.actual_cy.load()
							 : source->transition.actual_cx.load())
					       : 0;

		uint32_t (*get_size)(void *) =
		    height ? source->info.get_height : source->info.get_width;
		// A disabled filter is passed over so that its target's size counts, whereas a source that
		// is no filter answers even when disabled.
		if (source->context.data && get_size &&
		    (!filter_parent_of(source) || source->enabled))
			return get_size(source->context.data);

		if (!filter_parent_of(source))
			break;
		source = filter_target_of(source);
	}

	// Reached without a source when a filter has no target, or with one that offers no size
	// callback; the latter has a size only while its async frames are active.
	if (!source || !source->async_active)
		return 0;
	// A quarter turn swaps the axes: a 1920x1080 frame rotated by 90 reports async_height, 1080,
	// as its width and 1920 as its height.
	bool swap = source->async_rotation % 180 != 0;
	return (height != swap) ? source->async_height : source->async_width;
}

uint32_t zub_source_base_width(zub_source_t *source)
{
	return base_size(source, false);
}

uint32_t zub_source_base_height(zub_source_t *source)
{
	return base_size(source, true);
}

static uint32_t size_after_filters(zub_source_t *source, bool height)
{
	if (!source->context.data)
		return 0;
	// A filter answers for itself through its own target chain and is not asked for a filter list.
	if (source->info.type == ZUB_SOURCE_TYPE_FILTER)
		return base_size(source, height);

	// The lock keeps the filter list from changing during the walk, which starts at the first
	// entry and follows the targets down to the source itself.
	pthread_mutex_lock(&source->filter_mutex);
	zub_source_t *outer = source->filters.num ? source->filters.array[0] : source;
	uint32_t size = base_size(outer, height);
	pthread_mutex_unlock(&source->filter_mutex);
	return size;
}

uint32_t zub_source_get_width(zub_source_t *source)
{
	CHECK_SOURCE(0);
	return size_after_filters(source, false);
}

uint32_t zub_source_get_height(zub_source_t *source)
{
	CHECK_SOURCE(0);
	return size_after_filters(source, true);
}

// Unlike zub_source_get_width, this starts at the source itself, so the effect of its filters on
// the size is left out.
uint32_t zub_source_get_base_width(zub_source_t *source)
{
	CHECK_SOURCE(0);
	return source->context.data ? base_size(source, false) : 0;
}

uint32_t zub_source_get_base_height(zub_source_t *source)
{
	CHECK_SOURCE(0);
	return source->context.data ? base_size(source, true) : 0;
}
