/* The program's registration of CMainFrame with the start-up, the live window kit and the
 * common tools. */
#include "mainframe.h"
#include "seams/beauty-seam.h"

#include "common-tools.h"
#include "window-kit-hooks.h"

static StartupMainWindow *CreateMainFrame()
{
	return new CMainFrame;
}

void RegisterMainFrame()
{
	RegisterMainWindowFactory(CreateMainFrame);
	SetLiveOwnerHook([]() -> QWidget * { return ZUBBasic::Instance(); });
	/* The common tools' beauty pair is the beauty seam's: one registration serves
	 * both. */
	SetBeautySettingHooks([]() { BeautySeamSlot::Get().LoadEngine(); },
			      []() { BeautySeamSlot::Get().SaveConfig(); });
}
