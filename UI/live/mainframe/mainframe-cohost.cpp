/* The main window's co-hosting: the link panel's connection and switch reports, the link
 * panel in the window's link layout, the microphone and playback levels handed to the push
 * mode's RTC pusher, the audience co-host dialog's switch, agree and refuse, the link list
 * updates and the applicants popup.  The link widgets are the live tools' (through
 * LiveToolsSeam); without them the panel, the popup and the dialog are not shown.
 * Interface thread. */
#include "mainframe.h"
#include "models/co-host.h"
#include "seams/live-tools-seam.h"

#include "arrow-widget.h"
#include "audio-slider.h"
#include "chat-room-manager.h"
#include "main-title-bar.h"
#include "normal-video-mode.h"
#include "tavi-media-link-adaptor.h"
#include "user-voice-call.h"
#include "video-manage-friends.h"
#include "wnd-remind.h"

#include <util/base.h>

#include <QBoxLayout>
#include <QCheckBox>
#include <QSlider>

namespace
{
void ConnectAudienceDialog(QWidget *dialog, CMainFrame *window)
{
	// ConnectCoHost may run before the dialog exists. The click that creates it then calls this
	// again, so a given dialog is connected once and its slots run once per signal.
	if (!dialog)
		return;
	QObject::connect(dialog, SIGNAL(throwlinkState(bool)), window,
			 SLOT(on_link_status_changed(bool)));
	// Qt matches these signatures as text, so the argument types must be spelled the same way in
	// the signal, the slot and here.
	QObject::connect(dialog, SIGNAL(throwlinkAgree(std::string, std::string)), window,
			 SLOT(on_link_agree_clicked(std::string, std::string)));
	QObject::connect(dialog, SIGNAL(throwlinkRefuse(std::string, std::string)), window,
			 SLOT(on_link_refuse_clicked(std::string, std::string)));
}
} // namespace

void CMainFrame::ConnectCoHost()
{
	// The queued connection runs the slot from this window's event loop, even when the signal is
	// emitted on another thread.
	connect(&TaviMediaLinkAdaptor::get_instance(), &TaviMediaLinkAdaptor::signal_VideoLinkUpdate,
		this, &CMainFrame::onVideoLinkUpdate, Qt::QueuedConnection);
	ConnectAudienceDialog(m_audienceLinkDlg, this);
	if (m_liveToolGroup &&
	    m_liveToolGroup->metaObject()->indexOfSignal("onLinkClicked()") >= 0)
		connect(m_liveToolGroup, SIGNAL(onLinkClicked()), this,
			SLOT(on_interactive_link_clicked()));
	// Both sliders must exist by now, so BuildAudioSliders has to run first. The clicked signal
	// answers the host's own clicks, not a setChecked from code, whereas valueChanged below also
	// follows values set from code.
	connect(m_micAudioSlider->MuteSwitch(), &QCheckBox::clicked, this, &CMainFrame::onMicMute);
	connect(m_desktopAudioSlider->MuteSwitch(), &QCheckBox::clicked, this,
		&CMainFrame::onPlaybackMute);
	connect(m_micAudioSlider->Slider(), &QSlider::valueChanged, this,
		&CMainFrame::onMicVolumeChanged);
	connect(m_desktopAudioSlider->Slider(), &QSlider::valueChanged, this,
		&CMainFrame::onPlaybackVolumeChanged);
}

void CMainFrame::onConnection(int status)
{
	if (m_masterState != 1)
		return;
	const int linkMode = m_startLiveInfo.LinkMode;
	chatRoomManager &store = chatRoomManager::get_instance();
	// RewriteOnlineType builds the new configuration from the stored one. When it refuses, neither
	// the store nor the service is touched.
	std::string config;
	if (!co_host::RewriteOnlineType(store.GetLinkModeValue(linkMode), status, config))
		return;
	// The store takes the new value before the report and keeps it even if the report fails; the
	// host then only sees the error.
	store.SetLinkModeValue(linkMode, config);
	std::string error;
	if (CUserVoiceCall::GetInstance()->ReportVideoCallUser("/zub/link/setConfig",
								store.GetRoomId(), std::string(), 0,
								error, nullptr, linkMode) != 0) {
		blog(100, "onConnection: Error:%s", error.c_str());
		popUpPrompt(QString::fromStdString(error));
	}
}

