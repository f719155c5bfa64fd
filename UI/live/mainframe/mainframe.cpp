/* CMainFrame as an object: construction, destruction, the process-wide accessor, the
 * capture exclusion, the names registered for queued calls and the small slots of the
 * window itself. */
#include "mainframe.h"
#include "seams/beauty-seam.h"
#include "seams/room-panels-seam.h"

#include "basic-preview.h"
#include "chat-room-manager.h"
#include "config-migrate.h"
#include "download-thread.h"
#include "http-client.h"
#include "im-tavi.h"
#include "process-helpers.h"
#include "publisher-log.h"
#include "save-failure-notice.h"
#include "tavi-media-link-adaptor.h"
#include "tavi-message-box.h"
#include "user-voice-call.h"
#include "zub-app.h"

#include <zub-hotkey.h>
#include <util/base.h>

#include <QApplication>
#include <QDataStream>

static QDataStream &operator<<(QDataStream &out, const ZUBSignalList &)
{
	return out;
}

static QDataStream &operator>>(QDataStream &in, ZUBSignalList &)
{
	return in;
}

/* The names that queued signals and slots carry across threads. */
static void RegisterQueuedTypes()
{
	qRegisterMetaType<ZUBScene>("ZUBScene");
	qRegisterMetaTypeStreamOperators<ZUBScene>("ZUBScene");
	qRegisterMetaType<ZUBSceneItem>("ZUBSceneItem");
	qRegisterMetaType<ZUBSource>("ZUBSource");
	qRegisterMetaType<zub_hotkey_id>("zub_hotkey_id");
	qRegisterMetaType<ZUBSignalList>("ZUBSignalList");
	qRegisterMetaTypeStreamOperators<ZUBSignalList>("ZUBSignalList");
	qRegisterMetaType<SignalContainer<ZUBScene>>("SignalContainer<ZUBScene>");
	qRegisterMetaType<Chat::IMMessage>("Chat::IMMessage");
	qRegisterMetaType<VideoLink>("VideoLink");
	qRegisterMetaType<uint32_t>("uint32_t");
	qRegisterMetaType<std::string>("std::string");
	qRegisterMetaType<PK::IM_MSG::StarPkLinkSuccess::MainStruct>(
	    "PK::IM_MSG::StarPkLinkSuccess::MainStruct");
	qRegisterMetaType<PK::IM_MSG::StarPkLink_Stop::MainStruct>(
	    "PK::IM_MSG::StarPkLink_Stop::MainStruct");
}

/* The room message adaptor reaches the gift catalogue through the room panels' seam and
 * hands its records to this window. */
static void ConnectRoomMessages(QObject *window)
{
	GiftCatalogueLookup lookup;
	lookup.GiftName = [](const std::string &id) { return RoomPanelsSeamSlot::Get().FindGift(id).name; };
	lookup.GiftImage = [](const std::string &id) {
		return RoomPanelsSeamSlot::Get().FindGift(id).image;
	};
	SetGiftCatalogue(lookup);
	TaviMediaLinkAdaptor::get_instance().SetReceiver(window);
}

CMainFrame::CMainFrame(QWidget *parent) : ZUBMainWindow(parent)
{
	setWindowTitle("Tavicast");

	m_pWorkThreadPtr = std::make_unique<ThreadPool>(1);
	m_pChatPumpThreadPtr = std::make_unique<ThreadPool>(1);

	MigrateConfigDirs();
	RegisterQueuedTypes();

	m_durationTimer = new QTimer(this);
	m_durationTimer->setInterval(1000);
	connect(m_durationTimer, &QTimer::timeout, this, &CMainFrame::UpdateDuration);

	m_chatTimer.setInterval(1000);
	connect(&m_chatTimer, &QTimer::timeout, this, &CMainFrame::on_chat_update);
	m_chatTimer.start();

	m_downloadThread = std::make_unique<DownloadThread>();

	BuildWidgets();
	ConnectRoomMessages(this);
	CreateIMClientWhenSignedIn();
	if (chatRoomManager::get_instance().GetLoginStatus())
		QueueMovieListTask();

	m_masterState = 2;

	on_show_chat_news();
	m_durationTimer->start();
	SetSaveFailurePresenter(&CMainFrame::ShowSaveFailureBox);
}

