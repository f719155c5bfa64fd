/* The main window's road from the start button to a running push and back: the start
 * button, the choice of route by the room's link mode, the normal route's push mode,
 * the master route's push-address query on the work pool, the stops and the
 * duplicate-live warning. */
#include "mainframe.h"
#include "mainframe-button-looks.h"
#include "zub-render-failures.h"
#include "models/live-route.h"
#include "seams/live-tools-seam.h"
#include "seams/room-panels-seam.h"

#include "basic-preview.h"
#include "chat-room-manager.h"
#include "normal-video-mode.h"
#include "query-pub-info.h"
#include "show-attr.h"
#include "start-live-dlg.h"
#include "tavi-message-box.h"
#include "user-voice-call.h"
#include "wnd-remind.h"
#include "zub-app.h"

#include <util/base.h>
#include <util/platform.h>

#include <QToolButton>

namespace
{
const char *const kLinkItemText = "观众连麦";
const char *const kLinkItemIcon = ":/UI/images/res/tool-item.c1f23448.svg";

uint32_t MonotonicTick()
{
	return (uint32_t)(os_gettime_ns() / 1000000);
}

CMainFrame::TickCall s_tickCall = nullptr;
} // namespace

void CMainFrame::SetTickCall(TickCall call)
{
	s_tickCall = call;
}

uint32_t CMainFrame::TickCount()
{
	return s_tickCall ? s_tickCall() : MonotonicTick();
}

bool CMainFrame::IsNormalPushType(int linkMode)
{
	return live_route::IsNormalPushType(linkMode);
}

int CMainFrame::GetPushTypeCode(int linkMode) const
{
	return MainWindowServices::GetPushTypeCode(linkMode);
}

std::shared_ptr<NormalVideoMode> CMainFrame::PushMode() const
{
	std::lock_guard<std::mutex> lock(m_pushModeMutex);
	return m_pushMode;
}

void CMainFrame::SetPushMode(std::shared_ptr<NormalVideoMode> mode)
{
	std::shared_ptr<NormalVideoMode> previous;
	{
		std::lock_guard<std::mutex> lock(m_pushModeMutex);
		previous = std::move(m_pushMode);
		m_pushMode = std::move(mode);
	}
	/* previous is released here, after the new one took its place. */
}

void CMainFrame::on_toggle_stream()
{
	blog(300, "on_toggle_stream");
	if (!chatRoomManager::get_instance().GetLoginStatus()) {
		RoomPanelsSeamSlot::Get().LeftToolsBarHeadClicked(m_leftToolsBar);
		if (!chatRoomManager::get_instance().GetLoginStatus())
			return;
	}

	/* Once the host ended the show the button offers the next one, also while that end
	 * is still being reported. */
	if (LiveForHost()) {
		if (BattleRunning()) {
			TAVIMessageBox box(nullptr, true);
			box.AddButton(QString::fromUtf8("确定"), true);
			box.Exec(QString::fromUtf8("请先停止PK再关闭直播！"));
			return;
		}
		TAVIMessageBox box(nullptr, true);
		box.AddButton(QString::fromUtf8("继续直播"), false);
		box.AddButton(QString::fromUtf8("结束直播"), true);
		if (box.Exec(QString::fromUtf8("观众正在路上，确定要结束直播吗？")) == 1)
			StopLive();
		return;
	}

	/* The dialog's room preparation lets the window answer while it waits: a second
	 * press meanwhile opens no second dialog. */
	static bool s_choosing = false;
	if (s_choosing)
		return;
	int accepted = 0;
	{
		s_choosing = true;
		StartLiveDlg dialog(this);
		accepted = dialog.exec();
		s_choosing = false;
	}
	if (accepted != 1)
		return;
	StartLiveDlg::ReadLiveSettings(m_startLiveInfo);
	if (m_startLiveInfo.EnableLink && m_liveToolGroup)
		LiveToolsSeamSlot::Get().ShowLinkItem(m_liveToolGroup, QString::fromUtf8(kLinkItemText),
						      kLinkItemIcon);
	if (m_startLiveInfo.GroupNode)
		m_startLiveInfo.LinkMode = 33;
	if (StartStreaming() == 0)
		MarkLiveStart(true);
}

void CMainFrame::MarkLiveStart(bool linkStatus)
{
	if (linkStatus) {
		const bool enableLink =
		    config_get_int(App()->GlobalConfig(), "General", "EnableLink") != 0;
		on_link_status_changed(enableLink);
	}
	m_liveStartTick = TickCount();
	m_liveClockShown = true;
	m_liveButton->setStyleSheet(QString::fromUtf8(button_looks::kLiveButtonLive));
	/* Frames that failed before this show are not this show's. */
	m_lastFailedRenderFrames = zub_get_failed_render_frames();
	if (!m_durationTimer->isActive())
		m_durationTimer->start();
}

void CMainFrame::StartFromCommandLine()
{
	/* No dialog filled the start-live choices: the saved ones stand in for them. */
	StartLiveDlg::ReadLiveSettings(m_startLiveInfo);
	if (m_startLiveInfo.GroupNode)
		m_startLiveInfo.LinkMode = 33;
	if (StartStreaming() == 0)
		MarkLiveStart(false);
}

