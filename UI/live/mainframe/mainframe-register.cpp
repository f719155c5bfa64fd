/* The program's registration of CMainFrame with the start-up and the live window kit. */
#include "mainframe.h"

#include "window-kit-hooks.h"

static StartupMainWindow *CreateMainFrame()
{
	return new CMainFrame;
}

void RegisterMainFrame()
{
	RegisterMainWindowFactory(CreateMainFrame);
	SetLiveOwnerHook([]() -> QWidget * { return ZUBBasic::Instance(); });
}
