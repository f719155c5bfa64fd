// Snapshot lookups for the profiler tests.
#pragma once

#include "util/profiler.h"

#include <vector>

// Names are compared by pointer, not by text, so pass the same pointer that was given to the
// profiler; an equal string stored elsewhere is not found. Returns null when no root matches.
inline profiler_snapshot_entry_t *find_root(profiler_snapshot_t *snap, const char *name)
{
	struct ctx {
		const char *name;
		profiler_snapshot_entry_t *found;
	} c = {name, nullptr};
	profiler_snapshot_enumerate_roots(
		snap,
		[](void *p, profiler_snapshot_entry_t *e) {
			auto *c = static_cast<ctx *>(p);
			if (profiler_snapshot_entry_name(e) != c->name)
				return true;
			c->found = e;
			// Returning false ends the enumeration at the first match.
			return false;
		},
		&c);
	return c.found;
}

// Collects the direct children only, in enumeration order; call it again on a child to go deeper.
inline std::vector<profiler_snapshot_entry_t *> children_of(profiler_snapshot_entry_t *entry)
{
	std::vector<profiler_snapshot_entry_t *> out;
	profiler_snapshot_enumerate_children(
		entry,
		[](void *p, profiler_snapshot_entry_t *e) {
			static_cast<std::vector<profiler_snapshot_entry_t *> *>(p)->push_back(e);
			return true;
		},
		&out);
	return out;
}

// A snapshot holding only the given roots (the process collects every test's roots).
inline profiler_snapshot_t *snapshot_of(std::vector<const char *> names)
{
	profiler_snapshot_t *snap = profile_snapshot_create();
	profiler_snapshot_filter_roots(
		snap,
		[](void *p, const char *name, bool *remove) {
			// Each root is marked for removal unless its name pointer is in the list, so an empty
			// list leaves no roots.
			auto *keep = static_cast<std::vector<const char *> *>(p);
			*remove = true;
			for (const char *k : *keep)
				if (k == name)
					*remove = false;
			return true;
		},
		&names);
	return snap;
}