int CMainFrame::StartStreaming()
{
	const int linkMode = m_startLiveInfo.LinkMode;
	if (IsNormalPushType(linkMode)) {
		BuildPushMode();
	} else {
		blog(300, "StartStreaming");
		SaveProject();
		const PUSH_TYPE x = (linkMode == 1 || linkMode == 21) ? 0 : 1;
		m_pWorkThreadPtr->enqueue([this, x]() { StartPush(x); });
	}
	{
		std::lock_guard<std::mutex> lock(m_showMutex);
		m_showNumber++;
		m_bStreaming = true;
		m_showEnding = false;
	}
	m_streamDownOwed = true;
	blog(300, "StartStreaming, m_bStreaming = true");
	if (m_liveToolGroup && !IsNormalPushType(linkMode))
		LiveToolsSeamSlot::Get().SetPkItemVisible(m_liveToolGroup, false);
	return 0;
}

std::shared_ptr<NormalVideoMode> CMainFrame::MakePushMode()
{
	/* The last reference may go on the work pool; the object lives on this thread and
	 * deletes itself there once its worker is idle, so that a report still under way
	 * never holds the interface thread. */
	std::shared_ptr<NormalVideoMode> mode(new NormalVideoMode(this, m_linkLayout),
					      [](NormalVideoMode *p) { p->DeleteWhenIdle(); });
	ConnectPushModeToBattle(mode.get());
	return mode;
}

void CMainFrame::FillPusherParams(PusherParams &params)
{
	config_t *profile = ProfileConfig();
	const int width = (int)config_get_uint(profile, "Video", "OutputCX");
	const int height = (int)config_get_uint(profile, "Video", "OutputCY");
	const int audioBitrate = (int)config_get_uint(profile, "SimpleOutput", "ABitrate");
	const int videoBitrate = (int)config_get_uint(profile, "SimpleOutput", "VBitrate");
	const int sampleRate = (int)config_get_uint(profile, "Audio", "SampleRate");
	const int clarity = (int)config_get_int(profile, "Video", "ClarityLevel");

	chatRoomManager &session = chatRoomManager::get_instance();
	params.accountId = session.GetTaviid();
	params.encrypId = session.GetEncrypId();
	params.roomid = session.GetRoomId();
	params.provider = 0;
	params.businessType = GetPushTypeCode(m_startLiveInfo.LinkMode);
	params.reserved1 = 1;
	params.reserved2 = 1;
	params.videoEnabled = true;
	params.recordingDeviceId = GetChannelDeviceId(3);
	params.playbackDeviceId = GetChannelDeviceId(1);
	params.outputWidth = width;
	params.outputHeight = height;

	EncodeParam encode;
	encode.FPS = GetFrameRate();
	encode.EncodeWidth = width;
	encode.EncodeHeight = height;
	encode.VideoBitRate = videoBitrate;
	zub_audio_info audio = {};
	if (zub_get_audio_info(&audio)) {
		encode.sampleRate = (int)audio.samples_per_sec;
		encode.audioChannel = (int)audio.speakers;
	} else {
		encode.sampleRate = sampleRate;
		encode.audioChannel = 2;
	}
	encode.AuidoBitRate = audioBitrate;
	encode.ClarityLevel = clarity;
	params.encodeParam = encode;
	params.transcodeParam = encode;
	params.clientRole = 0;
}

void CMainFrame::BuildPushMode()
{
	std::shared_ptr<NormalVideoMode> mode = MakePushMode();
	SetPushMode(mode);
	connect(this, &CMainFrame::send_LinkAgree, mode.get(), &NormalVideoMode::onLinkAgree);

	PusherParams params;
	FillPusherParams(params);
	mode->StartPush(params, &m_startLiveInfo);
}

int CMainFrame::StartPush(PUSH_TYPE x)
{
	config_t *profile = ProfileConfig();
	const int width = (int)config_get_uint(profile, "Video", "OutputCX");
	const int height = (int)config_get_uint(profile, "Video", "OutputCY");
	const int linkMode = m_startLiveInfo.LinkMode;
	const int pushMode = (linkMode == 1 || linkMode == 6 || linkMode == 21) ? 0 : 1;

	QueryPubInfo info;
	std::string error;
	CUserVoiceCall *call = CUserVoiceCall::GetInstance();
	if (call->getLiveQuerypub(pushMode, linkMode, GetPushTypeCode(linkMode), width, height,
				  m_pushErrorFlag, info, error) != 0) {
		if (error.empty())
			error = "获取房间信息失败，请重新开播";
		blog(100, "StartPush: Error:%s", error.c_str());
		QMetaObject::invokeMethod(this, "popUpPrompt", Qt::QueuedConnection,
					  Q_ARG(QString, QString::fromStdString(error)));
		return -1;
	}

	m_pushErrorFlag = 0;
	call->set_link_mode(linkMode);
	if (const char *attr = ShowAttrOf(width, height))
		call->ReportLogDot("live_zub_show_attr", attr);

	if (x == 1) {
		const int started =
		    StartMasterPush(info.dynamic_key_appid, info.dynamic_key, info.provider);
		m_masterUsed = 1;
		if (started < 0)
			return started;
	}
	ReportMasterStart();
	return 0;
}

