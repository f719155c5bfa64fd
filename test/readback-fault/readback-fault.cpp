/*
 * Overwrites the core's function pointer for mapping stage surfaces with a stub that returns false
 * and leaves its outputs untouched.
 */
#include "readback-fault.h"

#include <graphics/graphics-internal.h>
#include <zub-video.h>

namespace
{
bool FailingStageMap(gs_stagesurf_t *, uint8_t **, uint32_t *)
{
	return false;
}
} // namespace

bool FailReadBacks()
{
	zub_enter_graphics();
	graphics_t *graphics = gs_get_context();
	if (graphics)
		graphics->exports.gs_stagesurface_map = FailingStageMap;
	zub_leave_graphics();
	return graphics != nullptr;
}
