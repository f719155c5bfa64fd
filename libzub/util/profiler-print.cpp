// Printing profiler snapshots to the log as indented trees.
#include "profiler-internal.h"
#include "base.h"
#include "dstr.h"

#include <cmath>

namespace {

// The space between each number and its unit is a no-break space (U+00A0).
#define MS "\xC2\xA0ms"

// Logs a snapshot as a tree, one line per entry, in one of two styles. print_snapshot takes a
// snapshot of its own when given none, and print_tree walks each root depth first, drawing the
// branches from a bit mask and asking make_line for the text. results_line reports durations;
// between_calls_line reports how closely the start intervals keep to the expected one. Both find
// percentiles by walking the time lists from the largest value, so they need a sorted snapshot.
double us_to_ms(uint64_t us)
{
	return double(us) / 1000.0;
}

// Bit k - 1 of the mask says that the node at level k on this path has siblings still to come, so
// its vertical line goes on. Depth 2 with mask 1 gives " ┃" and then " ┗"; depth 0 draws nothing.
void make_indent(dstr *indent, unsigned depth, uint64_t mask)
{
	dstr_resize(indent, 0);
	for (unsigned k = 1; k <= depth; k++) {
		bool more = k <= 64 && (mask & (uint64_t(1) << (k - 1))) != 0;
		if (k == depth)
			dstr_cat(indent, more ? " ┣" : " ┗");
		else
			dstr_cat(indent, more ? " ┃" : "  ");
	}
}

// A child with later siblings gets the bit at the parent's depth set; the last child keeps only
// the lower bits. Under a parent at depth 1 with mask 1, the last child gets 1 and an earlier one
// 3.
uint64_t child_mask(uint64_t mask, unsigned depth, bool last)
{
	if (depth >= 64)
		return mask;
	uint64_t bit = uint64_t(1) << depth;
	return last ? (mask & (bit - 1)) : (mask | bit);
}

// The time (walking from the largest) at which the running count first reaches the
// given share of all calls; 0 when none does.
uint64_t time_at_share(const profiler_time_entries_t *times, uint64_t total, double share)
{
	double target = double(total) * share;
	uint64_t sum = 0;
	// With counts 1, 4 and 5 in this order, a share of 0.5 aims at 5 and stops at the second
	// entry.
	for (size_t i = 0; i < times->num; i++) {
		sum += times->array[i].count;
		if (double(sum) >= target)
			return times->array[i].time_delta;
	}
	return 0;
}

void log_line(const dstr *line)
{
	blog(LOG_INFO, "%s", line->array ? line->array : "");
}

template<typename LineFunc>
void print_tree(profiler_snapshot_entry_t *entry, unsigned depth, uint64_t mask,
		uint64_t parent_count, dstr *indent, dstr *line, LineFunc &&make_line)
{
	make_indent(indent, depth, mask);
	// A false return prunes the whole subtree, not just this line.
	if (!make_line(entry, indent->array ? indent->array : "", parent_count, line))
		return;
	log_line(line);

	for (size_t i = 0; i < entry->children.num; i++) {
		bool last = i + 1 == entry->children.num;
		print_tree(&entry->children.array[i], depth + 1, child_mask(mask, depth, last),
			   entry->overall_count, indent, line, make_line);
	}
}

// Sections that never recorded a call (a root registered but not yet run) have no times
// to show, and would print the empty range's sentinels as numbers.
bool results_line(profiler_snapshot_entry_t *entry, const char *indent, uint64_t parent_count,
		  dstr *line)
{
	const uint64_t n = entry->overall_count;
	if (n == 0)
		return false;

	if (entry->min_time == entry->max_time) {
		dstr_printf(line, "%s%s: %g" MS, indent, entry->name, us_to_ms(entry->min_time));
	} else {
		// The list runs from the largest time down, so the 99th percentile is where the slowest 1%
		// of calls has been counted.
		uint64_t p99 = time_at_share(&entry->times, n, 0.01);
		uint64_t median = time_at_share(&entry->times, n, 0.5);
		dstr_printf(line,
			    "%s%s: min=%g" MS ", median=%g" MS ", max=%g" MS
			    ", 99th percentile=%g" MS,
			    indent, entry->name, us_to_ms(entry->min_time), us_to_ms(median),
			    us_to_ms(entry->max_time), us_to_ms(p99));

		const uint64_t expected = entry->expected_time_between_calls;
		if (expected) {
			uint64_t at_or_above = 0;
			for (size_t i = 0; i < entry->times.num; i++) {
				if (entry->times.array[i].time_delta >= expected)
					at_or_above += entry->times.array[i].count;
			}
			// With 5 of 200 calls at or above the expected time, this gives 97.5% below.
			double below = 100.0 * (1.0 - double(at_or_above) / double(n));
			dstr_catf(line, ", %g%% below %g" MS, below, us_to_ms(expected));
		}
	}

	if (parent_count && parent_count != n) {
		double per_parent = double(n) / double(parent_count);
		// Ratios that round to 1.0 at one decimal are left out: 1.04 is silent, 1.06 is shown.
		if (std::lround(per_parent * 10.0) != 10)
			dstr_catf(line, ", %g calls per parent call", per_parent);
	}
	return true;
}

bool between_calls_line(profiler_snapshot_entry_t *entry, const char *indent, uint64_t,
			dstr *line)
{
	const uint64_t expected = entry->expected_time_between_calls;
	const uint64_t m = entry->overall_between_calls_count;
	if (!expected || m == 0)
		return false;

	// For an expected 1000 the band runs from 980 to 1020, both ends included.
	const uint64_t upper = uint64_t(double(expected) * 1.02 + 0.5);
	const uint64_t lower = uint64_t(double(expected) * 0.98);

	// Counted for every case, so a time equal to the upper bound is always "within".
	uint64_t higher_count = 0, within_count = 0, lower_count = 0;
	for (size_t i = 0; i < entry->times_between_calls.num; i++) {
		const profiler_time_count &tc = entry->times_between_calls.array[i];
		if (tc.time_delta > upper)
			higher_count += tc.count;
		else if (tc.time_delta >= lower)
			within_count += tc.count;
		else
			lower_count += tc.count;
	}

	const double total = double(m);
	uint64_t median = time_at_share(&entry->times_between_calls, m, 0.5);
	dstr_printf(line,
		    "%s%s: min=%g" MS ", median=%g" MS ", max=%g" MS
		    ", %g%% within ±2%% of %g" MS " (%g%% lower, %g%% higher)",
		    indent, entry->name, us_to_ms(entry->min_time_between_calls),
		    us_to_ms(median), us_to_ms(entry->max_time_between_calls),
		    100.0 * double(within_count) / total, us_to_ms(expected),
		    100.0 * double(lower_count) / total, 100.0 * double(higher_count) / total);
	return true;
}

template<typename LineFunc>
void print_snapshot(profiler_snapshot_t *snap, const char *title, LineFunc &&make_line)
{
	// Stays null when the caller passed a snapshot, so the release at the end frees just what was
	// created here.
	profiler_snapshot_t *own = snap ? nullptr : profile_snapshot_create();
	if (!snap)
		snap = own;

	dstr indent = {}, line = {};
	blog(LOG_INFO, "%s", title);
	for (size_t i = 0; i < snap->roots.num; i++)
		print_tree(&snap->roots.array[i], 0, 0, 0, &indent, &line, make_line);
	blog(LOG_INFO, "%s", "=================================================");
	dstr_free(&indent);
	dstr_free(&line);

	profile_snapshot_free(own);
}

} // namespace

void profiler_print(profiler_snapshot_t *snap)
{
	print_snapshot(snap, "== Profiler Results =============================", results_line);
}

void profiler_print_time_between_calls(profiler_snapshot_t *snap)
{
	print_snapshot(snap, "== Profiler Time Between Calls ==================",
		       between_calls_line);
}
