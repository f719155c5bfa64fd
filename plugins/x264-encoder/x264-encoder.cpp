/* Entry of the x264 encoder module: registers "zub_x264" and serves the module's texts. */
#include "zub-x264.h"
#include "zub-module.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *zub_module_description(void)
{
	return "x264 based encoder";
}

bool zub_module_load(void)
{
	zub_register_encoder(&x264_encoder_info);
	return true;
}
