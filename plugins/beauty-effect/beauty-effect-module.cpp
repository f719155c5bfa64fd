/* Entry of the beauty-effect module: the exports, its text table and the registration of
 * the beauty filter. */
#include "beauty-effect-filter.h"

#include <zub-module.h>

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *zub_module_description(void)
{
	return "Tavi美颜";
}

bool zub_module_load(void)
{
	zub_register_source(&beauty_effect_filter_info);
	return true;
}
