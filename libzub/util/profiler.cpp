// Profiler sections: per-thread call trees, roots, and merging into statistics.
#include "profiler-internal.h"
#include "profiler-time-map.h"
#include "base.h"
#include "platform.h"

#include <pthread.h>

// Times nested sections per thread and merges finished trees into shared statistics. profile_start
// pushes a call beneath thread_context and profile_end pops it, working on thread-local state
// until the outermost call ends. end_root then finds the root by name address and folds the tree's
// durations into the matching profile_entry tree. root_mutex guards the on/off switch and the
// roots array, each root's own mutex guards its histograms, and the global lock comes first
// whenever both are held.
struct profile_call {
	const char *name;
	uint64_t start_time;
	uint64_t end_time;
	// Held by value. Only the innermost open call gains children, so growing this array can move
	// finished siblings but not a call that is still open.
	DARRAY(profile_call) children;
	profile_call *parent;
};

struct profile_entry {
	const char *name;
	time_count_map times;
	// Written by profile_register_root under the global lock only, read by merges under
	// the root's lock; hence the atomic access.
	uint64_t expected_time_between_calls;
	time_count_map times_between_calls;
	DARRAY(profile_entry) children;
};

namespace {

// The statistics entry is allocated on its own: a merge works on it after the global lock
// is released, while other threads may grow (and so move) the roots array.
struct profile_root_entry {
	// Allocated on its own because growing the roots array moves its elements, and a pthread mutex
	// must keep its address while in use.
	pthread_mutex_t *mutex;
	const char *name;
	profile_entry *entry;
	profile_call *prev_call;
};

// Statically initialised and never destroyed, so a thread that ends a root after
// profiler_free still finds a valid lock (and a disabled profiler).
pthread_mutex_t root_mutex = PTHREAD_MUTEX_INITIALIZER;
bool enabled = false;
DARRAY(profile_root_entry) root_entries;

// Cleared when this thread notices that the profiler is off, so later sections return without
// taking the global lock; profile_reenable_thread sets it again.
thread_local bool thread_enabled = true;
thread_local profile_call *thread_context = nullptr;

// Rounds to the nearest microsecond: 1499 ns gives 1, 1500 ns gives 2.
uint64_t ns_to_us(uint64_t ns)
{
	return (ns + 500) / 1000;
}

uint64_t get_expected(const profile_entry *entry)
{
	return __atomic_load_n(&entry->expected_time_between_calls, __ATOMIC_RELAXED);
}

void free_call_children(profile_call *call)
{
	for (size_t i = 0; i < call->children.num; i++)
		free_call_children(&call->children.array[i]);
	da_free(call->children);
}

void free_call_tree(profile_call *root)
{
	if (!root)
		return;
	free_call_children(root);
	bfree(root);
}

void free_entry(profile_entry *entry)
{
	for (size_t i = 0; i < entry->children.num; i++)
		free_entry(&entry->children.array[i]);
	time_count_map_free(&entry->times);
	time_count_map_free(&entry->times_between_calls);
	da_free(entry->children);
}

// Matches the address of the name, not its text, so equal strings at two addresses make two
// entries. The result holds only until the same parent gains another child.
profile_entry *find_child_entry(profile_entry *entry, const char *name)
{
	for (size_t i = 0; i < entry->children.num; i++) {
		if (entry->children.array[i].name == name)
			return &entry->children.array[i];
	}
	profile_entry *child = static_cast<profile_entry *>(da_push_back_new(entry->children));
	child->name = name;
	return child;
}

// Caller holds the global lock.
profile_root_entry *get_root_entry(const char *name)
{
	for (size_t i = 0; i < root_entries.num; i++) {
		if (root_entries.array[i].name == name)
			return &root_entries.array[i];
	}

	profile_root_entry *r = static_cast<profile_root_entry *>(da_push_back_new(root_entries));
	r->mutex = static_cast<pthread_mutex_t *>(bmalloc(sizeof(pthread_mutex_t)));
	pthread_mutex_init(r->mutex, nullptr);
	r->name = name;
	r->entry = static_cast<profile_entry *>(bzalloc(sizeof(profile_entry)));
	r->entry->name = name;
	return r;
}

void add_time(time_count_map *map, uint64_t time)
{
	// Moves at most eight old entries per recorded time, spreading the cost of a growth: twelve
	// left-over entries are gone after two additions.
	time_count_map_migrate(map, 8);
	time_count_map_add(map, time, 1);
}

// Walks the call tree and the statistics tree in step, creating missing entries. Children get a
// null prev_call, so intervals are recorded for roots alone.
void merge_call(const profile_call *call, profile_entry *entry, const profile_call *prev_call)
{
	for (size_t i = 0; i < call->children.num; i++) {
		const profile_call *child = &call->children.array[i];
		merge_call(child, find_child_entry(entry, child->name), nullptr);
	}

	if (get_expected(entry) && prev_call)
		add_time(&entry->times_between_calls,
			 ns_to_us(call->start_time - prev_call->start_time));

	add_time(&entry->times, ns_to_us(call->end_time - call->start_time));
}

void end_root(profile_call *call)
{
	pthread_mutex_lock(&root_mutex);
	if (!enabled) {
		pthread_mutex_unlock(&root_mutex);
		thread_enabled = false;
		free_call_tree(call);
		return;
	}

	profile_root_entry *r = get_root_entry(call->name);
	pthread_mutex_t *mutex = r->mutex;
	profile_entry *entry = r->entry;
	profile_call *prev_call = r->prev_call;
	r->prev_call = call;

	// Taking the root's lock before releasing the global one keeps merges in the order in which
	// prev_call was swapped. The next thread to end this root receives this tree as its prev_call
	// and must wait here, so it can't free the tree during this merge.
	pthread_mutex_lock(mutex);
	pthread_mutex_unlock(&root_mutex);
	merge_call(call, entry, prev_call);
	pthread_mutex_unlock(mutex);

	free_call_tree(prev_call);
}

void close_section(profile_call *call, uint64_t end_time)
{
	call->end_time = end_time;
	// Popped before end_root, which gives the call away; another thread may free it soon after.
	thread_context = call->parent;
	if (!call->parent)
		end_root(call);
}

} // namespace

