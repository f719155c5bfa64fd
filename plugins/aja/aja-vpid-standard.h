/* The SDI payload identifier (SMPTE ST 352 standard byte) a signal is sent or expected
 * with, chosen from its raster, colour form, connectors and transports. */
#pragma once

#include "aja-rules.h"

namespace aja
{

/* The standard byte for the format carried on the selection's SDI connectors with the
 * given transports; 0 when no preset serves the combination (8K, unclassified rasters and
 * non-SDI selections of 4K).  The device does not change the choice. */
ULWord PickVpidStandard(NTV2DeviceID id, IOSelection io, NTV2VideoFormat format,
			NTV2FrameBufferFormat pixelFormat, SDITransport transport,
			SDITransport4K transport4K);

} // namespace aja
