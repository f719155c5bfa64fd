/* VoteCompanionSeam: what the main window and the live tools ask of the vote companion:
 * starting "taviPlugIn.exe" with its five settings or with none, and
 * sending it a command over the local server.  The default bodies are the null implementation.  Interface thread. */
#pragma once

#include "seam-slot.h"

#include <string>

class VoteCompanionSeam
{
      public:
	virtual ~VoteCompanionSeam() = default;

	/* Starts the companion with vote type, vote mode, note colour, timer switch and
	 * duration; false when it did not start. */
	virtual bool StartCompanion(int voteType, int voteMode, int noteColor, int timesStart,
				    int times);
	/* Starts the companion with no arguments at all (the interactive-play banner's
	 * start); false when it did not start. */
	virtual bool StartCompanionWithoutSettings();
	/* Sends a plug-in command ("plug_stop" ends the companion). */
	virtual void SendCommand(const std::string &command);
};

using VoteCompanionSeamSlot = SeamSlot<VoteCompanionSeam>;