// Threads that switched themselves off meanwhile stay off until they call profile_reenable_thread.
void profiler_start(void)
{
	pthread_mutex_lock(&root_mutex);
	enabled = true;
	pthread_mutex_unlock(&root_mutex);
}

// Keeps the collected statistics, so a snapshot can still be taken; roots that end afterwards are
// discarded.
void profiler_stop(void)
{
	pthread_mutex_lock(&root_mutex);
	enabled = false;
	pthread_mutex_unlock(&root_mutex);
}

void profiler_free(void)
{
	DARRAY(profile_root_entry) old_roots;

	pthread_mutex_lock(&root_mutex);
	enabled = false;
	old_roots.da = root_entries.da;
	da_init(root_entries);
	pthread_mutex_unlock(&root_mutex);

	// No new merge can reach these roots, and one already under way holds its root's lock, since
	// end_root takes that before releasing the global lock.
	for (size_t i = 0; i < old_roots.num; i++) {
		profile_root_entry *r = &old_roots.array[i];
		// A merge of this root that started before the roots were taken out finishes
		// first.
		pthread_mutex_lock(r->mutex);
		pthread_mutex_unlock(r->mutex);
		pthread_mutex_destroy(r->mutex);
		bfree(r->mutex);

		free_call_tree(r->prev_call);
		free_entry(r->entry);
		bfree(r->entry);
	}
	da_free(old_roots);
}

// Takes nanoseconds and stores microseconds; registering the same name again overwrites the
// interval.
void profile_register_root(const char *name, uint64_t expected_time_between_calls)
{
	pthread_mutex_lock(&root_mutex);
	if (enabled) {
		profile_root_entry *r = get_root_entry(name);
		__atomic_store_n(&r->entry->expected_time_between_calls,
				 ns_to_us(expected_time_between_calls), __ATOMIC_RELAXED);
	} else {
		thread_enabled = false;
	}
	pthread_mutex_unlock(&root_mutex);
}

void profile_reenable_thread(void)
{
	if (thread_enabled)
		return;
	pthread_mutex_lock(&root_mutex);
	thread_enabled = enabled;
	pthread_mutex_unlock(&root_mutex);
}

