/* The real-time master channel of the rooms that do not push through the push controller
 * (link modes 6, 11, 20 and the others outside 1, 21 and 33): the engine prepared through
 * CUserVoiceCall and CAgoraObject, the studio picture (link mode 6) or only its sound fed
 * to it, the fulltime room reports (11 and 20), the join, the room reports that follow it,
 * the stop, and what the RTC side reports back by name. */
#include "mainframe.h"
#include "models/co-host.h"
#include "seams/live-tools-seam.h"

#include "agora-object.h"
#include "chat-room-manager.h"
#include "normal-video-mode.h"
#include "publisher-log.h"
#include "user-voice-call.h"
#include "video-manage-friends.h"

#include <media-io/video-io.h>
#include <util/base.h>

#include <chrono>
#include <cstdlib>

namespace
{
const char *const kDashes = "[commonfun] --------------------------";
const char *const kStartFailed = "开播失败，请重新开播";
/* How long a start waits for the last show's channel to finish ending. */
constexpr std::chrono::seconds kMasterTeardownWait(10);

/* The numeric value of the account's encrypted id, as the records carry it. */
int32_t NumericId(const std::string &text)
{
	// Text that does not start with a number gives 0, since strtoll reports no error here.
	return (int32_t)strtoll(text.c_str(), nullptr, 10);
}

/* A channel key as a log line may show it: its first four characters. */
std::string MaskedKey(const std::string &key)
{
	if (key.empty())
		return std::string();
	// A key of eight characters or fewer shows none of itself: "abcdefghij" becomes "abcd****",
	// while "abcdefgh" becomes just "****".
	return key.substr(0, key.size() > 8 ? 4 : 0) + "****";
}

/* The dashed frame of a failed report or join: the line, then the service's text. */
void LogFramed(const std::string &line, const std::string &error)
{
	blog(100, "%s", kDashes);
	blog(100, "%s", line.c_str());
	blog(100, "%s", error.c_str());
	blog(100, "%s", kDashes);
}

// The start reports, the closing reports and the early link display all ask this one test, so a
// mode added here is both opened and closed with the service.
bool IsFulltimeMode(int linkMode)
{
	return linkMode == 11 || linkMode == 20;
}

/* The channel-key renewal's failure reaches the window's publish-failure prompt. */
void OnRenewalFailed(int, int, void *context)
{
	static_cast<CMainFrame *>(context)->OnPublishFailed();
}
} // namespace

// The call is queued even from the window's own thread, so the prompt opens from the event loop
// and a failing start returns without waiting for it.
void CMainFrame::PromptMasterFailure(const std::string &text)
{
	QMetaObject::invokeMethod(this, "popUpPrompt", Qt::QueuedConnection,
				  Q_ARG(QString, QString::fromStdString(text)));
}

