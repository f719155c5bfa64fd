/* The simple-output encoders after the modules are loaded: "x264" defaults and the
 * replacement of a hardware encoder whose type is not registered.  Widget-free: the
 * registered types come from a callback. */
#pragma once

#include <util/config-file.h>

#include <functional>

/* Sets the defaults [SimpleOutput] "StreamEncoder" and "RecEncoder" to "x264". */
void ApplySimpleEncoderDefaults(config_t *profile);

/* Rewrites [SimpleOutput] "StreamEncoder" and "RecEncoder" to "x264" when they name
 * "qsv" without "zub_qsv11", "nvenc" without "ffmpeg_nvenc" or "amd" without
 * "amd_amf_h264" (hasType answers for a type id), and saves the profile safely when
 * either changed.  True when one changed. */
bool FallBackSimpleEncoders(config_t *profile, const std::function<bool(const char *)> &hasType);
