/* Entry of the x11-capture module: it stands in for the screen, window and game capture
 * types that no deliverable provides, over Xlib with MIT-SHM and XFixes. */
#include "capture-types.h"

#include <util/base.h>
#include <zub-module.h>

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *zub_module_description(void)
{
	return "X11 screen, window and game capture (stand-in)";
}

bool zub_module_load(void)
{
	blog(LOG_INFO, "[x11-capture] stand-in for the screen, window and game capture types: "
		       "X11 screen and window copies");
	zub_register_source(&monitor_capture_info);
	zub_register_source(&window_capture_info);
	zub_register_source(&game_capture_info);
	return true;
}