void CMainFrame::StopLive()
{
	StopLiveFromBattle();
	if (m_liveToolGroup)
		LiveToolsSeamSlot::Get().SetPkItemVisible(m_liveToolGroup, true);
}

void CMainFrame::StopLiveFromBattle()
{
	/* The push ends now: the queued stop below may wait behind slower work on the pool
	 * (its own StopPush then finds nothing left to end). */
	if (IsNormalPushType(m_startLiveInfo.LinkMode))
		if (std::shared_ptr<NormalVideoMode> mode = PushMode())
			mode->StopPush();
	QueueEndShow();
	UpdateLiveButton(3);
	if (m_linkPanel) {
		delete m_linkPanel;
		m_linkPanel = nullptr;
	}
	if (m_liveToolGroup)
		LiveToolsSeamSlot::Get().HideLinkItem(m_liveToolGroup, QString::fromUtf8(kLinkItemText),
						      kLinkItemIcon, false);
}

void CMainFrame::StopPushOnly(const std::shared_ptr<NormalVideoMode> &mode)
{
	if (IsNormalPushType(m_startLiveInfo.LinkMode) && mode) {
		mode->StopPush();
		disconnect(this, &CMainFrame::send_LinkAgree, mode.get(),
			   &NormalVideoMode::onLinkAgree);
	} else {
		StopPush_Agora();
	}
}

void CMainFrame::StopStreaming()
{
	EndShow(TakeShowEnd());
}

CMainFrame::ShowEnd CMainFrame::TakeShowEnd()
{
	/* Taken now, not when the pool comes to it: by then the host may have started the
	 * next show, with a push mode and a push key of its own. */
	ShowEnd end;
	end.mode = PushMode();
	end.streamDown = m_streamDownOwed.exchange(false);
	if (end.streamDown)
		end.streamDownName =
		    live_route::StreamNameOf(chatRoomManager::get_instance().GetPushKey());
	std::lock_guard<std::mutex> lock(m_showMutex);
	end.show = m_showNumber;
	return end;
}

void CMainFrame::QueueEndShow()
{
	m_showEnding = true;
	if (m_pWorkThreadPtr) {
		ShowEnd end = TakeShowEnd();
		m_showEndQueued = m_pWorkThreadPtr->enqueue([this, end]() { EndShow(end); });
	}
}

void CMainFrame::EndShow(const ShowEnd &end)
{
	QMetaObject::invokeMethod(this, "SaveProject", Qt::QueuedConnection);
	StopPushOnly(end.mode);

	if (end.streamDown) {
		std::string em;
		int ec = 0;
		CUserVoiceCall::GetInstance()->ReportStreamStatus("/zub/live/streamDown",
								  end.streamDownName, em, ec);
	}

	std::lock_guard<std::mutex> lock(m_showMutex);
	if (end.show != m_showNumber) {
		blog(300, "StopStreaming: a later show runs, it stays live");
		return;
	}
	m_masterState = 2;
	m_bStreaming = false;
	m_showEnding = false;
	blog(300, "StopStreaming, m_bStreaming = false");
}

void CMainFrame::StopPusher()
{
	StopPushOnly(PushMode());
}

void CMainFrame::StopPusherSoon()
{
	if (IsNormalPushType(m_startLiveInfo.LinkMode) && PushMode())
		StopPusher();
	else if (m_pWorkThreadPtr)
		m_pWorkThreadPtr->enqueue([this]() { StopPusher(); });
}

void CMainFrame::UpdateLiveButton(int state)
{
	if (state != 2 && state != 3)
		return;
	/* The clock keeps running between shows: it refreshes the idle status line. */
	m_liveClockShown = false;
	m_liveButton->setText(QString::fromUtf8("开始直播"));
	m_liveButton->setStyleSheet(QString::fromUtf8(button_looks::kLiveButton));
	UpdateDuration();
}

void CMainFrame::OnPublishFailed()
{
	if (m_promptAllowed == 0)
		return;
	blog(300, "publiserFaild");
	QMetaObject::invokeMethod(this, "popUpPrompt", Qt::QueuedConnection,
				  Q_ARG(QString, QString::fromUtf8("推流失败")));
}

bool CMainFrame::BattleRunning() const
{
	/* The in-battle display answers "Phase" once it is placed in the window. */
	int phase = 0;
	if (m_pkMainWgt && m_pkMainWgt->metaObject()->indexOfMethod("Phase()") >= 0)
		QMetaObject::invokeMethod(m_pkMainWgt, "Phase", Qt::DirectConnection,
					  Q_RETURN_ARG(int, phase));
	return phase != 0;
}

void CMainFrame::on_waring_stop_streaming()
{
	if (!LiveForHost())
		return;
	CWndRemind::Ask(QString::fromUtf8("警告"),
			QString::fromUtf8("重复开播: 该账号在手机端开播，请手机关播后再开播"), this,
			"确定");
}
