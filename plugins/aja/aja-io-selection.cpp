/* The IOSelection table: names, input sources, output destinations and channels. */
#include "aja-io-selection.h"

namespace aja
{
namespace
{

int32_t value(IOSelection io)
{
	return int32_t(io);
}

// Connector numbers are 1-based while the enum offset is 0-based, so sdi_in(3) is
// NTV2_INPUTSOURCE_SDI1 + 2. This needs the kit's SDI sources to be numbered consecutively.
NTV2InputSource sdi_in(int n)
{
	return NTV2InputSource(NTV2_INPUTSOURCE_SDI1 + n - 1);
}

NTV2OutputDestination sdi_out(int n)
{
	return NTV2OutputDestination(NTV2_OUTPUTDESTINATION_SDI1 + n - 1);
}

/* First SDI connector and connector count of an SDI selection. */
void sdi_span(IOSelection io, int &first, int &count)
{
	// Valid only for selections 0-13, which callers check with IsSDISelection first, because every
	// value above 11 falls into the four-connector branch. Value 9 gives first (9 - 8) * 2 + 1 = 3
	// and count 2; value 13 gives first 5 and count 4.
	int32_t v = value(io);
	if (v <= 7)
		first = v + 1, count = 1;
	else if (v <= 11)
		first = (v - 8) * 2 + 1, count = 2;
	else
		first = (v - 12) * 4 + 1, count = 4;
}

} // namespace

std::string IOSelectionName(IOSelection io)
{
	int32_t v = value(io);
	if (v >= 0 && v <= 7)
		return "SDI " + std::to_string(v + 1);
	// Value 10 gives "SDI 5 & 6": (10 - 8) * 2 + 1 and one more.
	if (v >= 8 && v <= 11)
		return "SDI " + std::to_string((v - 8) * 2 + 1) + " & " +
		       std::to_string((v - 8) * 2 + 2);
	if (v == 12 || v == 13)
		return v == 12 ? "SDI 1-4" : "SDI 5-8";
	if (v >= 14 && v <= 17)
		return "HDMI " + std::to_string(v - 13);
	switch (io) {
	case IOSelection::HDMIMonitorIn:
		return "HDMI IN";
	case IOSelection::HDMIMonitorOut:
		return "HDMI OUT";
	case IOSelection::AnalogIn:
		return "ANALOG IN";
	case IOSelection::AnalogOut:
		return "ANALOG OUT";
	default:
		return "Invalid";
	}
}

InputSources InputSourcesOf(IOSelection io)
{
	InputSources out;
	int32_t v = value(io);
	if (IsSDISelection(io)) {
		int first, count;
		sdi_span(io, first, count);
		for (int n = first; n < first + count; n++)
			out.insert(sdi_in(n));
	} else if (v >= 14 && v <= 17) {
		// HDMI inputs map by offset, so 16 (HDMI3) gives NTV2_INPUTSOURCE_HDMI1 + 2.
		out.insert(NTV2InputSource(NTV2_INPUTSOURCE_HDMI1 + v - 14));
	} else if (io == IOSelection::HDMIMonitorIn) {
		out.insert(NTV2_INPUTSOURCE_HDMI1);
	} else if (io == IOSelection::AnalogIn) {
		out.insert(NTV2_INPUTSOURCE_ANALOG1);
	}
	return out;
}

OutputDestinations OutputDestinationsOf(IOSelection io)
{
	OutputDestinations out;
	// The numbered HDMI selections 14-17 have no branch here and yield an empty set, which
	// aja_output_create treats as an error.
	if (IsSDISelection(io)) {
		int first, count;
		sdi_span(io, first, count);
		for (int n = first; n < first + count; n++)
			out.insert(sdi_out(n));
	} else if (io == IOSelection::HDMIMonitorOut) {
		out.insert(NTV2_OUTPUTDESTINATION_HDMI);
	} else if (io == IOSelection::AnalogOut) {
		out.insert(NTV2_OUTPUTDESTINATION_ANALOG);
	}
	return out;
}

NTV2Channel ChannelOf(NTV2InputSource source)
{
	if (source >= NTV2_INPUTSOURCE_HDMI1 && source <= NTV2_INPUTSOURCE_HDMI4)
		return NTV2Channel(source - NTV2_INPUTSOURCE_HDMI1);
	if (source >= NTV2_INPUTSOURCE_SDI1 && source <= NTV2_INPUTSOURCE_SDI8)
		return NTV2Channel(source - NTV2_INPUTSOURCE_SDI1);
	return source == NTV2_INPUTSOURCE_ANALOG1 ? NTV2_CHANNEL1 : NTV2_CHANNEL_INVALID;
}

NTV2Channel ChannelOf(NTV2OutputDestination dest)
{
	if (dest >= NTV2_OUTPUTDESTINATION_SDI1 && dest <= NTV2_OUTPUTDESTINATION_SDI8)
		return NTV2Channel(dest - NTV2_OUTPUTDESTINATION_SDI1);
	// Analog and HDMI need no test of their own, because whatever is numbered below SDI1 gets
	// channel 1. Values above SDI8 are invalid.
	return dest < NTV2_OUTPUTDESTINATION_SDI1 ? NTV2_CHANNEL1 : NTV2_CHANNEL_INVALID;
}

bool IsSDISelection(IOSelection io)
{
	return value(io) >= 0 && value(io) <= 13;
}

bool IsSingleSDISelection(IOSelection io)
{
	return value(io) >= 0 && value(io) <= 7;
}

bool IsDualSDISelection(IOSelection io)
{
	return value(io) >= 8 && value(io) <= 11;
}

bool IsQuadSDISelection(IOSelection io)
{
	return value(io) == 12 || value(io) == 13;
}

bool IsHDMISelection(IOSelection io)
{
	// The range includes the two monitor selections, 18 and 19, besides HDMI 1-4.
	return value(io) >= 14 && value(io) <= 19;
}

} // namespace aja
