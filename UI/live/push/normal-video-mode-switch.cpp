// The push controller's switch between the RTMP push and the co-host link, the link
// window's events, and what each push kind's failure brings.
#include "normal-video-mode.h"

#include "chat-room-manager.h"
#include "normal-link-wnd.h"
#include "pk-wnd.h"
#include "user-voice-call.h"

#include <zub.h>
#include <util/base.h>

#include <QBoxLayout>
#include <QWidget>

namespace
{

// Moves the live stream from one kind of push to another by starting the new push before stopping
// the old one. A request passes through SwitchPusher, which makes the target's window if there is
// none, and then through a queued SwitchTask, which starts, pauses and stops. Link events and push
// errors feed into the same path or are passed on to the main window by name. The tasks and
// handlers share m_pushState, the kind now wanted, and m_switching, which is set while two pushes
// may overlap.
constexpr int kPushLevel = 250;

} // namespace

NormalLinkWnd *NormalVideoMode::CreateLinkWnd()
{
	auto *link = new NormalLinkWnd(m_pMainFrame, m_pLayout);
	link->SetMainWindowServices(m_services);
	connect(link, &NormalLinkWnd::send_LocalJoinChannel, this,
		&NormalVideoMode::onLocalJoinChannel, Qt::AutoConnection);
	// The slot name is overloaded, so qOverload picks the form whose two arguments match the
	// signal.
	connect(link, &NormalLinkWnd::send_MemberLeaveChannel, this,
		qOverload<uint32_t, int>(&NormalVideoMode::onMemberLeaveChannel),
		Qt::AutoConnection);
	connect(link, &NormalLinkWnd::send_AllMemberLeave, this,
		&NormalVideoMode::onAllMemberLeave, Qt::AutoConnection);
	/* The window's own text is dropped: the controller names the kind. */
	connect(
	    link, &NormalLinkWnd::send_PusherError, this,
	    [this](int err, std::string) { onPushError(PUSH_AGORA, err, "NormalLinkWnd PushError"); },
	    Qt::AutoConnection);
	return link;
}

int NormalVideoMode::SwitchPusher(int32_t from, int32_t to)
{
	blog(kPushLevel, "NormalVideoMode::SwitchPusher %d to %d", from, to);
	if (to == m_pushState)
		return 0;
	// The window is made here, before the task is queued, because StartLink only looks it up and
	// answers -4 without one. It is built outside the push mutex, which covers just the pointer's
	// store.
	if (to == PUSH_AGORA && !LinkWnd()) {
		NormalLinkWnd *link = CreateLinkWnd();
		std::lock_guard<std::mutex> lock(m_pushMutex);
		m_pLinkWnd = link;
	} else if (to == PUSH_PK && !PkChannel()) {
		PKWnd *pk = CreatePkChannel();
		std::lock_guard<std::mutex> lock(m_pushMutex);
		m_pPKWnd = pk;
	}
	Queue(to, [this, from, to] { SwitchTask(from, to); });
	return 0;
}

// The order keeps the stream alive: a failed start returns before the old pusher is touched. From
// RTMP to the link, for instance, the RTMP push is deleted only after StartLink succeeded and the
// pause has passed.
void NormalVideoMode::SwitchTask(int32_t from, int32_t to)
{
	m_switching = true;
	if (!StartPushTask(to)) {
		m_switching = false;
		return;
	}
	Pause(m_switchPause);
	StopPusherOfKind(from);
	m_switching = false;
}

bool NormalVideoMode::StartPushTask(int32_t to)
{
	m_pushState = to;
	if (to == PUSH_RTMP) {
		/* Stream-up only for a push that reached the ingest. */
		if (StartPush_Rtmp() != 0 || !WaitPushStarted())
			return false;
	} else if (to == PUSH_AGORA) {
		/* The co-host start keeps the RTMP push until the link window pushes. */
		const std::string server = chatRoomManager::get_instance().GetPushServer();
		// Server and key are saved so that a failed link start can put back the values of the RTMP
		// push that goes on.
		const std::string key = chatRoomManager::get_instance().GetPushKey();
		int result = -1;
		// An exception leaves result at -1, so it takes the same way back as a refused start.
		try {
			result = StartLink();
		} catch (const std::exception &e) {
			blog(LOG_ERROR, "NormalVideoMode task error: %s", e.what());
		}
		if (result < 0) {
			chatRoomManager::get_instance().SetPushServer(server);
			chatRoomManager::get_instance().SetPushKey(key);
			AbandonLinkSwitch(result);
			return false;
		}
	} else if (to == PUSH_PK) {
		StartPK();
	}
	ReportStreamUp();
	return true;
}

void NormalVideoMode::AbandonLinkSwitch(int result)
{
	blog(LOG_ERROR, "NormalVideoMode::StartLink failed, %d: the RTMP push goes on", result);
	// The link may have failed before it had a pusher; StopPush_Agora then returns at once.
	if (NormalLinkWnd *link = LinkWnd())
		link->StopPush_Agora();
	// StartPushTask had already set PUSH_AGORA. Left so, the next onLinkAgree would return without
	// switching.
	m_pushState = PUSH_RTMP;
	InvokeMain("UpdateLinkUI", Qt::AutoConnection, Q_ARG(bool, false));
}