void profile_start(const char *name)
{
	if (!thread_enabled)
		return;

	profile_call *call;
	if (thread_context) {
		call = static_cast<profile_call *>(da_push_back_new(thread_context->children));
		call->parent = thread_context;
	} else {
		call = static_cast<profile_call *>(bzalloc(sizeof(profile_call)));
	}
	call->name = name;
	thread_context = call;
	// Read last so that the bookkeeping above is not part of the measured time.
	call->start_time = os_gettime_ns();
}

void profile_end(const char *name)
{
	uint64_t end_time = os_gettime_ns();
	if (!thread_enabled)
		return;

	profile_call *call = thread_context;
	if (!call) {
		blog(LOG_ERROR, "Called profile end with no active profile");
		return;
	}

	if (!call->name)
		call->name = name;

	if (call->name != name) {
		blog(LOG_ERROR,
		     "Called profile end with mismatching name: start(\"%s\"[%p]) <-> end(\"%s\"[%p])",
		     call->name, (const void *)call->name, name ? name : "(null)",
		     (const void *)name);

		// With A, B and C open, ending B closes C and then B at the same end time. A name that
		// isn't open leaves the stack as it was.
		profile_call *ancestor = call->parent;
		while (ancestor && ancestor->name != name)
			ancestor = ancestor->parent;
		if (!ancestor)
			return;

		// Everything inside the named section is nested, so closing it only pops.
		while (thread_context != ancestor)
			close_section(thread_context, end_time);
		call = ancestor;
	}

	close_section(call, end_time);
}

/* --- snapshot copies, here because they read the statistics records --------------- */

namespace {

void copy_map(time_count_map *map, profiler_time_entries_t *out, uint64_t *min_time,
	      uint64_t *max_time, uint64_t *overall)
{
	// Until this is done, a time can have part of its count in the old slot array and part in the
	// current one, and the scan below reads just the latter.
	time_count_map_migrate_all(map);

	*min_time = UINT64_MAX;
	*max_time = 0;
	*overall = 0;
	da_reserve(*out, map->occupied);
	for (size_t i = 0; i < map->size; i++) {
		const time_count_slot &slot = map->entries[i];
		if (slot.probes == 0)
			continue;
		profiler_time_count tc = {slot.time, slot.count};
		da_push_back(*out, &tc);
		if (slot.time < *min_time)
			*min_time = slot.time;
		if (slot.time > *max_time)
			*max_time = slot.time;
		*overall += slot.count;
	}
}

} // namespace

void profile_entry_copy(profile_entry *entry, profiler_snapshot_entry_t *out)
{
	// Borrowed, not copied: the name string must outlive the snapshot.
	out->name = entry->name;
	copy_map(&entry->times, &out->times, &out->min_time, &out->max_time, &out->overall_count);

	out->expected_time_between_calls = get_expected(entry);
	if (out->expected_time_between_calls)
		copy_map(&entry->times_between_calls, &out->times_between_calls,
			 &out->min_time_between_calls, &out->max_time_between_calls,
			 &out->overall_between_calls_count);

	da_reserve(out->children, entry->children.num);
	for (size_t i = 0; i < entry->children.num; i++) {
		auto *child = static_cast<profiler_snapshot_entry_t *>(da_push_back_new(out->children));
		profile_entry_copy(&entry->children.array[i], child);
	}
}

// Holds the global lock throughout the copy, so no root can be added or begin a merge meanwhile.
profiler_snapshot_t *profile_snapshot_create(void)
{
	auto *snap = static_cast<profiler_snapshot_t *>(bzalloc(sizeof(profiler_snapshot_t)));

	pthread_mutex_lock(&root_mutex);
	da_reserve(snap->roots, root_entries.num);
	for (size_t i = 0; i < root_entries.num; i++) {
		profile_root_entry *r = &root_entries.array[i];
		auto *out = static_cast<profiler_snapshot_entry_t *>(da_push_back_new(snap->roots));
		pthread_mutex_lock(r->mutex);
		profile_entry_copy(r->entry, out);
		pthread_mutex_unlock(r->mutex);
	}
	pthread_mutex_unlock(&root_mutex);

	// Sorting touches just the copies, so it can wait until the locks are released.
	for (size_t i = 0; i < snap->roots.num; i++)
		profile_snapshot_entry_sort(&snap->roots.array[i]);
	return snap;
}
