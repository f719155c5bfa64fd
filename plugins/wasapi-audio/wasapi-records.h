/* The source type records of the wasapi-audio module.
 *
 * "wasapi_input_capture" captures a capture endpoint (microphone, line input);
 * "wasapi_output_capture" captures what a playback endpoint plays (loopback) and is not
 * monitored on the endpoint it captures.  Both: settings "device_id" (an endpoint id or
 * "default", any letter case) and "use_device_timing" (stamp packets with the device's
 * clock); create returns null after an error line when the capture object cannot be
 * built; update applies at once on the caller's thread; destroy blocks until capture
 * has stopped. */
#pragma once

#include "zub.h"

extern const struct zub_source_info wasapi_input_capture;
extern const struct zub_source_info wasapi_output_capture;
