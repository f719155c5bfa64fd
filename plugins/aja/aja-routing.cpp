/* Source and output routing over the preset table and the route parser. */
#include "aja-routing.h"
#include "aja-vpid-standard.h"

#include "util/base.h"

#include <cstdio>

namespace aja
{
namespace Routing
{
namespace
{

// Turns source or output settings into a working route on the card. Both entry points take the
// first connector of the selection, derive the signal it carries, look up a preset, work out the
// first channel and frame store and hand over to ApplyPreset. That step fills and parses the route
// text before it writes anything: crosspoints first, then SDI options, the HDMI mode and the frame
// stores. The caller's connection map is assigned only once parsing has succeeded, so a refusal
// leaves it unchanged.
void ReplaceAll(std::string &text, const std::string &from, const std::string &to)
{
	// The search resumes behind the inserted text, so a replacement is not scanned again.
	for (size_t at = text.find(from); at != std::string::npos;
	     at = text.find(from, at + to.size()))
		text.replace(at, from.size(), to);
}

/* What a preset must carry besides the raster and colour form. */
struct Signal {
	ConnectionKind kind = ConnectionKind::SDI;
	ULWord vpid = 0;
	HdmiSignalFormat hdmiFormat = HdmiSignalFormat::Unknown;
};

Signal HdmiSignal(NTV2VideoFormat format, NTV2FrameBufferFormat pixelFormat)
{
	// A raster that is neither HD nor 4K, such as SD, keeps hdmiFormat Unknown, and vpid stays 0
	// as HDMI presets expect.
	Signal s;
	s.kind = ConnectionKind::HDMI;
	bool rgb = IsRGBPixelFormat(pixelFormat);
	if (IsHDFormat(format))
		s.hdmiFormat = rgb ? HdmiSignalFormat::HDRGB : HdmiSignalFormat::HDYCbCr;
	else if (Is4KFormat(format))
		s.hdmiFormat = rgb ? HdmiSignalFormat::UHD4KRGB : HdmiSignalFormat::UHD4KYCbCr;
	return s;
}

/* The payload identifier for a source's or an output's settings. */
template <typename Settings> ULWord VpidFor(const Settings &s)
{
	// A template lets the source and output records share this, since both have these six fields.
	return PickVpidStandard(s.deviceID, s.ioSelect, s.videoFormat, s.pixelFormat,
				s.sdiTransport, s.sdi4kTransport);
}

bool Unsupported()
{
	blog(LOG_WARNING, "Unsupported connection kind. SDI and HDMI only!");
	return false;
}

/* Finds and logs the preset for the signal; false after the missing warning. */
bool PickPreset(const Signal &signal, NTV2DeviceID id, const PresetPlacement &placement,
		const char *missing, RoutePreset &preset)
{
	// The table lasts only for this call; preset receives a full copy, so it stays valid
	// afterwards.
	RoutePresetTable table;
	if (!table.FindPreset(signal.kind, id, placement.mode, placement.format,
			      placement.pixelFormat, signal.vpid, signal.hdmiFormat, preset)) {
		blog(LOG_WARNING, "%s", missing);
		return false;
	}
	LogPreset(preset);
	return true;
}

void SetSdiOptions(CNTV2Card *card, NTV2DeviceID id, NTV2Channel ch, NTV2Mode mode, uint32_t flags)
{
	// Direction is set only where the connectors can work both ways: display mode transmits, any
	// other mode receives.
	if (NTV2DeviceHasBiDirectionalSDI(id))
		card->SetSDITransmitEnable(ch, mode == NTV2_MODE_DISPLAY);
	// Each option is written whether its flag is set or not, so what an earlier preset switched on
	// for this channel is switched off again.
	card->SetSDIOut3GEnable(ch, flags & kEnable3GOut);
	card->SetSDIOut3GbEnable(ch, flags & kEnable3GbOut);
	card->SetSDIOut6GEnable(ch, flags & kEnable6GOut);
	card->SetSDIOut12GEnable(ch, flags & kEnable12GOut);
	card->SetSDIInLevelBtoLevelAConversion(UWord(ch), flags & kConvert3GIn);
	card->SetSDIOutLevelAtoLevelBConversion(UWord(ch), flags & kConvert3GOut);
	card->SetSDIOutRGBLevelAConversion(UWord(ch), flags & kConvert3GaRGBOut);
}

void SetFrameStore(CNTV2Card *card, NTV2Channel ch, const PresetPlacement &placement,
		   uint32_t flags)
{
	card->EnableChannel(ch);
	card->SetMode(ch, placement.mode);
	card->SetVANCMode(NTV2_VANCMODE_OFF, ch);
	card->SetVideoFormat(placement.format, false, false, ch);
	card->SetFrameBufferFormat(ch, placement.pixelFormat);
	// As with the SDI options, a missing flag actively turns the layout off.
	card->SetTsiFrameEnable(flags & kEnable4KTSI, ch);
	card->Set4kSquaresEnable(flags & kEnable4KSquares, ch);
	card->SetQuadQuadFrameEnable(flags & kEnable8KSquares, ch);
}

} // namespace

std::string FillPlaceholders(const std::string &route, uint32_t channel, uint32_t frameStore,
			     const char *frameStoreSocket)
{
	std::string text = route;
	for (uint32_t k = 1; k <= 8; k++) {
		std::string placeholder = "{ch" + std::to_string(k) + "}";
		// The match is exact, so a route must write these sockets in lower case and without spaces
		// for their placeholders to count from frameStore.
		for (const char *socket : {"fb", "tsi", frameStoreSocket})
			ReplaceAll(text, std::string(socket) + "[" + placeholder + "]",
				   std::string(socket) + "[" + std::to_string(frameStore + k - 1) +
				       "]");
		// Has to follow the socket pass, which would otherwise find no placeholders left. With
		// channel 2 and frameStore 0, "sdi[{ch2}][0]->fb[{ch2}][0]" first becomes
		// "sdi[{ch2}][0]->fb[1][0]" and then "sdi[3][0]->fb[1][0]".
		ReplaceAll(text, placeholder, std::to_string(channel + k - 1));
	}
	return text;
}

void LogPreset(const RoutePreset &preset)
{
	std::string text = "\nPreset: " + preset.name;
	if (preset.kind == ConnectionKind::SDI) {
		char vpid[8];
		// The mask limits the text to two digits, so it fits the buffer; a value of 5 prints as
		// 05.
		snprintf(vpid, sizeof(vpid), "%02X", preset.vpidStandard & 0xFF);
		text += std::string("\nVPID Standard: 0x") + vpid;
	}
	text += "\nMode: " + NTV2ModeToString(preset.mode);
	text += "\nChannels: " + std::to_string(preset.numChannels);
	text += "\nFramestores: " + std::to_string(preset.numFrameStores);
	blog(LOG_INFO, "[ AJA Crosspoint Routing Preset ]%s", text.c_str());
	if (preset.deviceIDs.empty())
		return;
	std::string devices;
	for (NTV2DeviceID id : preset.deviceIDs)
		devices += " - " + NTV2DeviceIDToString(id) + "\n";
	blog(LOG_INFO, "\nCompatible Device IDs: \n%s", devices.c_str());
}

bool ApplyPreset(const RoutePreset &preset, const PresetPlacement &placement, CNTV2Card *card,
		 NTV2XptConnections &connections)
{
	const char *storeSocket = placement.mode == NTV2_MODE_CAPTURE ? "dli" : "dlo";
	std::string route =
	    FillPlaceholders(preset.route, placement.channel, placement.frameStore, storeSocket);
	// ParseRouteString adds to the map it is given, so a fresh one keeps the caller's old entries
	// out of the result.
	NTV2XptConnections parsed;
	if (!ParseRouteString(route, parsed))
		return false;
	card->ApplySignalRoute(parsed, false);
	connections = parsed;

	NTV2DeviceID id = card->GetDeviceID();
	// Channels run on from the first: placement.channel 2 with numChannels 4 sets indices 2 to 5.
	if (placement.sdiSettings)
		for (uint32_t i = 0; i < preset.numChannels; i++)
			SetSdiOptions(card, id, NTV2Channel(placement.channel + i), placement.mode,
				      preset.flags);
	// Writes 0 for other formats too, so the mode does not linger after a 4K signal; the mask
	// keeps the register's other bits.
	if (placement.hdmiV2Mode && NTV2DeviceGetHDMIVersion(id) >= 2)
		card->WriteRegister(kRegRasterizerControl, Is4KFormat(placement.format) ? 1 : 0,
				    kRegMaskHDMIV2Mode, 0);
	for (uint32_t i = 0; i < preset.numFrameStores; i++)
		SetFrameStore(card, NTV2Channel(placement.frameStore + i), placement, preset.flags);
	return true;
}

bool RouteSourceSignal(const SourceSettings &settings, NTV2Mode mode, CNTV2Card *card,
		       NTV2XptConnections &connections)
{
	if (!card)
		return false;
	NTV2InputSource source = settings.FirstInputSource();
	Signal signal;
	if (source >= NTV2_INPUTSOURCE_SDI1 && source <= NTV2_INPUTSOURCE_SDI8) {
		signal.kind = ConnectionKind::SDI;
		// With auto-detection the first entry's link A standard takes precedence. A standard of 0
		// counts as absent, and the identifier is then derived from the settings.
		if (settings.autoDetect && !settings.vpids.empty() &&
		    settings.vpids.front().standardA != 0)
			signal.vpid = settings.vpids.front().standardA;
		else
			signal.vpid = VpidFor(settings);
	} else if (source >= NTV2_INPUTSOURCE_HDMI1 && source <= NTV2_INPUTSOURCE_HDMI4) {
		signal = HdmiSignal(settings.videoFormat, settings.pixelFormat);
	} else {
		return Unsupported();
	}

	PresetPlacement placement(mode, settings.videoFormat, settings.pixelFormat);
	RoutePreset preset;
	if (!PickPreset(signal, settings.deviceID, placement,
			"No SDI capture routing preset found!", preset))
		return false;
	placement.channel = settings.Channel();
	placement.frameStore = settings.FrameStore();
	placement.hdmiV2Mode = IsHDMISelection(settings.ioSelect);
	return ApplyPreset(preset, placement, card, connections);
}

bool RouteOutputSignal(const OutputSettings &settings, NTV2Mode mode, CNTV2Card *card,
		       NTV2XptConnections &connections)
{
	if (!card)
		return false;
	OutputDestinations dests = OutputDestinationsOf(settings.ioSelect);
	if (dests.empty()) {
		blog(LOG_DEBUG, "No Output Destinations specified to configure routing!");
		return false;
	}
	// The first destination stands for the whole selection; further connectors come in only
	// through the preset's channel count.
	NTV2OutputDestination dest = *dests.begin();
	Signal signal;
	if (dest >= NTV2_OUTPUTDESTINATION_SDI1 && dest <= NTV2_OUTPUTDESTINATION_SDI8) {
		signal.kind = ConnectionKind::SDI;
		signal.vpid = VpidFor(settings);
	} else if (dest == NTV2_OUTPUTDESTINATION_HDMI) {
		signal = HdmiSignal(settings.videoFormat, settings.pixelFormat);
	} else {
		return Unsupported();
	}

	PresetPlacement placement(mode, settings.videoFormat, settings.pixelFormat);
	RoutePreset preset;
	if (!PickPreset(signal, settings.deviceID, placement,
			"No HDMI output routing preset found!", preset))
		return false;
	// Otherwise both stay 0, so {ch1} becomes 0 on either side of the route.
	if (!preset.absoluteChannels) {
		placement.channel = ChannelOf(dest);
		placement.frameStore = settings.RoutingFrameStore();
	}
	// Playing out on the HDMI monitor output leaves the SDI connectors' options alone, except on
	// the T-Tap Pro, where they are still written.
	placement.sdiSettings =
	    settings.ioSelect != IOSelection::HDMIMonitorOut || IsTTapPro(settings.deviceID);
	return ApplyPreset(preset, placement, card, connections);
}

} // namespace Routing
} // namespace aja
