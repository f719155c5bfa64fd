/* Audio monitoring: hearing a source on a local playback device.  Each source whose
 * monitoring type is not none has one audio monitor, fed by the source's audio capture
 * callback, which converts the audio to the device's format and plays it through a
 * shared-mode render stream on the core's monitoring device.  Sources with video hold
 * their audio back or drop it so that it stays near the picture. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

/* Calls callback(param, friendly name, id) for each active playback device, both UTF-8
 * and valid during the call only; stops after the callback returns false.  A device
 * whose id or name cannot be read is skipped; when the devices cannot be listed at all
 * nothing is called.  Any thread. */
EXPORT void zub_enum_audio_monitoring_devices(bool (*callback)(void *param, const char *name,
							       const char *id),
					      void *param);

ZUB_EXTERN_C_END
