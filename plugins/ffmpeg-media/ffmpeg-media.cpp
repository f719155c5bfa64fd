/* Entry of the FFmpeg media module: the module exports, its texts and the registration
 * of its source, outputs and encoders. */
#include "ffmpeg-media.h"
#include "ffmpeg-register.h"
#include "zox-nvenc.h"
#include "zub-module.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *ffmpeg_text(const char *key)
{
	return module_text(key);
}

const char *zub_module_description(void)
{
	return "FFmpeg based sources/outputs/encoders";
}

bool zub_module_load(void)
{
	ffmpeg_media_register_types(ffmpeg_media_system_probe());
	return true;
}

void zub_module_unload(void)
{
	zox_nvenc_lock_free();
}
