/* The routing presets: one named way of carrying one kind of signal (link, direction,
 * raster, colour form, SDI payload identifier) through a card, with its route string and
 * the SDI and frame-store options that belong to it, and the table that picks one. */
#pragma once

#include "aja-rules.h"

#include <map>
#include <string>
#include <vector>

namespace aja
{

enum class ConnectionKind : int32_t { SDI = 0, HDMI = 1 };

/* The colour form and raster an HDMI preset carries; Unknown for every SDI preset. */
enum class HdmiSignalFormat : int32_t {
	HDYCbCr = 0,
	HDRGB = 1,
	UHD4KYCbCr = 2,
	UHD4KRGB = 3,
	Unknown = 4,
};

/* Options a preset sets on its SDI connectors and frame stores. */
enum RoutePresetFlags : uint32_t {
	kEnable3GOut = 1u << 0,
	kEnable6GOut = 1u << 1,
	kEnable12GOut = 1u << 2,
	kConvert3GIn = 1u << 3,      /* level B to level A on the SDI input */
	kConvert3GOut = 1u << 4,     /* level A to level B on the SDI output */
	kConvert3GaRGBOut = 1u << 5, /* RGB level A on the SDI output */
	kEnable3GbOut = 1u << 6,
	kEnable4KSquares = 1u << 7,
	kEnable8KSquares = 1u << 8,
	kEnable4KTSI = 1u << 9,
};

struct RoutePreset {
	std::string name;
	ConnectionKind kind = ConnectionKind::SDI;
	NTV2Mode mode = NTV2_MODE_INVALID;
	RasterClass rasterClass = RasterClass::Unknown;
	HdmiSignalFormat hdmiFormat = HdmiSignalFormat::Unknown;
	ULWord vpidStandard = 0;             /* SDI payload identifier byte; 0 for HDMI presets */
	uint32_t numChannels = 0;            /* consecutive channels on the connectors */
	uint32_t numFrameStores = 0;         /* consecutive frame stores */
	uint32_t flags = 0;                  /* RoutePresetFlags */
	std::string route;                   /* may be empty */
	std::vector<NTV2DeviceID> deviceIDs; /* empty: any device */
	bool isRGB = false;
	/* An output route counts channels from NTV2_CHANNEL1, ignoring the output's frame store
	 * and connectors. */
	bool absoluteChannels = false;
};

/* The route strings the presets use, in their table order (33, one of them empty). */
const std::vector<std::string> &RouteStrings();

/* The presets keyed by name in byte-wise order.  The rows are built once per process; each
 * table holds its own copy. */
class RoutePresetTable
{
      public:
	RoutePresetTable();

	/* The preset for a signal: false when the device cannot do the video format or the
	 * pixel format, or when no preset has that link kind, mode, raster class, colour form,
	 * payload identifier and HDMI signal format.  Among the matching presets, in name
	 * order, the first one naming the device wins over the first one for any device. */
	bool FindPreset(ConnectionKind kind, NTV2DeviceID id, NTV2Mode mode, NTV2VideoFormat format,
			NTV2FrameBufferFormat pixelFormat, ULWord vpid, HdmiSignalFormat hdmiFormat,
			RoutePreset &preset) const;

	const std::map<std::string, RoutePreset> &Presets() const { return presets_; }

      private:
	std::map<std::string, RoutePreset> presets_;
};

} // namespace aja
