/* The core's video and audio reset parameters as the main window builds them from the
 * profile and the global settings, the repair of missing sizes, the widths the core gets
 * (multiples of 32) and the start-up failure text of each reset code.  Widget-free. */
#pragma once

#include <zub-video.h>
#include <util/config-file.h>

/* [Video] "ColorFormat" without regard to case: "I420", "NV12", "I444", else RGBA. */
enum video_format OutputFormatOf(const char *name);
/* [Video] "ColorSpace": "601" BT.601, else BT.709. */
enum video_colorspace ColorSpaceOf(const char *name);
/* [Video] "ColorRange": "Full" full, else partial. */
enum video_range_type ColorRangeOf(const char *name);
/* [Video] "ScaleType": "bilinear", "lanczos", else bicubic. */
enum zub_scale_type ScaleTypeOf(const char *name);
/* [Audio] "ChannelSetup": "Mono", "2.1", "4.0", "4.1", "5.1", "7.1", else stereo. */
enum speaker_layout SpeakerLayoutOf(const char *name);

/* The audio reset parameters of the profile ([Audio] "SampleRate", "ChannelSetup"). */
zub_audio_info AudioInfoFromProfile(config_t *profile);

/* Fills ovi from the profile (sizes, frame rate, format, colour) and the global settings
 * (adapter) for the backend library module (borrowed).  A base size with a 0 becomes 960
 * x 720 and an output size with a 0 the base size; both repairs are written into the
 * profile (in memory).  The widths handed to the core are then raised to the next
 * multiple of 32 while the profile keeps its own values. */
void FillVideoInfo(config_t *profile, config_t *global, const char *module, zub_video_info &ovi);

/* The next multiple of 32 at or above value. */
uint32_t AlignTo32(uint32_t value);

/* The text that ends start-up for a failed video reset code (never 0). */
const char *VideoResetFailureText(int code);
