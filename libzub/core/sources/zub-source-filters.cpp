// The filter chain of a source: adding, removing, ordering, lookups, copying, backup and
// restore.
#include "zub-source-internal.h"
#include "util/base.h"

#include <string.h>

#include <vector>

// Keeps the filters of a source as a linked chain that mirrors an array. Each filter's target is
// the next array entry, the last one targets the source, and all have the source as parent; new
// filters enter at position 0. The array owns a reference to each filter, and filter_mutex guards
// both the array and the relinking. Adding, removing and reordering send their signals after
// unlocking. Copying works from a held snapshot of the chain, while restoring rebuilds it from
// saved data and reuses filters with matching names.
static bool filter_valid(const void *obj, const char *f, const char *name)
{
	return zub_source_valid(obj, f, name);
}

/* Position of filter in the list, or -1. */
static ptrdiff_t find_filter(zub_source_t *source, zub_source_t *filter)
{
	// The caller holds filter_mutex, since the index is worthless once the list can change.
	for (size_t i = 0; i < source->filters.num; i++)
		if (source->filters.array[i] == filter)
			return (ptrdiff_t)i;
	return -1;
}

static void filter_signal(zub_source_t *source, zub_source_t *filter, const char *signal)
{
	// The parameters live in this fixed stack buffer, so nothing has to be freed, but anything
	// added must still fit in it.
	uint8_t stack[128];
	calldata_t data;
	calldata_init_fixed(&data, stack, sizeof(stack));
	calldata_set_ptr(&data, "source", source);
	calldata_set_ptr(&data, "filter", filter);
	signal_handler_signal(source->context.signals, signal, &data);
}

bool zub_filter_fits(uint32_t filter_flags, uint32_t source_flags)
{
	/* An audio filter also serves async video sources. */
	if ((filter_flags & ZUB_SOURCE_AUDIO) && !(filter_flags & ZUB_SOURCE_VIDEO))
		filter_flags &= ~ZUB_SOURCE_ASYNC;
	// Each kind the filter handles must be offered by the source, while extra kinds on the source
	// do not matter. An audio filter fits a source with audio and video, but not one without
	// audio. A filter with none of these flags fits everything.
	filter_flags &= ZUB_SOURCE_ASYNC_VIDEO | ZUB_SOURCE_AUDIO;
	return (source_flags & filter_flags) == filter_flags;
}

void zub_source_filter_add(zub_source_t *source, zub_source_t *filter)
{
	if (!filter_valid(source, __func__, "source") || !filter_valid(filter, __func__, "filter"))
		return;

	pthread_mutex_lock(&source->filter_mutex);

	if (find_filter(source, filter) != -1) {
		blog(LOG_WARNING, "Tried to add a filter that was already present on the source");
		pthread_mutex_unlock(&source->filter_mutex);
		return;
	}

	// A source whose type is missing skips the check and accepts any filter.
	if (!source->type_missing &&
	    !zub_filter_fits(filter->info.output_flags, source->info.output_flags)) {
		pthread_mutex_unlock(&source->filter_mutex);
		return;
	}

	// This reference belongs to the list from here on. The caller keeps its own and still has to
	// release it.
	zub_source_t *held = zub_source_get_ref(filter);
	if (!held) {
		pthread_mutex_unlock(&source->filter_mutex);
		filter_valid(held, __func__, "filter");
		return;
	}

	// Linked before it is inserted, so the list never shows a filter without a target. Adding C to
	// [B, A] gives [C, B, A], where C targets B, the former head.
	__atomic_store_n(&held->filter_parent, source, __ATOMIC_RELEASE);
	__atomic_store_n(&held->filter_target,
			 source->filters.num ? source->filters.array[0] : source, __ATOMIC_RELEASE);
	da_insert(source->filters, 0, &held);

	pthread_mutex_unlock(&source->filter_mutex);

	// Sent without the lock, so a handler can call functions that take filter_mutex.
	filter_signal(source, filter, "filter_add");
	blog(LOG_DEBUG, "- filter '%s' (%s) added to source '%s'", filter->context.name,
	     filter->info.id, source->context.name);
}