CMainFrame::~CMainFrame()
{
	SetSaveFailurePresenter(nullptr);
	qApp->removeEventFilter(this);
	TaviMediaLinkAdaptor::get_instance().SetReceiver(nullptr);
	on_signal_stop_clicked();
	m_downloadThread.reset();
	/* The floating chat is a top-level window of its own: it goes with this one however
	 * this one ends (only the close button of a signed-in window deleted it). */
	delete m_floatChat.data();

	if (m_preview && m_preview->GetDisplay())
		zub_display_remove_draw_callback(m_preview->GetDisplay(), DrawPreview, this);

	/* A window that ends without its close event still watches the camera's beauty
	 * filter: the source signals go first, so no activation on the graphics thread takes
	 * the watch again, then the filter's weak reference is let go. */
	{
		/* Disconnected outside the lock (see InitZUBCallbacks). */
		ZUBSignalList connections;
		{
			std::lock_guard<std::mutex> lock(m_signalMutex);
			connections.swap(m_signalConnections);
		}
	}
	m_cameraFilterAdd.Disconnect();
	m_cameraFilterRemove.Disconnect();
	{
		std::lock_guard<std::mutex> lock(m_beautyFilterMutex);
		zub_weak_source_release(m_beautyFilter);
		m_beautyFilter = nullptr;
	}

	{
		ProfilerScope section("m_pWorkThreadPtr.reset");
		CIMtavi::CloseInstance();
		CIMtavi::DestroyInstance();
		m_pWorkThreadPtr->clear_tasks();
		m_pWorkThreadPtr.reset();
		/* Banners need this window; the next one asks the service again.  What the
		 * room left waiting is dropped: the close must not wait for it. */
		TaviMediaLinkAdaptor::get_instance().SetGiftTrayEnabled(false);
		TaviMediaLinkAdaptor::get_instance().DropQueuedTasks();
		/* A close that did not come through the close button left the pump waiting:
		 * its pool's destruction would wait for ever. */
		StopChatPump();
		m_pChatPumpThreadPtr->clear_tasks();
		m_pChatPumpThreadPtr.reset();
		if (IsProcessRunning(L"taviPlugIn.exe"))
			KillProcessByName(L"taviPlugIn.exe");
	}
	/* The close's bound on service calls ends with the pools it was set for. */
	http_set_deadline(0);

	/* A window whose start-up failed never saw its close event: what the signed-in start
	 * loaded (the beauty configuration, the live web API object) goes here, before the
	 * core it was made with.  After a close both are already gone. */
	BeautySeamSlot::Get().Release();
	CUserVoiceCall::ReleaseInstance();

	gs_vertbuffer_t **primitives[] = {&m_box,       &m_boxLeft, &m_boxTop,    &m_boxRight,
					  &m_boxBottom, &m_circle,  &m_unitSquare};
	zub_enter_graphics();
	for (gs_vertbuffer_t **buffer : primitives) {
		gs_vertexbuffer_destroy(*buffer);
		*buffer = nullptr;
	}
	zub_leave_graphics();

	zub_data_array_release(m_movieList);
	zub_data_release(m_gamesData);
	zub_data_release(m_mediaSettings);
	zub_data_release(m_roomPromptSettings);
	zub_weak_source_release(m_lastScene);
	os_cpu_usage_info_destroy(m_cpuUsage);

	/* The child dialogs die after this body, with only the QWidget part of the window
	 * left: they must no longer find it as the application's main window (the advanced
	 * audio dialog saves the project through it when it goes). */
	if (ZUBApp *app = App(); app && app->MainWindowObject() == this)
		app->SetMainWindow(nullptr, nullptr);
}

void CMainFrame::CreateIMClientWhenSignedIn()
{
	if (chatRoomManager::get_instance().GetLoginStatus())
		CIMtavi::CreateInstance(this);
}

bool CMainFrame::AddDownloadTask(const DownloadThreadTask &task)
{
	return m_downloadThread && m_downloadThread->AddTask(task);
}

void CMainFrame::hideEvent(QHideEvent *event)
{
	blog(LOG_DEBUG, "Hide");
	QMainWindow::hideEvent(event);
}

CanvasPlacement CMainFrame::GetCanvasPlacement() const
{
	std::lock_guard<std::mutex> lock(m_placementMutex);
	return m_placement;
}

LayoutScaleRecord CMainFrame::GetLayoutScaleRecord() const
{
	LayoutScaleRecord record;
	record.targetScale = m_pkLayout.pkScale;
	record.sourceScale = m_pkLayout.normalScale;
	record.heightFactor = m_pkLayout.heightRatio;
	record.offsetX = m_pkLayout.xOffset;
	return record;
}

void CMainFrame::SetDisplayAffinity(QWidget *window)
{
	ZUBBasic::SetDisplayAffinity(window);
}

void CMainFrame::show_msg(QString strMsg)
{
	TAVIMessageBox box(nullptr, true);
	box.AddButton(QString::fromUtf8("确定"), false);
	box.Exec(QString(), strMsg);
}

void CMainFrame::ResetGiftTrayPos()
{
	PlaceGiftBanner();
}

namespace ZUBBasic
{
CMainFrame *Instance()
{
	ZUBApp *app = App();
	return app ? qobject_cast<CMainFrame *>(app->MainWindowObject()) : nullptr;
}

void SetDisplayAffinity(QWidget *)
{
	/* Only a system version that offers capture exclusion sets an affinity; the version
	 * stand-in never reports one and X11 has no such affinity, so nothing is set. */
}
} // namespace ZUBBasic