// Brackets RunMasterStart with the flags that keep a start and a teardown apart. Gives 0 once
// joined, -5 for link mode -1, -4 when the show ended before or during the start, -1 when the last
// channel does not end in time, and otherwise the code of RunMasterStart.
int CMainFrame::StartMasterPush(const std::string &appId, const std::string &channelKey,
				int provider)
{
	const int linkMode = m_startLiveInfo.LinkMode;
	if (linkMode == -1)
		return -5;
	{
		std::unique_lock<std::mutex> lock(m_masterMutex);
		/* The channel of the last show may still be ending (its reports are network
		 * calls); an engine shared with that teardown is not started. */
		if (!m_masterIdle.wait_for(lock, kMasterTeardownWait, [this] {
			    return !m_masterTearingDown && !m_masterStarting;
		    })) {
			lock.unlock();
			blog(100, "StartMasterPush: the last channel is still ending");
			PromptMasterFailure(kStartFailed);
			return -1;
		}
		/* The failure prompt may have ended the show while the push address was asked. */
		if (!m_bStreaming) {
			// Tested after the wait, not before it, because the show can end during the seconds
			// spent waiting.
			blog(300, "StartMasterPush: the show ended before the channel started");
			return -4;
		}
		// Set under the same lock as the tests above, so a second start waits and a stop from here
		// on leaves a request instead of tearing down a half-built channel.
		m_masterStarting = true;
		m_masterStopAsked = false;
	}

	// Runs without the mutex: StopPush_Agora needs it to leave its request while the reports and
	// the join are under way.
	const int result = RunMasterStart(appId, channelKey, provider, linkMode);

	bool stopAsked;
	{
		std::lock_guard<std::mutex> lock(m_masterMutex);
		m_masterStarting = false;
		stopAsked = m_masterStopAsked;
		m_masterStopAsked = false;
		// The teardown is claimed in the same locked step that ends the start. With a gap between
		// the two, a waiting start could see both flags clear and take the engine about to be
		// released.
		if (stopAsked)
			m_masterTearingDown = true;
		else if (result == 0)
			m_masterState = 1;
	}
	m_masterIdle.notify_all();
	if (stopAsked) {
		/* The stop returned at once and left the channel to this start. */
		blog(300,
		     "StartMasterPush: the show was stopped during the start; the channel ends");
		TearDownMaster();
		QMetaObject::invokeMethod(this, "UpdateLinkUI", Qt::QueuedConnection,
					  Q_ARG(bool, false));
		return -4;
	}
	// The fulltime modes show the link as soon as the start succeeds; otherwise onJoinedChannel
	// switches the display on.
	if (result == 0 && IsFulltimeMode(linkMode))
		QMetaObject::invokeMethod(this, "UpdateLinkUI", Qt::QueuedConnection,
					  Q_ARG(bool, true));
	return result;
}