// Unlinks the filter but does not release the list's reference, which passes to the caller when
// the result is true. On false the filter was not in the list and nothing has changed.
bool zub_source_filter_remove_refless(zub_source_t *source, zub_source_t *filter)
{
	pthread_mutex_lock(&source->filter_mutex);

	ptrdiff_t i = find_filter(source, filter);
	if (i == -1) {
		pthread_mutex_unlock(&source->filter_mutex);
		return false;
	}
	// Closes the gap: removing B from [C, B, A] makes C target A. At position 0 no other filter
	// points to the removed one.
	if (i > 0)
		__atomic_store_n(&source->filters.array[i - 1]->filter_target,
				 filter_target_of(filter), __ATOMIC_RELEASE);
	da_erase(source->filters, (size_t)i);

	pthread_mutex_unlock(&source->filter_mutex);

	filter_signal(source, filter, "filter_remove");
	blog(LOG_DEBUG, "- filter '%s' (%s) removed from source '%s'", filter->context.name,
	     filter->info.id, source->context.name);

	// The callback is handed the parent, so the links may be cleared only after it.
	if (filter->info.filter_remove)
		filter->info.filter_remove(filter->context.data, filter_parent_of(filter));

	__atomic_store_n(&filter->filter_parent, (zub_source_t *)nullptr, __ATOMIC_RELEASE);
	__atomic_store_n(&filter->filter_target, (zub_source_t *)nullptr, __ATOMIC_RELEASE);
	return true;
}

void zub_source_filter_remove(zub_source_t *source, zub_source_t *filter)
{
	if (!filter_valid(source, __func__, "source") || !filter_valid(filter, __func__, "filter"))
		return;
	// Drops the reference the list held. If it was the last one, the filter must not be used after
	// this call.
	if (zub_source_filter_remove_refless(source, filter))
		zub_source_release_internal(filter);
}

static bool async_filter(zub_source_t *filter)
{
	return (filter->info.output_flags & ZUB_SOURCE_ASYNC) != 0;
}

/* The position a move takes the filter at i to, or -1 when it stays. */
static ptrdiff_t move_target(zub_source_t *source, size_t i, enum zub_order_movement movement)
{
	size_t count = source->filters.num;
	bool async = async_filter(source->filters.array[i]);

	switch (movement) {
	// Up means a higher index, nearer to the source. Filters of the other kind, async or not, are
	// stepped over: in [V1, A1, V2] with A1 async, V1 moves to index 2 and the result is [A1, V2,
	// V1].
	case ZUB_MOVE_UP:
		for (size_t j = i + 1; j < count; j++)
			if (async_filter(source->filters.array[j]) == async)
				return (ptrdiff_t)j;
		return -1;
	case ZUB_MOVE_DOWN:
		// Counts from i - 1 down to 0; the test before the decrement keeps the unsigned index from
		// wrapping.
		for (size_t j = i; j-- > 0;)
			if (async_filter(source->filters.array[j]) == async)
				return (ptrdiff_t)j;
		return -1;
	// Moving to either end ignores the async distinction and uses the whole list.
	case ZUB_MOVE_TO_TOP:
		return i + 1 == count ? -1 : (ptrdiff_t)(count - 1);
	case ZUB_MOVE_TO_BOTTOM:
		return i == 0 ? -1 : 0;
	}
	return -1;
}

static void retarget_chain(zub_source_t *source)
{
	// The caller holds filter_mutex. A move can alter several links at once, so all of them are
	// written again.
	for (size_t i = 0; i < source->filters.num; i++) {
		zub_source_t *next =
		    i + 1 < source->filters.num ? source->filters.array[i + 1] : source;
		__atomic_store_n(&source->filters.array[i]->filter_target, next, __ATOMIC_RELEASE);
	}
}

void zub_source_filter_set_order(zub_source_t *source, zub_source_t *filter,
				 enum zub_order_movement movement)
{
	if (!filter_valid(source, __func__, "source") || !filter_valid(filter, __func__, "filter"))
		return;

	pthread_mutex_lock(&source->filter_mutex);
	ptrdiff_t i = find_filter(source, filter);
	ptrdiff_t j = i == -1 ? -1 : move_target(source, (size_t)i, movement);
	if (j != -1) {
		// The target index is the final position, so it needs no correction after the erase.
		// Moving A up in [A, B, C] gives j = 1: erasing leaves [B, C] and inserting gives [B, A,
		// C].
		da_erase(source->filters, (size_t)i);
		da_insert(source->filters, (size_t)j, &filter);
		retarget_chain(source);
	}
	pthread_mutex_unlock(&source->filter_mutex);

	if (j != -1)
		zub_source_signal(source, "reorder_filters");
}

