/* Signal routing: picks the routing preset for a source's or an output's settings, fills
 * its route string's channel placeholders, joins the card's crosspoints without touching
 * other routes and puts the SDI connectors and frame stores into the preset's modes.
 * Every refusal leaves the card as it was; undoing an earlier configuration is the
 * caller's job (it keeps the connection map these return). */
#pragma once

#include "aja-route-parser.h"
#include "aja-route-presets.h"
#include "aja-settings.h"

namespace aja
{
namespace Routing
{

/* Routes the settings' first input source (SDI or HDMI) to its frame stores in mode.
 * connections receives what was applied.  False, with a log line, without a card, for
 * another connector kind, when no preset fits or its route names no known socket. */
bool RouteSourceSignal(const SourceSettings &settings, NTV2Mode mode, CNTV2Card *card,
		       NTV2XptConnections &connections);
/* Routes the output's frame stores to its selection's connectors in mode; as above. */
bool RouteOutputSignal(const OutputSettings &settings, NTV2Mode mode, CNTV2Card *card,
		       NTV2XptConnections &connections);

/* Logs the chosen preset: name, payload identifier (SDI), mode, channel and frame-store
 * counts, and the devices it is made for when it names some. */
void LogPreset(const RoutePreset &preset);

/* The route with its {ch1} ... {ch8} placeholders filled: those of the frame-store side
 * sockets (fb, tsi and frameStoreSocket: dli when capturing, dlo when playing out) count
 * from frameStore, every other one from channel. */
std::string FillPlaceholders(const std::string &route, uint32_t channel, uint32_t frameStore,
			     const char *frameStoreSocket);

/* Where and how a preset is applied. */
struct PresetPlacement {
	PresetPlacement() = default;
	PresetPlacement(NTV2Mode m, NTV2VideoFormat f, NTV2FrameBufferFormat pf)
	    : mode(m), format(f), pixelFormat(pf)
	{
	}

	NTV2Mode mode = NTV2_MODE_INVALID;
	uint32_t channel = 0;    /* first connector channel */
	uint32_t frameStore = 0; /* first frame store */
	NTV2VideoFormat format = NTV2_FORMAT_UNKNOWN;
	NTV2FrameBufferFormat pixelFormat = NTV2_FBF_INVALID;
	bool sdiSettings = true; /* set the SDI options of the preset's channels */
	bool hdmiV2Mode = false; /* set the HDMI version-2 mode for the format */
};

/* Fills, parses and applies the preset's route, then sets its SDI and frame-store options;
 * false, with the card untouched, when the route adds no connection. */
bool ApplyPreset(const RoutePreset &preset, const PresetPlacement &placement, CNTV2Card *card,
		 NTV2XptConnections &connections);

} // namespace Routing
} // namespace aja
