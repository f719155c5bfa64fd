/* The close sequence of CMainFrame: the window's geometry and dock state, the beauty
 * configuration, the scene collection and the profile saved first, then the push and its
 * report within a bound, the core's signals, the scenes, the live web API object, then
 * the end of the event loop.  The room-message pump is stopped here too, so the
 * destructor never waits on it whichever way the window was closed. */
#include "mainframe.h"
#include "seams/beauty-seam.h"

#include "http-client.h"
#include "save-failure-notice.h"
#include "studio-functions.h"
#include "user-voice-call.h"
#include "zub-app.h"

#include <util/base.h>
#include <util/platform.h>

#include <QCloseEvent>

#include <chrono>

namespace
{
/* The time the close gives the service calls together (the stream-down with its fallback
 * hosts, a co-host channel's reports): one request's own time-out, so that the whole
 * close stays well inside the bound of a stop signal. */
constexpr int kCloseServiceMs = 3000;
} // namespace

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

	/* What the host made is saved before anything waits on the service: a stop signal
	 * ends the process within its bound whatever the service still does. */
	Auth::SaveToProfile(ProfileConfig());
	if (m_saveDisableCount == 0) {
		m_projectChanged = true;
		SaveProjectDeferred();
	}
	config_set_string(global, "BasicWindow", "DockState", saveState().toBase64().constData());
	/* Nothing after this is saved: the scenes are torn down below. */
	m_saveDisableCount++;
	SaveConfig();
	/* The geometry and dock state above live only in memory until written. */
	SaveGlobalSettings(global);

	/* Then the push's end and its report (before the report client is released below),
	 * every service call of the program, this window's pools included, bounded together;
	 * the window's destruction lifts the bound once its pools have ended. */
	const uint64_t deadline = os_gettime_ns() + (uint64_t)kCloseServiceMs * 1000000;
	http_set_deadline(deadline);
	/* The end of a show that the host ended before the close may still wait on the pool
	 * (the queue is dropped when the window goes): it is told within the same bound, or
	 * cut short by it. */
	if (m_showEndQueued.valid()) {
		const uint64_t now = os_gettime_ns();
		if (now < deadline)
			m_showEndQueued.wait_for(std::chrono::nanoseconds(deadline - now));
		m_showEndQueued = std::future<void>();
	}
	StopStreaming();

	{
		/* Disconnected outside the lock (see InitZUBCallbacks). */
		ZUBSignalList connections;
		{
			std::lock_guard<std::mutex> lock(m_signalMutex);
			connections.swap(m_signalConnections);
		}
	}
	ClearAllSceneData();
	/* The beauty filters went with the scenes; the model's configuration and command
	 * object must not outlive the core either. */
	BeautySeamSlot::Get().Release();

	CUserVoiceCall::ReleaseInstance();
	delete m_linkUserPopup;

	blog(LOG_INFO, "app exit");
	QCoreApplication::quit();
}
