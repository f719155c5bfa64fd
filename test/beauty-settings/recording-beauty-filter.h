/* A recording "beauty_effect_filter" for the model's tests: a video filter that, in its
 * update callback on the graphics thread, walks the command object "beauty" in the
 * order of the filter's table, lowers every raised flag and records the flag with a copy
 * of its payload; it draws its parent unchanged. */
#pragma once

#include <zub-source.h>
#include <zub-source-filters.h>

#include <string>
#include <vector>

/* One applied command: its flag and the payload read (compact JSON of the values, "" for
 * "remove_makeupList"). */
struct AppliedCommand {
	std::string flag;
	std::string payload;
};

/* One update callback with at least one raised flag. */
using CommandPass = std::vector<AppliedCommand>;

/* immediate: registered without the video flag, so the core hands every update to the
 * filter at once on the caller's thread (one pass per model call) instead of at the next
 * video tick. */
void register_recording_beauty_filter(bool immediate = false);
/* Every pass recorded so far (a copy), and the number of update callbacks. */
std::vector<CommandPass> recorded_passes();
int recorded_updates();
void clear_recorded_passes();
