/* Entry of the scene-transitions module: exports, the text table and the registration of
 * the seven transition types in their fixed order. */
#include "transition-common.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *zub_module_description(void)
{
	return "ZUB core transitions";
}

bool zub_module_load(void)
{
	zub_register_source(&cut_transition);
	zub_register_source(&fade_transition);
	zub_register_source(&swipe_transition);
	zub_register_source(&slide_transition);
	zub_register_source(&stinger_transition);
	zub_register_source(&fade_to_color_transition);
	zub_register_source(&luma_wipe_transition);
	return true;
}
