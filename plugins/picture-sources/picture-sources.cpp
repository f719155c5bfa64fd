/* Entry of the picture-sources module: exports, the text table and the registration of
 * the image, colour and slideshow types in their fixed order. */
#include "color-source.h"
#include "image-source.h"
#include "slideshow.h"

#include "zub-module.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *zub_module_description(void)
{
	return "Image/color/slideshow sources";
}

bool zub_module_load(void)
{
	zub_register_source(&image_source_info);
	zub_register_source(&color_source_info_v1);
	zub_register_source(&color_source_info_v2);
	zub_register_source(&color_source_info_v3);
	zub_register_source(&slideshow_info);
	return true;
}
