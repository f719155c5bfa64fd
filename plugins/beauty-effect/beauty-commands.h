/* BeautyEffect::UpdateBeautyConfig: turns the command object "beauty" in the filter's
 * settings into effect engine calls.  Each raised flag ("set_..."; "remove_makeupList" is
 * its own flag) is lowered in the same shared object before its payload is read, so every
 * command is applied once.  The on/off switch and the engine start are applied at once;
 * the other commands wait, flags raised, until the engine is initialised.  Runs on its
 * caller's thread (create: the creating thread; update and render: the graphics
 * thread); it only queues engine tasks, except the engine start, which blocks. */
#pragma once

#include <zub-data.h>

struct beauty_effect_filter_data;

namespace BeautyEffect
{
/* True when some command was applied.  Sets the filter's `applied` after a pass with
 * the engine initialised. */
bool UpdateBeautyConfig(beauty_effect_filter_data *filter, zub_data_t *settings);
} // namespace BeautyEffect
