// Weak stand-ins of the source operations that views and the graphics thread call, for a
// core built without the source objects: sources then show no video and never count as
// removed.  The source objects' own definitions take their place at link time.
#include "zub-source-entries.h"
#include "util/base.h"

extern "C" {

__attribute__((weak)) void zub_source_video_tick(zub_source_t *source, float seconds)
{
	UNUSED_PARAMETER(source);
	UNUSED_PARAMETER(seconds);
}

__attribute__((weak)) void zub_source_video_render(zub_source_t *source)
{
	UNUSED_PARAMETER(source);
}

__attribute__((weak)) bool zub_source_removed(const zub_source_t *source)
{
	return !source;
}

__attribute__((weak)) void zub_source_activate(zub_source_t *source, int view)
{
	UNUSED_PARAMETER(source);
	UNUSED_PARAMETER(view);
}

__attribute__((weak)) void zub_source_deactivate(zub_source_t *source, int view)
{
	UNUSED_PARAMETER(source);
	UNUSED_PARAMETER(view);
}
}