// Prepares the engine, opens the publisher log, sends the fulltime reports and joins last. A
// failure returns a negative code after queueing a prompt; clearing the flags and ending the
// channel on a requested stop are left to StartMasterPush.
int CMainFrame::RunMasterStart(const std::string &appId, const std::string &channelKey,
			       int provider, int linkMode)
{
	const int fps = GetFrameRate();
	config_t *profile = ProfileConfig();
	const co_host::MasterPicture picture =
	    co_host::MasterPictureOf(linkMode, (int)config_get_uint(profile, "Video", "OutputCX"),
				     (int)config_get_uint(profile, "Video", "OutputCY"));

	CUserVoiceCall *call = CUserVoiceCall::GetInstance();
	call->set_link_mode(linkMode);
	call->MasterInitSDK(appId);
	// The window goes along as the plain context pointer that OnRenewalFailed casts back, so
	// TearDownMaster clears the notifier before it releases the call object.
	call->SetPushFailureNotifier(OnRenewalFailed, this);

	CAgoraObject *agora = CAgoraObject::GetAgoraObject();
	agora->SetExternalVideoSource(&m_agoraMediaLog, this);

	if (!agora->SetCameraIndexParam(picture.video)) {
		blog(100, "Agora EnableExtendVideoCapture Error, %d", 0);
		PromptMasterFailure(kStartFailed);
		return -1;
	}
	if (!agora->SetKeepPrerotation(picture.video)) {
		blog(100, "Agora EnableLocalRender Error, %d", 0);
		PromptMasterFailure(kStartFailed);
		return -2;
	}
	if (!agora->EnableVideo(picture.video)) {
		blog(100, "Agora EnableVideo Error, %d", 0);
		PromptMasterFailure(kStartFailed);
		return -3;
	}
	// Set before the raw video callback is added, because OnRawVideoForLink compares this field
	// with 6 for every frame.
	m_masterLinkMode = linkMode;
	if (picture.video) {
		blog(300, "StartMasterPush: %dx%d at %d fps", picture.width, picture.height, fps);
		agora->SetVideoEncoderConfiguration(picture.width, picture.height, 1000);
		video_scale_info conversion = {};
		conversion.format = VIDEO_FORMAT_I420;
		conversion.width = (uint32_t)picture.width;
		conversion.height = (uint32_t)picture.height;
		conversion.range = VIDEO_RANGE_FULL;
		// The callback and the window pointer together are what TearDownMaster passes again to
		// remove it, so the two calls must keep the same pair.
		zub_add_raw_video_callback(&conversion, OnRawVideoForLink, this);
	}

	chatRoomManager &store = chatRoomManager::get_instance();
	const std::string roomId = store.GetRoomId();
	const std::string url = store.GetPushServer() + "/" + store.GetPushKey();
	// The old log is destroyed first; the next line alone would construct the new one while the
	// old one still existed.
	m_publisherLog.reset();
	m_publisherLog.reset(new zub_publisher_log("AgoraMaster", roomId.c_str(),
						   NumericId(store.GetEncrypId()), 5, true,
						   GetPushTypeCode(linkMode), provider));
	m_publisherLog->SetPublisherEvent(&m_agoraMediaLog);
	m_publisherLog->WritePushStartV3(url.c_str(), picture.width, picture.height);

	PusherParams canvas;
	// These sizes stand unless the link mode is 6, which replaces them with the canvas of
	// CVideoManageFriends before SetPushSizes reads them.
	canvas.outputWidth = canvas.encodeParam.EncodeWidth = 1280;
	canvas.outputHeight = canvas.encodeParam.EncodeHeight = 720;
	if (linkMode == 6) {
		CVideoManageFriends::get_instance().SetLinkMode(6, url, this);
		canvas.outputWidth = canvas.encodeParam.EncodeWidth = CVideoManageFriends::kCanvasWidth;
		canvas.outputHeight = canvas.encodeParam.EncodeHeight =
		    CVideoManageFriends::kCanvasHeight;
	} else if (IsFulltimeMode(linkMode)) {
		static const struct {
			const char *path, *name;
		} reports[] = {{"/zub/fulltime/createRoom", "ZUB_FULLTIME_CREATEROOM"},
			       {"/zub/fulltime/onlineRoom", "ZUB_FULLTIME_ONLINEROOM"},
			       {"/zub/fulltime/linkConnSuccess", "ZUB_FULLTIME_SUCCESS"}};
		// Sent in table order, each only after the one before it returned 0. The first failure
		// ends the start before the join, and the prompt shows the service's text or, if that is
		// empty, the logged line.
		for (const auto &report : reports) {
			std::string error;
			const int result = call->ReportFullTimeAPI(report.path, roomId, error, nullptr);
			if (result == 0)
				continue;
			const std::string line =
			    std::string(" CUserVoiceCall::GetInstance()->ReportFullTimeAPI ") +
			    report.name + " Error, " + std::to_string(result) + ", roomid:" + roomId;
			LogFramed(line, error);
			PromptMasterFailure(error.empty() ? line : error);
			return -1;
		}
	}
	m_publisherLog->SetPushSizes(canvas);

	call->SetRecordingDevice(GetChannelDeviceId(3));
	call->SetPlaybackDevice(GetChannelDeviceId(1));
	agora->EnableAudioVolumeIndication();

	if (!call->MasterJoinChannel(channelKey)) {
		const std::string line =
		    " CUserVoiceCall::GetInstance()->MasterJoinChannel Failed key:" +
		    MaskedKey(channelKey);
		LogFramed(line, std::string());
		PromptMasterFailure(line);
		return -1;
	}
	blog(300, "pusher: Agora 进房");
	m_publisherLog->SignalEvent();
	blog(300, "pusher: Agora 启动日志上传");
	return 0;
}