// Works on a copy of m_params and stops at the first failing step: -1 for the push query, -2 for
// the setting report, -3 for the link configuration, -4 without a window, otherwise the pusher's
// own negative result.
int NormalVideoMode::StartLink()
{
	struct zub_video_info video = {};
	zub_get_video_info(&video);
	PusherParams params = m_params;
	std::string error;
	const int query = LiveQueryPub(params, 1, (int)video.base_width, (int)video.base_height,
				       error, 21, PushTypeCode(21));
	if (query != 0) {
		blog(LOG_ERROR, "NormalVideoMode::StartLink, LiveQueryPub Error:%d, %s", query,
		     error.c_str());
		return -1;
	}
	blog(LOG_INFO, "NormalVideoMode::StartLink, %s", LogRecordParameters(params).c_str());

	CUserVoiceCall *call = CUserVoiceCall::GetInstance();
	// The mode goes out twice, as a 0 or 1 flag and as it stands: m_linkMode 2 sends 1 and 2.
	int code = call->ReportVideoCallUser("/m/zubpage/setting", params.roomid, std::string(),
					     m_linkMode != 0 ? 1 : 0, error, nullptr, m_linkMode);
	if (code != 0) {
		LogReportFailure(kSettingErrorText, code, error);
		return -2;
	}
	code = call->ReportVideoCallUser("/zub/link/setConfig", params.roomid, std::string(), 0,
					 error, nullptr, m_linkMode);
	if (code != 0) {
		LogReportFailure(kModeConfigErrorText, code, error);
		return -3;
	}
	NormalLinkWnd *link = LinkWnd();
	if (!link)
		return -4;
	const int started = link->StartPush_Agora(params);
	return started < 0 ? started : 0;
}

// The link window outlives its stop and serves the next switch, while the PK channel is given up
// for deletion and must be made anew.
void NormalVideoMode::StopPusherOfKind(int32_t from)
{
	if (from == PUSH_RTMP) {
		DeleteRtmpPusher(true);
	} else if (from == PUSH_AGORA) {
		if (NormalLinkWnd *link = LinkWnd())
			link->StopPush_Agora();
	} else if (from == PUSH_PK) {
		ReleasePkChannel();
	}
}

void NormalVideoMode::onLinkAgree(std::string)
{
	if (m_pushState == PUSH_AGORA)
		return;
	/* The worker reads the parameters: it writes them too. */
	Queue(PUSH_AGORA, [this] { m_params.businessType = 117; });
	SwitchPusher(PUSH_RTMP, PUSH_AGORA);
}

void NormalVideoMode::onAllMemberLeave()
{
	blog(kPushLevel, "NormalVideoMode::SwitchPusher %d to %d", PUSH_AGORA, PUSH_RTMP);
	// Queues the task directly, since a return to RTMP needs no window made first.
	if (m_pushState != PUSH_RTMP)
		Queue(PUSH_RTMP, [this] { SwitchTask(PUSH_AGORA, PUSH_RTMP); });
	InvokeMain("UpdateLinkUI", Qt::AutoConnection, Q_ARG(bool, false));
}

void NormalVideoMode::onLocalJoinChannel(std::string, uint32_t uid, int)
{
	InvokeMain("onJoinedChannel", Qt::AutoConnection, Q_ARG(int, (int)uid));
}

void NormalVideoMode::onMemberJoinChannel(std::string channel, uint32_t uid,
					  TXLivePushType rtcType)
{
	IPusherEventHandler::onMemberJoinChannel(channel, uid, rtcType);
}

void NormalVideoMode::onMemberLeaveChannel(uint32_t uid, int)
{
	InvokeMain("ResetLinkWnd", Qt::AutoConnection, Q_ARG(uint32_t, uid));
}

void NormalVideoMode::onPushError(PUSH_TYPE pushType, int err, std::string strError)
{
	blog(LOG_ERROR, "NormalVideoMode::onPushError: Error:%s", strError.c_str());
	switch (pushType) {
	case PUSH_RTMP:
		blog(kPushLevel, "NormalVideoMode::onPushError, popUpPrompt");
		// StartPK can report errors from the queued task, so the prompt is posted rather than run
		// inside the caller.
		InvokeMain("popUpPrompt", Qt::QueuedConnection,
			   Q_ARG(QString, QString::fromStdString(strError)));
		break;
	case PUSH_PK:
		blog(kPushLevel, "NormalVideoMode::onPushError, call onPKStop");
		InvokeMain("onPKStop", Qt::QueuedConnection,
			   Q_ARG(PK::IM_MSG::StarPkLink_Stop::MainStruct,
				 PK::IM_MSG::StarPkLink_Stop::MainStruct()));
		emit signal_PushError(err);
		blog(kPushLevel, "NormalVideoMode::onPushError, emit signal_PushError");
		break;
	case PUSH_AGORA:
		blog(LOG_DEBUG, "NormalVideoMode::onPushError, SwitchPusher from PUSH_AGORA to PUSH_RTMP");
		// Once the state is PUSH_RTMP, a further link error makes this call return without queuing
		// anything.
		SwitchPusher(PUSH_AGORA, PUSH_RTMP);
		InvokeMain("UpdateLinkUI", Qt::AutoConnection, Q_ARG(bool, false));
		break;
	default:
		break;
	}
}
