/* The settings and the settings form that both NVENC encoder types share. */
#pragma once

#include "zub.h"

/* Defaults of every NVENC key ("rate_control" "CBR", "bitrate" 2500, "max_bitrate" 5000,
 * "cqp" 20, "keyint_sec" 0, "preset" "hq", "profile" "high", "psycho_aq" true, "gpu" 0,
 * "bf" 2, "repeat_headers" false).  Start-up or UI thread. */
void nvenc_defaults(zub_data_t *settings);

/* The settings form; direct adds the look-ahead and the hidden repeat-headers switches
 * that only the texture encoder reads.  Changing "rate_control" shows the bitrate keys
 * the mode uses and, in lossless mode, leaves only the "mq" and "hp" presets enabled. */
zub_properties_t *nvenc_properties_internal(bool direct);
