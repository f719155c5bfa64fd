/* The "zub_x264" encoder type: the record the module registers. */
#pragma once

#include "zub.h"

ZUB_EXTERN_C_BEGIN

/* Video encoder "zub_x264", codec "h264", dynamic bitrate.  Its callbacks run as the
 * core's encoder contract says: create on the thread that starts the output, encode and
 * update on the encode thread, one call at a time per instance. */
extern const struct zub_encoder_info x264_encoder_info;

ZUB_EXTERN_C_END