void CMainFrame::onLinkSwitchStatus(int status)
{
	if (m_masterState != 1)
		return;
	const int linkMode = m_startLiveInfo.LinkMode;
	const std::string roomId = chatRoomManager::get_instance().GetRoomId();
	CUserVoiceCall *call = CUserVoiceCall::GetInstance();
	std::string error;
	// The status is reduced to on or off, so a status of 3 is sent as 1. After a failure nothing
	// further is sent or cleared.
	if (call->ReportVideoCallUser("/m/zubpage/setting", roomId, std::string(), status != 0,
				      error, nullptr, linkMode) != 0) {
		blog(100, "onLinkSwitchStatus: Error:%s", error.c_str());
		popUpPrompt(QString::fromStdString(error));
		return;
	}
	if (status != 0) {
		// Switching on takes a second request for the configuration. If that one fails the error
		// is shown, but the switch already reported is not taken back.
		if (call->ReportVideoCallUser("/zub/link/setConfig", roomId, std::string(), 0, error,
					      nullptr, linkMode) != 0) {
			blog(100, "onLinkSwitchStatus: Error:%s", error.c_str());
			popUpPrompt(QString::fromStdString(error));
		}
	} else if (linkMode == 6) {
		// Reached only in mode 6, once the service has accepted the switch-off.
		CVideoManageFriends::get_instance().cleanEvent();
	}
}

void CMainFrame::UpdateLinkUI(bool bShowLinkUI)
{
	// The old panel goes first in every case, so a call with false, or one during a battle, simply
	// leaves the window without a panel. The pointer is cleared because ResetLinkWnd and
	// RefreshLinkLists test it before use.
	if (m_linkPanel) {
		if (m_linkLayout)
			m_linkLayout->removeWidget(m_linkPanel);
		delete m_linkPanel;
		m_linkPanel = nullptr;
	}
	const int linkMode = m_startLiveInfo.LinkMode;
	// Link mode 1 has no panel, whatever the caller asked for.
	if (!bShowLinkUI || m_inBattle || linkMode == 1 || !m_linkLayout)
		return;
	LiveToolsSeam &tools = LiveToolsSeamSlot::Get();
	QWidget *panel = tools.CreateLink(this);
	if (!panel)
		return;
	m_linkLayout->addSpacing(2);
	m_linkLayout->addWidget(panel, 1);
	tools.LinkInitLayout(panel, linkMode);
	connect(panel, SIGNAL(linkNum_clicked()), this, SLOT(on_linkNum_clicked()));
	panel->show();
	m_linkPanel = panel;
}

void CMainFrame::ResetLinkWnd(uint32_t uid)
{
	if (m_linkPanel)
		LiveToolsSeamSlot::Get().LinkUpdateCard(m_linkPanel, std::to_string(uid));
}

int CMainFrame::GetMicVolume() const
{
	// Muting leaves the stored level alone: a level of 70 reads as 0 while muted and as 70 again
	// afterwards.
	return m_micMuted ? 0 : m_micVolume.load();
}

int CMainFrame::GetPlaybackVolume() const
{
	return m_playbackMuted ? 0 : m_playbackVolume.load();
}

void CMainFrame::onMicMute(bool mute)
{
	// The shared pointer is held for the length of the call, so the push mode cannot be destroyed
	// in the middle of it. The flag below is kept without a push too, for GetMicVolume.
	if (std::shared_ptr<NormalVideoMode> mode = PushMode())
		mode->MuteMe(mute);
	m_micMuted = mute;
}

void CMainFrame::onPlaybackMute(bool mute)
{
	if (std::shared_ptr<NormalVideoMode> mode = PushMode())
		mode->MutePeers(mute);
	m_playbackMuted = mute;
}

void CMainFrame::onMicVolumeChanged(int value)
{
	// The level is stored even when no push mode exists, so a later reader finds the slider's last
	// position.
	m_micVolume = co_host::SliderPercent(value);
	// The call takes both levels together, so the playback level is passed along unchanged when
	// only the microphone moved.
	if (std::shared_ptr<NormalVideoMode> mode = PushMode())
		mode->SetAgoraVolumes(m_micVolume, m_playbackVolume, 100);
}

void CMainFrame::onPlaybackVolumeChanged(int value)
{
	m_playbackVolume = co_host::SliderPercent(value);
	if (std::shared_ptr<NormalVideoMode> mode = PushMode())
		mode->SetAgoraVolumes(m_micVolume, m_playbackVolume, 100);
}

void CMainFrame::on_link_status_changed(bool state)
{
	LiveToolsSeam &tools = LiveToolsSeamSlot::Get();
	// During a show the service is asked first and the widgets follow only on success. Outside a
	// show nothing is reported and only the widgets change.
	if (m_bStreaming) {
		std::string error;
		if (CUserVoiceCall::GetInstance()->ReportVideoCallUser(
			"/m/zubpage/setting", chatRoomManager::get_instance().GetRoomId(),
			std::string(), state ? 1 : 0, error, nullptr, m_startLiveInfo.LinkMode) != 0) {
			blog(100, "on_link_status_changed: Error:%s", error.c_str());
			popUpPrompt(QString::fromStdString(
			    error.empty() ? "上报开播信息失败，请重新开播" : error));
			// The host has already moved the switch, so a refused change puts it back: a failed
			// switch-on shows off again.
			if (m_audienceLinkDlg)
				tools.LianmaiSetLinkSwitch(m_audienceLinkDlg, !state);
			return;
		}
	}
	// Without the dialog there is no switch to follow, and the tool group is shown as on whatever
	// was passed.
	if (!m_audienceLinkDlg)
		state = true;
	else
		tools.LianmaiSetLinkSwitch(m_audienceLinkDlg, state);
	if (m_liveToolGroup)
		tools.UpdateLinkState(m_liveToolGroup, state);
}

