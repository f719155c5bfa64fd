/* Entry of the CoreAudio AAC module: loads the converter library and, only when every
 * function is there, registers "CoreAudio_AAC". */
#include "ca-encoder.h"
#include "ca-library.h"
#include "util/base.h"
#include "zub-module.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *zub_module_description(void)
{
	return "Apple CoreAudio based encoder";
}

bool zub_module_load(void)
{
	if (!ca_library_load()) {
		blog(LOG_WARNING, CA_MODULE_PREFIX "CoreAudio AAC encoder not installed on the "
						   "system or couldn't be loaded");
		return true;
	}
	blog(LOG_INFO, CA_MODULE_PREFIX "Adding CoreAudio AAC encoder");
	zub_register_encoder(&ca_aac_info);
	return true;
}

void zub_module_unload(void)
{
	ca_library_unload();
}
