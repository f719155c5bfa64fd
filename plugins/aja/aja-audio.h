/* The card's audio set-up for capture and playout: which audio system takes which input,
 * channel count, rate and buffer, the embedders and outputs that carry an output's audio. */
#pragma once

#include "aja-settings.h"

namespace aja
{

/* Makes the source's audio system capture 8 channels from its first input (embedded SDI,
 * HDMI or analog) and starts it. */
void SetUpInputAudio(CNTV2Card *card, const SourceSettings &settings);
/* Stops capture on the source's audio system. */
void ShutDownInputAudio(CNTV2Card *card, const SourceSettings &settings);
/* Points the output's SDI, HDMI and AES outputs at its audio system, stopped; the output
 * thread starts it once enough audio is queued. */
void SetUpOutputAudio(CNTV2Card *card, const OutputSettings &settings);

} // namespace aja
