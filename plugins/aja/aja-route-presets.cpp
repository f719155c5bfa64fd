/* The routing preset rows (aja-route-presets.inc, aja-route-strings.inc) and the preset
 * look-up. */
#include "aja-route-presets.h"

#include <algorithm>

namespace aja
{
namespace
{

// Builds the routing presets and picks the one that fits a signal. Rows and route strings live in
// function-local statics, built on first use and shared from then on; building the rows asks for
// the strings first, so no start-up order has to be arranged. Each table copies the rows into a
// map keyed by name, and a look-up walks that map once in name order.
std::vector<RoutePreset> BuildPresets()
{
	// Route numbers in the rows count from 1, so number 1 reads routes[0]. The index is not
	// checked: a row's number must lie between 1 and the count of strings.
	const std::vector<std::string> &routes = RouteStrings();
	std::vector<RoutePreset> rows;
#define ROUTE_PRESET(name_, kind_, mode_, raster_, hdmi_, vpid_, channels_, stores_, flags_, rgb_, \
		     absolute_, route_, ...)                                                       \
	{                                                                                          \
		RoutePreset p;                                                                     \
		p.name = name_;                                                                    \
		p.kind = kind_;                                                                    \
		p.mode = mode_;                                                                    \
		p.rasterClass = raster_;                                                           \
		p.hdmiFormat = hdmi_;                                                              \
		p.vpidStandard = vpid_;                                                            \
		p.numChannels = channels_;                                                         \
		p.numFrameStores = stores_;                                                        \
		p.flags = flags_;                                                                  \
		p.route = routes[route_ - 1];                                                      \
		p.deviceIDs = {__VA_ARGS__};                                                       \
		p.isRGB = rgb_;                                                                    \
		p.absoluteChannels = absolute_;                                                    \
		rows.push_back(std::move(p));                                                      \
	}
#include "aja-route-presets.inc"
#undef ROUTE_PRESET
	return rows;
}

const std::vector<RoutePreset> &PresetRows()
{
	static const std::vector<RoutePreset> rows = BuildPresets();
	return rows;
}

} // namespace

const std::vector<std::string> &RouteStrings()
{
	// The macro drops its number argument, so position alone ties a string to the rows. Inserting
	// one in the middle shifts the number of each string after it.
	static const std::vector<std::string> routes = {
#define ROUTE_STRING(number, text) text,
#include "aja-route-strings.inc"
#undef ROUTE_STRING
	};
	return routes;
}

RoutePresetTable::RoutePresetTable()
{
	// Names must be unique, as a later row replaces an earlier one of the same name.
	for (const RoutePreset &p : PresetRows())
		presets_[p.name] = p;
}

bool RoutePresetTable::FindPreset(ConnectionKind kind, NTV2DeviceID id, NTV2Mode mode,
				  NTV2VideoFormat format, NTV2FrameBufferFormat pixelFormat,
				  ULWord vpid, HdmiSignalFormat hdmiFormat,
				  RoutePreset &preset) const
{
	if (!NTV2DeviceCanDoVideoFormat(id, format) ||
	    !NTV2DeviceCanDoFrameBufferFormat(id, pixelFormat))
		return false;
	RasterClass raster = RasterClassOf(format);
	bool rgb = IsRGBPixelFormat(pixelFormat);
	// Holds the first any-device match while the walk goes on, because a later name may still list
	// this device.
	const RoutePreset *generic = nullptr;
	for (const auto &item : presets_) {
		const RoutePreset &p = item.second;
		// Both link-specific fields are compared for either kind, so an SDI signal has to come
		// with HdmiSignalFormat::Unknown and an HDMI signal with vpid 0.
		if (p.kind != kind || p.mode != mode || p.rasterClass != raster || p.isRGB != rgb ||
		    p.vpidStandard != vpid || p.hdmiFormat != hdmiFormat)
			continue;
		if (std::find(p.deviceIDs.begin(), p.deviceIDs.end(), id) != p.deviceIDs.end()) {
			preset = p;
			return true;
		}
		if (p.deviceIDs.empty() && !generic)
			generic = &p;
	}
	if (!generic)
		return false;
	preset = *generic;
	return true;
}

} // namespace aja
