/* The close sequence of CMainFrame: the window's geometry and dock state, the beauty
 * configuration, the push, the core's signals, the scene collection and the profile,
 * the live web API object, then the end of the event loop.  The room-message pump is
 * stopped here too, so the destructor never waits on it whichever way the window was
 * closed. */
#include "mainframe.h"
#include "seams/beauty-seam.h"

#include "save-failure-notice.h"
#include "studio-functions.h"
#include "user-voice-call.h"
#include "zub-app.h"

#include <util/base.h>

#include <QCloseEvent>

void CMainFrame::closeEvent(QCloseEvent *event)
{
	ProfilerScope section("CMainFrame::closeEvent");
	blog(LOG_INFO, "closeEvent");
	config_t *global = App()->GlobalConfig();

	if (isVisible())
		config_set_string(global, "BasicWindow", "geometry",
				  saveGeometry().toBase64().constData());

	QMainWindow::closeEvent(event);
	if (!event->isAccepted())
		return;

	StopChatPump();
	BeautySeamSlot::Get().SaveConfig();

	/* Before the report client is released below. */
	StopStreaming();

	{
		/* Disconnected outside the lock (see InitZUBCallbacks). */
		ZUBSignalList connections;
		{
			std::lock_guard<std::mutex> lock(m_signalMutex);
			connections.swap(m_signalConnections);
		}
	}
	Auth::SaveToProfile(ProfileConfig());

	if (m_saveDisableCount == 0) {
		m_projectChanged = true;
		SaveProjectDeferred();
	}

	config_set_string(global, "BasicWindow", "DockState", saveState().toBase64().constData());

	m_saveDisableCount++;
	ClearAllSceneData();
	/* The beauty filters went with the scenes; the model's configuration and command
	 * object must not outlive the core either. */
	BeautySeamSlot::Get().Release();

	SaveConfig();
	/* The geometry and dock state above live only in memory until written. */
	SaveGlobalSettings(global);

	CUserVoiceCall::ReleaseInstance();
	delete m_linkUserPopup;

	blog(LOG_INFO, "app exit");
	QCoreApplication::quit();
}
