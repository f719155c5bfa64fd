/* The core's callback counts, read from its internals.  Only the interface thread adds and
 * removes callbacks; the graphics thread only reads them. */
#include "core-callbacks.h"

#include "core/context/zub-internal.h"

size_t tick_callback_count()
{
	return zub->data.tick_callbacks.num;
}

size_t render_callback_count()
{
	return zub->data.draw_callbacks.num;
}
