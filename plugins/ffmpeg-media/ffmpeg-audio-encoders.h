/* The FFmpeg audio encoder types: AAC with FFmpeg's "aac" encoder and Opus with "libopus"
 * (or FFmpeg's own "opus" when libopus is absent). */
#pragma once

#include "zub.h"

ZUB_EXTERN_C_BEGIN

/* Audio encoders "ffmpeg_aac" (codec "AAC") and "ffmpeg_opus" (codec "opus").  create
 * runs on the thread that starts the output, encode on the core's audio encode path;
 * there is no update: settings cannot change while encoding. */
extern const struct zub_encoder_info aac_encoder_info;
extern const struct zub_encoder_info opus_encoder_info;

ZUB_EXTERN_C_END
