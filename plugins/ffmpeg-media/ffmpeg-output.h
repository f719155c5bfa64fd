/* The output type "ffmpeg_output": a raw output that encodes and muxes in-process with
 * libavcodec and libavformat, on a write thread of its own.  Used for lossless
 * recordings and for any libavformat target (files and stream URLs, RTMP included). */
#pragma once

#include "zub.h"

/* The record for the module entry (video, audio, multi-track, can pause).  start returns
 * at once and connects on a start thread (a failure stops with code -2 and sets the last
 * error); a failed write stops with -7 when the disk is full, else -4. */
ZUB_EXTERN_C_BEGIN
extern const struct zub_output_info ffmpeg_output_info;
ZUB_EXTERN_C_END
