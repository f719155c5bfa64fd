/* The AV1 encoder types "ffmpeg_svt_av1" (FFmpeg's "libsvtav1") and "ffmpeg_aom_av1"
 * (FFmpeg's "libaom-av1"): one implementation over an FFmpeg video encoder, for recording
 * and for services that take AV1.  No update while active, no SEI. */
#pragma once

#include "zub.h"

#include <cstdint>

struct video_scale_info;

/* Records for the module entry.  create runs where the output starts its encoders and
 * returns null on failure with the encoder's last error set (missing encoder, failed
 * open); encode runs on the core's video encode thread and returns false on an encoding
 * error or when the encoder falls more than 5 s behind the clock ("Encoder.Timeout"). */
ZUB_EXTERN_C_BEGIN
extern const struct zub_encoder_info svt_av1_encoder_info;
extern const struct zub_encoder_info aom_av1_encoder_info;
ZUB_EXTERN_C_END

void *svt_av1_create(zub_data_t *settings, zub_encoder_t *encoder);
void *aom_av1_create(zub_data_t *settings, zub_encoder_t *encoder);
void av1_destroy(void *data);
bool av1_encode(void *data, struct encoder_frame *frame, struct encoder_packet *packet,
		bool *received_packet);
/* I010 when the requested format is I010 or P010, else I420. */
void av1_get_video_info(void *data, struct video_scale_info *info);
/* The sequence header taken from the first packet; null and 0 before it (or, for AOM,
 * when the first packet carried none).  Always true. */
bool av1_get_extra_data(void *data, uint8_t **extra_data, size_t *size);
void av1_get_defaults(zub_data_t *settings);
zub_properties_t *svt_av1_get_properties(void *data);
zub_properties_t *aom_av1_get_properties(void *data);

/* The monotonic clock (ns) the queue check reads; null restores os_gettime_ns.  For
 * tests that make an encoder fall behind; set it before encoding starts. */
void av1_set_clock(uint64_t (*clock)(void));
