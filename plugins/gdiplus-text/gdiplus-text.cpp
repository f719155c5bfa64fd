/* Entry of the gdiplus-text module: registers the text source and starts the text layer
 * that all its sources share. */
#include "text-callbacks.h"

#include "zub.h"
#include "gdiplus.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *zub_module_description(void)
{
	return "Windows GDI+ text source";
}

bool zub_module_load(void)
{
	text_gdiplus_register();
	gdip::startup();
	return true;
}

void zub_module_unload(void)
{
	gdip::shutdown();
}