size_t zub_source_filter_count(const zub_source_t *source)
{
	CHECK_SOURCE(0);
	zub_source_t *s = const_cast<zub_source_t *>(source);
	pthread_mutex_lock(&s->filter_mutex);
	size_t count = s->filters.num;
	pthread_mutex_unlock(&s->filter_mutex);
	return count;
}

zub_source_t *zub_source_get_filter_by_name(zub_source_t *source, const char *name)
{
	if (!filter_valid(source, __func__, "source") || !filter_valid(name, __func__, "name"))
		return nullptr;

	zub_source_t *found = nullptr;
	pthread_mutex_lock(&source->filter_mutex);
	for (size_t i = 0; i < source->filters.num; i++) {
		zub_source_t *filter = source->filters.array[i];
		if (filter->context.name && strcmp(filter->context.name, name) == 0) {
			// The reference is taken under the lock, before the filter can be removed. The caller
			// must release the result.
			found = zub_source_get_ref(filter);
			break;
		}
	}
	pthread_mutex_unlock(&source->filter_mutex);
	return found;
}

void zub_source_enum_filters(zub_source_t *source, zub_source_filter_enum_t callback, void *param)
{
	if (!filter_valid(source, __func__, "source") ||
	    !filter_valid(reinterpret_cast<void *>(callback), __func__, "callback"))
		return;

	pthread_mutex_lock(&source->filter_mutex);
	// Goes from the filter next to the source out to the head of the list. The callback runs with
	// filter_mutex held and gets no reference of its own, so it must take one to keep the filter.
	for (size_t i = source->filters.num; i-- > 0;)
		callback(source, source->filters.array[i], param);
	pthread_mutex_unlock(&source->filter_mutex);
}

zub_source_t *zub_filter_get_parent(const zub_source_t *filter)
{
	return filter_valid(filter, __func__, "filter") ? filter_parent_of(filter) : nullptr;
}

zub_source_t *zub_filter_get_target(const zub_source_t *filter)
{
	return filter_valid(filter, __func__, "filter") ? filter_target_of(filter) : nullptr;
}

/* ---------------------------------------------------------------------------------------
 * Copies */

/* name, or "name 2", "name 3"... whichever dst does not have yet (bfree the result). */
static char *unique_filter_name(zub_source_t *dst, const char *name)
{
	struct dstr candidate = {0};
	dstr_copy(&candidate, name ? name : "");
	// Each try is built from the original name, not from the last candidate. With "Gain" and "Gain
	// 2" taken the result is "Gain 3". Every lookup that finds a filter returns a reference, which
	// has to be dropped.
	for (int n = 2;; n++) {
		zub_source_t *taken = zub_source_get_filter_by_name(dst, candidate.array);
		if (!taken)
			break;
		zub_source_release_internal(taken);
		dstr_printf(&candidate, "%s %d", name ? name : "", n);
	}
	return candidate.array;
}

static void add_copy(zub_source_t *dst, zub_source_t *filter, bool private_)
{
	char *name = unique_filter_name(dst, filter->context.name);
	// Carried over separately, as duplicating a source does not copy its enabled state.
	bool enabled = filter->enabled;

	zub_source_t *copy = zub_source_duplicate(filter, name, private_);
	if (copy) {
		zub_source_set_enabled(copy, enabled);
		zub_source_filter_add(dst, copy);
		// The list took its own reference. If the filter was refused, this releases the one
		// remaining from the duplication.
		zub_source_release_internal(copy);
	}
	bfree(name);
}

std::vector<zub_source_t *> zub_source_hold_filters(zub_source_t *source)
{
	std::vector<zub_source_t *> held;
	pthread_mutex_lock(&source->filter_mutex);
	held.reserve(source->filters.num);
	for (size_t i = 0; i < source->filters.num; i++) {
		// A filter that no longer gives out a reference is left out. The caller must release each
		// one returned.
		zub_source_t *filter = zub_source_get_ref(source->filters.array[i]);
		if (filter)
			held.push_back(filter);
	}
	pthread_mutex_unlock(&source->filter_mutex);
	return held;
}

void zub_source_duplicate_filters(zub_source_t *dst, zub_source_t *src, bool private_)
{
	// Working from a snapshot lets the copies be made without the lock on src. It also stays the
	// same length if dst and src are one source.
	std::vector<zub_source_t *> held = zub_source_hold_filters(src);

	/* Adding inserts at position 0, so copying from the last keeps the order. */
	for (size_t i = held.size(); i-- > 0;) {
		add_copy(dst, held[i], private_);
		zub_source_release_internal(held[i]);
	}
}

