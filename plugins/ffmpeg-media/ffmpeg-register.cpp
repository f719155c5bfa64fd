/* The module's registrations and the checks that decide which encoders are offered. */
#include "ffmpeg-register.h"
#include "ffmpeg-audio-encoders.h"
#include "ffmpeg-av1.h"
#include "ffmpeg-mux.h"
#include "ffmpeg-nvenc.h"
#include "ffmpeg-output.h"
#include "ffmpeg-source.h"
#include "nvenc-check.h"
#include "zox-nvenc.h"

#include "util/base.h"
#include "zub.h"
#include "util/platform.h"
#include "util/profiler.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace
{

/* Windows 7 (6.1): the last version without the direct texture encoder. */
constexpr uint32_t kLastVersionWithoutDirectNvenc = 0x0601;

bool ffmpeg_has_encoder(const char *name)
{
	return avcodec_find_encoder_by_name(name) != nullptr;
}

const struct ffmpeg_media_probe system_probe = {ffmpeg_has_encoder, nvenc_supported};

void register_nvenc(const struct ffmpeg_media_probe *probe)
{
	profile_start("nvenc_check");
	const bool ffmpeg_nvenc =
	    probe->has_encoder("nvenc_h264") || probe->has_encoder("h264_nvenc");
	if (ffmpeg_nvenc && probe->nvenc_supported()) {
		blog(LOG_INFO, "NVENC supported");
		/* Without the direct encoder the FFmpeg one is offered in the lists; with it,
		 * the FFmpeg one stays internal as its fallback. */
		if (get_win_ver_int() <= kLastVersionWithoutDirectNvenc) {
			nvenc_encoder_info.caps &= ~(uint32_t)ZUB_ENCODER_CAP_INTERNAL;
		} else {
			zox_nvenc_lock_init();
			zub_register_encoder(&zox_nvenc_info);
		}
		zub_register_encoder(&nvenc_encoder_info);
	}
	profile_end("nvenc_check");
}

} // namespace

const struct ffmpeg_media_probe *ffmpeg_media_system_probe(void)
{
	return &system_probe;
}

void ffmpeg_media_register_types(const struct ffmpeg_media_probe *probe)
{
	zub_register_source(&ffmpeg_source_info);

	zub_register_output(&ffmpeg_output_info);
	zub_register_output(&ffmpeg_muxer_info);
	zub_register_output(&ffmpeg_mpegts_muxer_info);
	zub_register_output(&ffmpeg_hls_muxer_info);
	zub_register_output(&replay_buffer_info);

	zub_register_encoder(&aac_encoder_info);
	if (probe->has_encoder("libsvtav1"))
		zub_register_encoder(&svt_av1_encoder_info);
	if (probe->has_encoder("libaom-av1"))
		zub_register_encoder(&aom_av1_encoder_info);
	zub_register_encoder(&opus_encoder_info);

	register_nvenc(probe);
}
