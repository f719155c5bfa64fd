/* The encoder type "zox_nvenc": H.264 through NVENC straight from the core's shared NV12
 * texture, copied on a Direct3D 11 device of its own into textures registered with NVENC
 * and encoded asynchronously.  Whenever the direct path cannot run it hands the encoder
 * over to "ffmpeg_nvenc". */
#pragma once

#include "zub.h"

ZUB_EXTERN_C_BEGIN
extern struct zub_encoder_info zox_nvenc_info;
ZUB_EXTERN_C_END

/* Creates the lock that guards the one NVENC initialisation of the process; called when
 * the type is registered.  Start-up thread. */
void zox_nvenc_lock_init(void);
/* Destroys that lock; module unload. */
void zox_nvenc_lock_free(void);
