/* Entry of the glyph-text module: registers the two versions of the FreeType text source
 * and frees the font index and the FreeType library on unload. */
#include "text-ft2.h"

#include "util/bmem.h"
#include "util/platform.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *zub_module_description(void)
{
	return "FreeType2 text source";
}

bool zub_module_load(void)
{
	char *config = zub_module_get_config_path(zub_current_module(), nullptr);
	if (config) {
		os_mkdirs(config);
		bfree(config);
	}
	zub_register_source(&freetype2_source_info_v1);
	zub_register_source(&freetype2_source_info_v2);
	return true;
}

void zub_module_unload(void)
{
	ft2_module_unload();
}