// Three steps, each sent only if the one before succeeded: the page setting, the link
// configuration, then the stream info with the link mode report. A failure is logged and ends the
// chain; the caller gets no result.
void CMainFrame::ReportMasterStart()
{
	CUserVoiceCall *call = CUserVoiceCall::GetInstance();
	const std::string roomId = chatRoomManager::get_instance().GetRoomId();
	const int linkMode = m_startLiveInfo.LinkMode;
	std::string error;
	int code = call->ReportVideoCallUser("/m/zubpage/setting", roomId, std::string(),
					     linkMode != 0 ? 1 : 0, error, nullptr, linkMode);
	if (code != 0) {
		LogFramed(" CUserVoiceCall::GetInstance()->ReportVideoCallUser ZUB_PAGE_SETTING Error, " +
			      std::to_string(code),
			  error);
		return;
	}
	// A group node overrides the mode for this report only: with link mode 11 and GroupNode set,
	// the page setting above carries 11 and the configuration carries 33.
	const int configMode = m_startLiveInfo.GroupNode ? 33 : linkMode;
	code = call->ReportVideoCallUser("/zub/link/setConfig", roomId, std::string(), 0, error,
					 nullptr, configMode);
	if (code != 0) {
		LogFramed(" CUserVoiceCall::GetInstance()->ReportVideoCallUser ZUB_PAGE_MODE_CONFIG "
			  "Error, " +
			      std::to_string(code),
			  error);
		return;
	}
	// Emptied so that the log below shows the text of SendStreamInfo or the fallback, not
	// something left by the earlier calls.
	error.clear();
	if (call->SendStreamInfo(error) == 0) {
		call->SendVideoCallInfo("/ext/report/zubLinkMode", roomId, std::string(),
					m_startLiveInfo.EnableLink ? 1 : 0, nullptr, nullptr);
	} else {
		blog(100, "%s",
		     error.empty() ? "设置开播状态失败，请检查网络或重新推流" : error.c_str());
	}
}

// Gets the window back from the pointer given at registration. Frames are dropped unless the
// master state is 1 and the mode is 6; TearDownMaster sets the mode to -1, which closes this gate
// as well.
void CMainFrame::OnRawVideoForLink(void *param, struct video_data *frame)
{
	auto *window = static_cast<CMainFrame *>(param);
	if (window->m_masterState == 1 && window->m_masterLinkMode == 6)
		CVideoManageFriends::get_instance().PushVideoFrame(640, 360, frame);
}

void CMainFrame::StopMasterPush(int value)
{
	if (value == 1)
		StopPush_Agora();
}

// Decides under the mutex who ends the channel: a running start, a teardown already under way, or
// this call. In the first two cases it returns without waiting for the channel to end.
void CMainFrame::StopPush_Agora()
{
	bool tearDown = false;
	{
		std::lock_guard<std::mutex> lock(m_masterMutex);
		if (m_masterStarting) {
			m_masterStopAsked = true;
			blog(300, "StopPush_Agora: the channel is starting; the start ends it");
		} else if (m_masterTearingDown) {
			blog(300, "StopPush_Agora: the channel is already ending");
		} else {
			m_masterTearingDown = tearDown = true;
		}
	}
	// Called after the lock is released, since TearDownMaster locks the same non-recursive mutex
	// to clear its flag and would deadlock.
	if (tearDown)
		TearDownMaster();
	QMetaObject::invokeMethod(this, "UpdateLinkUI", Qt::AutoConnection, Q_ARG(bool, false));
}

