/* VoteCompanionSeam: what the main window asks of the vote companion (subsystem 27):
 * starting "taviPlugIn.exe" with its five settings and sending it a command over the
 * local server.  The default bodies are the null implementation.  Interface thread. */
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
	/* Sends a plug-in command ("plug_stop" ends the companion). */
	virtual void SendCommand(const std::string &command);
};

using VoteCompanionSeamSlot = SeamSlot<VoteCompanionSeam>;
