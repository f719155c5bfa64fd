/* The connector vocabulary shared by the AJA source, output and output dialog: the
 * IOSelection a user picks, its display name, the kit input sources and output
 * destinations it stands for and their channels, and how selections are classified. */
#pragma once

#include "aja-kit.h"

#include <set>
#include <string>

namespace aja
{

/* A named group of connectors; the stored setting value ("ui_prop_input",
 * "ui_prop_output"). */
enum class IOSelection : int32_t {
	SDI1 = 0,
	SDI2,
	SDI3,
	SDI4,
	SDI5,
	SDI6,
	SDI7,
	SDI8,
	SDI1_2 = 8,
	SDI3_4,
	SDI5_6,
	SDI7_8,
	SDI1__4 = 12,
	SDI5__8 = 13,
	HDMI1 = 14,
	HDMI2,
	HDMI3,
	HDMI4,
	HDMIMonitorIn = 18,
	HDMIMonitorOut = 19,
	AnalogIn = 20,
	AnalogOut = 21,
	Invalid = 22,
};

using InputSources = std::set<NTV2InputSource>;
using OutputDestinations = std::set<NTV2OutputDestination>;

/* "SDI 1", "SDI 1 & 2", "SDI 1-4", "HDMI IN", "ANALOG OUT", "Invalid", ... */
std::string IOSelectionName(IOSelection io);
/* The selection's kit input sources, ascending; empty for output-only selections. */
InputSources InputSourcesOf(IOSelection io);
/* The selection's kit output destinations, ascending; empty for input-only selections. */
OutputDestinations OutputDestinationsOf(IOSelection io);

/* Channel of a kit input source (analog: channel 1, HDMI n and SDI n: channel n) and of an
 * output destination (analog and HDMI: channel 1, SDI n: channel n). */
NTV2Channel ChannelOf(NTV2InputSource source);
NTV2Channel ChannelOf(NTV2OutputDestination dest);

bool IsSDISelection(IOSelection io);       /* 0-13 */
bool IsSingleSDISelection(IOSelection io); /* 0-7 */
bool IsDualSDISelection(IOSelection io);   /* 8-11 */
bool IsQuadSDISelection(IOSelection io);   /* 12-13 */
bool IsHDMISelection(IOSelection io);      /* 14-19 */

} // namespace aja
