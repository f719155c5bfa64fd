/* Entry of the FFmpeg media module.  For now it registers the FFmpeg audio encoders and
 * the muxer outputs, and serves the module's texts. */
#include "ffmpeg-media.h"
#include "ffmpeg-audio-encoders.h"
#include "ffmpeg-mux.h"
#include "ffmpeg-source.h"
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
	zub_register_source(&ffmpeg_source_info);
	zub_register_encoder(&aac_encoder_info);
	zub_register_encoder(&opus_encoder_info);
	zub_register_output(&ffmpeg_muxer);
	zub_register_output(&ffmpeg_mpegts_muxer);
	zub_register_output(&replay_buffer);
	zub_register_output(&ffmpeg_hls_muxer);
	return true;
}