void zub_source_copy_filters(zub_source_t *dst, zub_source_t *src)
{
	if (!filter_valid(dst, __func__, "dst") || !filter_valid(src, __func__, "src"))
		return;
	// Copies become private or public to match the destination, not the origin.
	zub_source_duplicate_filters(dst, src, dst->context.private_);
}

void zub_source_copy_single_filter(zub_source_t *dst, zub_source_t *filter)
{
	if (!filter_valid(dst, __func__, "dst") || !filter_valid(filter, __func__, "filter"))
		return;
	if (!zub_filter_fits(filter->info.output_flags, dst->info.output_flags))
		return;
	add_copy(dst, filter, true);
}

/* ---------------------------------------------------------------------------------------
 * Backup and restore */

zub_data_array_t *zub_source_backup_filters(zub_source_t *source)
{
	CHECK_SOURCE(nullptr);

	zub_data_array_t *array = zub_data_array_create();
	pthread_mutex_lock(&source->filter_mutex);
	// Saved in list order, which the restore below relies on to rebuild the same chain.
	for (size_t i = 0; i < source->filters.num; i++) {
		zub_data_t *saved = zub_save_source(source->filters.array[i]);
		zub_data_array_push_back(array, saved);
		zub_data_release(saved);
	}
	pthread_mutex_unlock(&source->filter_mutex);
	return array;
}

// Carries the reference the list held until the restore is over; reused marks entries that a saved
// name has already claimed.
struct old_filter {
	zub_source_t *filter;
	bool reused;
};

/* Each old filter is reused at most once: a name repeated in the array must not put the
 * same filter twice into the chain, where it would become its own target. */
static zub_source_t *take_by_name(std::vector<old_filter> &old, const char *name)
{
	if (!name)
		return nullptr;
	for (old_filter &entry : old) {
		zub_source_t *filter = entry.filter;
		if (!filter->context.name || strcmp(filter->context.name, name) != 0)
			continue;
		// A second saved entry with this name gets null here, and the caller loads a fresh filter
		// for it.
		if (entry.reused)
			return nullptr;
		entry.reused = true;
		// The new chain needs a reference of its own, because the old one is released for every
		// entry at the end.
		return zub_source_get_ref(filter);
	}
	return nullptr;
}

void zub_source_restore_filters(zub_source_t *source, zub_data_array_t *array)
{
	if (!filter_valid(source, __func__, "source") || !filter_valid(array, __func__, "array"))
		return;

	std::vector<old_filter> old;
	pthread_mutex_lock(&source->filter_mutex);
	for (size_t i = 0; i < source->filters.num; i++) {
		zub_source_t *filter = source->filters.array[i];
		__atomic_store_n(&filter->filter_parent, (zub_source_t *)nullptr, __ATOMIC_RELEASE);
		__atomic_store_n(&filter->filter_target, (zub_source_t *)nullptr, __ATOMIC_RELEASE);
		old.push_back({filter, false});
	}
	// Empties the list without releasing anything, as the references now belong to old.
	da_resize(source->filters, 0);

	std::vector<zub_source_t *> rebuilt;
	size_t count = zub_data_array_count(array);
	for (size_t i = 0; i < count; i++) {
		zub_data_t *saved = zub_data_array_item(array, i);
		zub_source_t *filter = take_by_name(old, zub_data_get_string(saved, "name"));
		if (!filter)
			filter = zub_load_private_source(saved);
		zub_data_release(saved);
		// An entry that fails to load is skipped, and its neighbours are linked to each other.
		if (!filter)
			continue;

		// The target of a filter is known only when the next one arrives. For saved entries [B,
		// A], B is linked when A is reached, and A gets the source after the loop.
		if (!rebuilt.empty())
			__atomic_store_n(&rebuilt.back()->filter_target, filter, __ATOMIC_RELEASE);
		__atomic_store_n(&filter->filter_parent, source, __ATOMIC_RELEASE);
		rebuilt.push_back(filter);
	}
	if (!rebuilt.empty())
		__atomic_store_n(&rebuilt.back()->filter_target, source, __ATOMIC_RELEASE);

	for (zub_source_t *filter : rebuilt)
		da_push_back(source->filters, &filter);
	pthread_mutex_unlock(&source->filter_mutex);

	/* Outside the lock, so that destroying an unused filter never runs under it. */
	for (old_filter &entry : old)
		zub_source_release_internal(entry.filter);
}