void CMainFrame::on_link_agree_clicked(std::string taviid, std::string)
{
	std::string error;
	// The service must confirm the applicant first; on failure the host is told and the push side
	// hears nothing.
	if (CUserVoiceCall::GetInstance()->ReportVideoCallUser(
		"/zub/link/confirm", chatRoomManager::get_instance().GetRoomId(), taviid, 0, error,
		nullptr, m_startLiveInfo.LinkMode) != 0) {
		CWndRemind::Ask(QString::fromUtf8("错误"), QString::fromStdString(error), this,
				"确定");
		return;
	}
	const int linkMode = m_startLiveInfo.LinkMode;
	// Only modes 21 and 33 pass the agreement on, and only with a push mode present. In mode 6,
	// for example, the work ends with the confirmation.
	if ((linkMode == 21 || linkMode == 33) && PushMode())
		emit send_LinkAgree(taviid);
}

void CMainFrame::on_link_refuse_clicked(std::string taviid, std::string)
{
	CUserVoiceCall *call = CUserVoiceCall::GetInstance();
	const std::string roomId = chatRoomManager::get_instance().GetRoomId();
	const int linkMode = m_startLiveInfo.LinkMode;
	std::string error;
	// The close request follows only when the first one returns 60102. Any other result, a failure
	// included, ends here without a message.
	if (call->ReportVideoCallUser("/m/zubpage/orderSlaveOut", roomId, taviid, 0, error, nullptr,
				      linkMode) == 60102)
		call->ReportVideoCallUser("/m/zubpage/close", roomId, taviid, 0, error, nullptr,
					  linkMode);
}

void CMainFrame::onVideoLinkUpdate(VideoLink videoLink)
{
	LiveToolsSeam &tools = LiveToolsSeamSlot::Get();
	// The count is written only when linking was enabled for this show: three linked guests give
	// "已开启 3". The lists below are refreshed either way.
	if (m_startLiveInfo.EnableLink && m_liveToolGroup)
		tools.SetLinkItemText(m_liveToolGroup, QString::fromUtf8("已开启 %1")
							   .arg((int)videoLink.linked.size()));
	RefreshLinkLists();
	if (m_audienceLinkDlg)
		tools.LianmaiUpdateLinkList(m_audienceLinkDlg, videoLink);
}

void CMainFrame::RefreshLinkLists()
{
	LiveToolsSeam &tools = LiveToolsSeamSlot::Get();
	// Either widget may be absent, as both are made on demand, so each is checked by itself.
	if (m_linkUserPopup)
		tools.LinkUserUpdateTree(m_linkUserPopup);
	if (m_linkPanel)
		tools.LinkRequestWaitList(m_linkPanel);
}

void CMainFrame::on_interactive_link_clicked()
{
	if (!m_audienceLinkDlg) {
		m_audienceLinkDlg = LiveToolsSeamSlot::Get().CreateLianmaiAudience(this);
		if (!m_audienceLinkDlg)
			return;
		// Connecting inside the creation branch keeps later clicks from adding the same
		// connections again.
		ConnectAudienceDialog(m_audienceLinkDlg, this);
	}
	/* A dialog that was never shown is not hidden explicitly: it counts as hidden too. */
	if (!m_audienceLinkDlg->isVisible())
		m_audienceLinkDlg->show();
}

void CMainFrame::on_linkNum_clicked()
{
	if (!m_linkUserPopup) {
		m_linkUserPopup = LiveToolsSeamSlot::Get().CreateLinkUser(this);
		if (!m_linkUserPopup)
			return;
	}
	// The popup's right edge lies 65 pixels inside the window's: for a window 1280 wide and a
	// popup 300 wide, x is 915, then mapped to the screen.
	m_linkUserPopup->move(
	    mapToGlobal(QPoint(width() - m_linkUserPopup->width() - 65, 77)));
	// The arrow is set only if the popup really is an ArrowWidget; another kind of widget is shown
	// without it.
	if (auto *arrow = qobject_cast<ArrowWidget *>(m_linkUserPopup.data()))
		arrow->SetArrow(2, 185, 10, 10);
	m_titleBar->AddPopup(m_linkUserPopup);
	m_linkUserPopup->show();
}
