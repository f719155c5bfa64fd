/* The two QuickSync encoder type records. */
#pragma once

#include "zub-encoder.h"

/* "zub_qsv11_soft": NV12 frames from memory. */
extern const struct zub_encoder_info qsv_soft_encoder_info;
/* "zub_qsv11": the core's shared NV12 textures, or a re-route to the memory type. */
extern const struct zub_encoder_info qsv_texture_encoder_info;
