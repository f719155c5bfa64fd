/* Carrying out the message kinds' decisions in the updater. */
#include "message-kinds.h"

#include "program-start.h"
#include "updater-ends.h"

bool ApplyMessageKind(int kind, int clicked)
{
	switch (DecideMessageKind(kind, clicked)) {
	case MessageKindAction::RestartMain:
		return RunMainProgram();
	case MessageKindAction::OpenInstallerAndEnd:
		OpenInstallerPage();
		UpdaterEnd(0);
		return true;
	case MessageKindAction::End:
		UpdaterEnd(0);
		return true;
	}
	return false;
}
