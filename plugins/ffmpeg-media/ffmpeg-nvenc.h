/* The encoder type "ffmpeg_nvenc": H.264 on NVIDIA GPUs through FFmpeg's NVENC encoder
 * ("h264_nvenc", or "nvenc_h264" in older builds), fed with raw frames the core has
 * converted on the CPU side.  It is also the fallback of the direct texture encoder. */
#pragma once

#include "zub.h"

struct AVCodecContext;

/* The record for the module entry (caps: dynamic bitrate and internal).  create runs where
 * the output starts its encoders and returns null with the encoder's last error set when
 * FFmpeg has no NVENC encoder or the codec does not open; encode and update run on the
 * core's video encode thread. */
ZUB_EXTERN_C_BEGIN
extern struct zub_encoder_info nvenc_encoder_info;
ZUB_EXTERN_C_END

/* Builds an instance; with "psycho_aq" on, one more try without it when the first fails
 * (logged).  Null on failure.  Also the target of the direct encoder's fallback. */
void *ffmpeg_nvenc_create(zub_data_t *settings, zub_encoder_t *encoder);

/* Writes the settings into an NVENC codec context (private options, rate control,
 * size, time base, format, colour and GOP) and logs them; psycho_aq sets both adaptive
 * quantisation switches.  encoder gives name, size and the pipeline.  Returns the GPU
 * index set.  The encode thread or a test, before the codec opens. */
int nvenc_apply_settings(struct AVCodecContext *context, zub_data_t *settings,
			 zub_encoder_t *encoder, bool psycho_aq);