// The caller must have set m_masterTearingDown under the mutex; this clears it and wakes a waiting
// start. It may follow a start that failed halfway, so the publisher log is tested first.
void CMainFrame::TearDownMaster()
{
	const int linkMode = m_startLiveInfo.LinkMode;
	if (CUserVoiceCall *call = CUserVoiceCall::PeekInstance()) {
		// Frames are cut off before the channel is left and the friends' stream is stopped.
		if (linkMode == 6)
			zub_remove_raw_video_callback(OnRawVideoForLink, this);
		call->ClearLinkList(4);
		call->MasterLeaveChannel();
		blog(300, "pusher: Agora 退房");
		if (m_publisherLog) {
			m_publisherLog->WritePushStopV3(m_stopReason);
			m_publisherLog->ResetEventFlag();
			m_publisherLog.reset();
			blog(300, "pusher: Agora 日志停止");
		}
		if (linkMode == 6) {
			CVideoManageFriends::get_instance().StopChannelStream();
		} else if (IsFulltimeMode(linkMode)) {
			const std::string roomId = chatRoomManager::get_instance().GetRoomId();
			std::string error;
			// The closing counterparts of the three start reports. A failed one does not hold back
			// the next, because the teardown has to finish either way.
			for (const char *path : {"/zub/fulltime/closeRoom", "/zub/fulltime/offlineRoom",
						 "/zub/fulltime/linkCloseSuccess"})
				call->ReportFullTimeAPI(path, roomId, error, nullptr);
			blog(300, " StopStreaming : %s: %s", "CMainFrame::StopPush_Agora", error.c_str());
		}
		call->SetPushFailureNotifier(nullptr, nullptr);
		call->ReleaseDeviceManagers();
		CUserVoiceCall::ReleaseInstance();
	}
	m_masterLinkMode = -1;
	{
		std::lock_guard<std::mutex> lock(m_masterMutex);
		// Cleared only after the call object is released, so the next start cannot pick up an
		// instance that is about to go.
		m_masterTearingDown = false;
	}
	m_masterIdle.notify_all();
}

void CMainFrame::onJoinedChannel(int)
{
	// The shared pointer keeps the mode alive through these calls even if the window replaces it
	// meanwhile. Without a mode only the link display changes.
	if (std::shared_ptr<NormalVideoMode> mode = PushMode()) {
		// Each state is read once, so the log shows the very value that was applied.
		const bool micMuted = m_micMuted, playbackMuted = m_playbackMuted;
		blog(400, "onJoinedChannel-> MuteLocalAudio:%d, ret:%d", (int)micMuted,
		     mode->MuteMe(micMuted));
		blog(400, "onJoinedChannel-> MuteAllRemoteAudio:%d, ret:%d", (int)playbackMuted,
		     mode->MutePeers(playbackMuted));
		const int mic = GetMicVolume(), playback = GetPlaybackVolume();
		blog(400, "onJoinedChannel-> AdjustVolume: mic:%d, playback:%d, ret:%d", mic,
		     playback, mode->SetAgoraVolumes(mic, playback, 100));
	}
	QMetaObject::invokeMethod(this, "UpdateLinkUI", Qt::AutoConnection, Q_ARG(bool, true));
}

void CMainFrame::onUserOffLine(int nWindowIndex)
{
	/* The card's video area is a native window the left co-host's last frame stays in
	 * until it is painted again; the panel does not tell its cards apart here. */
	if (!m_linkPanel || nWindowIndex < 0)
		return;
	// update() only schedules a repaint, and findChildren also reaches nested widgets, so the
	// card's video area is included at any depth.
	for (QWidget *child : m_linkPanel->findChildren<QWidget *>())
		child->update();
}

void *CMainFrame::onWindowHandle(int index, unsigned int remoteId)
{
	if (!m_linkPanel)
		return nullptr;
	// The id is passed as unsigned decimal text, so 4000000000 does not turn negative.
	return reinterpret_cast<void *>((uintptr_t)LiveToolsSeamSlot::Get().LinkGetCardWinId(
	    m_linkPanel, index, std::to_string(remoteId)));
}

// Errors and connection changes reported here are only logged; none of these three handlers stops
// the show.
void CMainFrame::onAgoraError(int err, QString message)
{
	blog(100, "CMainFrame::onAgoraError: %d, %s", err, message.toUtf8().constData());
}

void CMainFrame::onAgoraConnectionLost()
{
	blog(200, "CMainFrame::onAgoraConnectionLost");
}

void CMainFrame::onAgoraConnectionInterrupted()
{
	blog(200, "CMainFrame::onAgoraConnectionInterrupted");
}
