/* The choice of the media type closest to a requested video or audio configuration among
 * the capabilities of a device's capture pin. */
#pragma once

#include "dshow-media-type.hpp"
#include "dshowcapture.hpp"

namespace DShow
{

/* The type of the video capture pin of filter nearest to config's size, frame interval and
 * format (planar YUV preferred over packed, MJPEG, then the rest), adjusted to config
 * inside its ranges; true when one was found (in type).  Errors name a missing pin or a
 * failed capability enumeration. */
bool GetClosestVideoMediaType(IBaseFilter *filter, const VideoConfig &config, MediaType &type);

/* The same for the audio capture pin: nearest sample rate and channel count. */
bool GetClosestAudioMediaType(IBaseFilter *filter, const AudioConfig &config, MediaType &type);

} // namespace DShow
