/* Registers the live shell's image resources (a static library's resources need it). */
#include "live-shell-resources.h"

#include <QtGlobal>

static void InitResource()
{
	Q_INIT_RESOURCE(live_shell);
}

void InitLiveShellResources()
{
	static bool done = (InitResource(), true);
	(void)done;
}
