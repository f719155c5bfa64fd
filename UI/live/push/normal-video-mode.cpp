// The push controller's object, its operations for the main window, the RTMP start with
// the push address query, and the reports a started show sends.
#include "normal-video-mode.h"
#include "show-attr.h"

#include "main-window-services.h"
#include "normal-link-wnd.h"
#include "output-handler.h"
#include "pk-api.h"
#include "pk-wnd.h"
#include "rtmp-pusher.h"
#include "string-format.h"
#include "thread-pool.h"
#include "user-voice-call.h"

#include <zub.h>
#include <util/base.h>
#include <util/profiler.h>

#include <QMetaType>
#include <QWidget>

#include <exception>
#include <thread>

namespace
{

constexpr int kPushLevel = 250;
constexpr const char *kQueryFailed = "获取房间信息失败，请重新开播";
constexpr const char *kStreamStateFailed = "设置开播状态失败，请检查网络或重新推流";
constexpr const char *kSettingPath = "/m/zubpage/setting";
constexpr const char *kSetConfigPath = "/zub/link/setConfig";

/* A profiler section that ends on every way out, a thrown error included. */
class ProfileScope
{
      public:
	explicit ProfileScope(const char *name) : name_(name) { profile_start(name_); }
	~ProfileScope() { profile_end(name_); }
	ProfileScope(const ProfileScope &) = delete;
	ProfileScope &operator=(const ProfileScope &) = delete;

      private:
	const char *name_;
};

} // namespace

void NormalVideoMode::LogReportFailure(const char *pattern, int code, const std::string &error)
{
	blog(LOG_ERROR, "[commonfun] --------------------------");
	blog(LOG_ERROR, "[commonfun] %s", string_format(pattern, code).c_str());
	blog(LOG_ERROR, "[commonfun] %s", error.c_str());
	blog(LOG_ERROR, "[commonfun] --------------------------");
}

NormalVideoMode::NormalVideoMode(QWidget *mainWindow, QBoxLayout *layout)
    : QObject(mainWindow),
      m_pMainFrame(mainWindow),
      m_mainObject(mainWindow),
      m_services(dynamic_cast<MainWindowServices *>(mainWindow)),
      m_pLayout(layout),
      m_pool(std::make_unique<ThreadPool>(1)),
      m_stopper(std::make_unique<ThreadPool>(1)),
      m_gui(this)
{
	qRegisterMetaType<PK::IM_MSG::StarPkLink_Stop::MainStruct>(
	    "PK::IM_MSG::StarPkLink_Stop::MainStruct");
	qRegisterMetaType<uint32_t>("uint32_t");
	qRegisterMetaType<std::string>("std::string");
	PKApi &pk = PKApi::get_instance();
	connect(&pk, &PKApi::signal_im_StarPkLinkSuccess, this, &NormalVideoMode::onPKStart,
		Qt::AutoConnection);
	connect(&pk, &PKApi::signal_im_StarPkLink_Stop, this, &NormalVideoMode::onPKStop,
		Qt::AutoConnection);
	connect(&pk, &PKApi::signal_dynamic_key, this, &NormalVideoMode::on_dynamic_key,
		Qt::AutoConnection);
	blog(kPushLevel, "NormalVideoMode Created");
}

NormalVideoMode::~NormalVideoMode()
{
	/* No task may wait for this thread from here on: it is about to wait for them. */
	m_gui.Close();
	/* A start task still waiting for its push gives up rather than hold this thread. */
	RequestStop();
	try {
		Queue(kNoPushActive, [this] { ReleasePkChannel(); });
	} catch (const std::exception &) {
	}
	m_pool.reset();
	m_stopper.reset();
	if (m_pLinkWnd) {
		m_pLinkWnd->StopPush_Agora();
		m_pLinkWnd->deleteLater();
		m_pLinkWnd = nullptr;
	}
	blog(kPushLevel, "NormalVideoMode Release");
	if (m_pkPreview.exchange(false) && m_services)
		m_services->PreviewToNormal();
	delete m_pRtmpPusher;
	m_pRtmpPusher = nullptr;
}

void NormalVideoMode::DeleteWhenIdle()
{
	RequestStop();
	try {
		m_pool->enqueue([this] {
			QMetaObject::invokeMethod(
			    this, [this] { delete this; }, Qt::QueuedConnection);
		});
	} catch (const std::exception &) {
		/* The pool is already being stopped: the destruction is under way. */
	}
}

void NormalVideoMode::SetPauses(std::chrono::milliseconds afterStart,
				std::chrono::milliseconds switching)
{
	m_startPause = afterStart;
	m_switchPause = switching;
}

NormalLinkWnd *NormalVideoMode::LinkWnd()
{
	std::lock_guard<std::mutex> lock(m_pushMutex);
	return m_pLinkWnd;
}

PKWnd *NormalVideoMode::PkChannel()
{
	std::lock_guard<std::mutex> lock(m_pushMutex);
	return m_pPKWnd;
}

bool NormalVideoMode::HasRtmpPusher()
{
	std::lock_guard<std::mutex> lock(m_pushMutex);
	return m_pRtmpPusher != nullptr;
}

void NormalVideoMode::Queue(int32_t kind, std::function<void()> task)
{
	m_pool->enqueue([this, kind, task = std::move(task)] {
		/* An error thrown in a task (an encoder that cannot be made, an id that is no
		 * number) must not leave the show silently off the air. */
		try {
			task();
		} catch (const std::exception &e) {
			blog(LOG_ERROR, "NormalVideoMode task error: %s", e.what());
			onPushError((PUSH_TYPE)kind, -1, e.what());
		} catch (...) {
			blog(LOG_ERROR, "NormalVideoMode task error: %s", "unknown");
			onPushError((PUSH_TYPE)kind, -1, "unknown");
		}
	});
}

void NormalVideoMode::Pause(std::chrono::milliseconds pause) const
{
	std::this_thread::sleep_for(pause);
}

int NormalVideoMode::PushTypeCode(int linkMode) const
{
	/* Without a main window the code of a mode is unknown. */
	return m_services ? m_services->GetPushTypeCode(linkMode) : 1;
}

int NormalVideoMode::StartPush(PusherParams &params, LiveSettings *settings)
{
	LiveSettings copy;
	if (settings)
		copy = *settings;
	m_roomTitle = copy.RoomTitle;
	m_tagType = copy.TagType;
	m_linkMode = copy.LinkMode;
	m_enableLink = copy.EnableLink;
	m_enableNotifyFans = copy.EnableNotifyFans;
	m_groupNode = copy.GroupNode;
	m_params = params;
	m_stopRequested = false;
	Queue(PUSH_RTMP, [this, copy] {
		m_pushState = PUSH_RTMP;
		/* The service hears of the show only once its push reached the ingest. */
		if (StartPush_Rtmp() != 0 || !WaitPushStarted())
			return;
		if (!ReportStreamUp()) {
			/* The push runs but the service does not show it: the host decides. */
			if (!m_stopRequested)
				onPushError(PUSH_RTMP, 103, kStreamStateFailed);
			return;
		}
		if (StoppedWithin(m_startPause))
			return;
		ReportLinkMode(copy);
	});
	return 0;
}

bool NormalVideoMode::ReportStreamUp()
{
	std::string error;
	int ec = 0;
	if (CUserVoiceCall::GetInstance()->SendStreamInfo(error, &ec) == 0 && ec == 0)
		return true;
	if (m_stopRequested)
		return false;
	std::string again;
	int againEc = 0;
	const bool taken =
	    CUserVoiceCall::GetInstance()->SendStreamInfo(again, &againEc) == 0 && againEc == 0;
	blog(LOG_ERROR, "PushStreamStartInfo Error:%s", error.c_str());
	return taken;
}

void NormalVideoMode::RequestStop()
{
	std::lock_guard<std::mutex> lock(m_outcomeMutex);
	m_stopRequested = true;
	m_outcomeChanged.notify_all();
}

bool NormalVideoMode::StoppedWithin(std::chrono::milliseconds pause)
{
	std::unique_lock<std::mutex> lock(m_outcomeMutex);
	return m_outcomeChanged.wait_for(lock, pause, [this] { return m_stopRequested.load(); });
}

void NormalVideoMode::SetPushStartBound(std::chrono::milliseconds bound)
{
	m_pushStartBound = bound;
}

bool NormalVideoMode::WaitPushStarted()
{
	{
		std::unique_lock<std::mutex> lock(m_outcomeMutex);
		if (m_outcomeChanged.wait_for(lock, m_pushStartBound, [this] {
			    return m_rtmpOutcome != 0 || m_stopRequested;
		    }))
			return m_rtmpOutcome > 0 && !m_stopRequested;
	}
	/* An ingest that neither takes nor refuses the push must not hold every report
	 * queued behind this one: the attempt ends and the host is asked, as after a failed
	 * connect. */
	blog(LOG_ERROR, "NormalVideoMode::WaitPushStarted, no answer from the ingest in %lld ms",
	     (long long)m_pushStartBound.count());
	{
		std::lock_guard<std::mutex> start(m_startMutex);
		RtmpPusher *pusher = nullptr;
		{
			std::lock_guard<std::mutex> lock(m_pushMutex);
			pusher = m_pRtmpPusher;
		}
		/* The stream output only: a recording through the same pusher goes on. */
		if (pusher)
			pusher->CancelRtmp();
	}
	/* As for a failed connect: no prompt for the new pusher of a switch. */
	if (!m_stopRequested && !m_switching)
		InvokeMain("popUpPrompt", Qt::AutoConnection, Q_ARG(QString, QString()));
	return false;
}

void NormalVideoMode::RtmpStarted()
{
	std::lock_guard<std::mutex> lock(m_outcomeMutex);
	if (m_rtmpOutcome == 0)
		m_rtmpOutcome = 1;
	m_outcomeChanged.notify_all();
}

void NormalVideoMode::RtmpStopped(int, std::string)
{
	std::lock_guard<std::mutex> lock(m_outcomeMutex);
	m_rtmpOutcome = -1;
	m_outcomeChanged.notify_all();
}

void NormalVideoMode::StopRtmpNow()
{
	std::lock_guard<std::mutex> start(m_startMutex);
	/* Taken out under the push mutex, ended outside it: the interface thread's counters
	 * take that mutex every second, and the end waits for the output's threads. */
	if (RtmpPusher *pusher = TakeLocked(m_pRtmpPusher)) {
		pusher->StopRtmp();
		delete pusher;
	}
}

int NormalVideoMode::StartPush_Rtmp()
{
	struct zub_video_info video = {};
	zub_get_video_info(&video);
	PusherParams params = m_params;
	const int linkMode = m_groupNode ? 33 : m_linkMode;
	std::string error;
	const int result = LiveQueryPub(params, 0, (int)video.base_width, (int)video.base_height,
					error, linkMode, PushTypeCode(linkMode));
	if (result != 0 || params.pushServer.empty() || params.pushKey.empty()) {
		blog(LOG_ERROR, "NormalVideoMode::StartPush_Rtmp, LiveQueryPub Error:%d, %s", result,
		     error.c_str());
		/* A show already ended has no one to tell. */
		if (!m_stopRequested)
			onPushError(PUSH_RTMP, 101, error);
		return -1;
	}
	if (m_stopRequested)
		return -1;

	ProfileScope scope("NormalVideoMode::StartPush_Rtmp");
	PK_QualityConfig quality;
	quality.clarity_level = m_params.encodeParam.ClarityLevel;
	quality.width = m_params.encodeParam.EncodeWidth;
	quality.height = m_params.encodeParam.EncodeHeight;
	quality.frame_rate = m_params.encodeParam.FPS;
	quality.vbit_rate = m_params.encodeParam.VideoBitRate * 1000;
	PKApi::get_instance().SetQuality(quality);
	params.businessType = PushTypeCode(1);

	int r = -1;
	{
		/* A stop that comes meanwhile waits for this local start and ends its push. */
		std::lock_guard<std::mutex> start(m_startMutex);
		if (m_stopRequested)
			return -1;
		/* The old pusher ends and the new one is made outside the push mutex: ending
		 * waits for the outputs and making one builds encoders, while the interface
		 * thread takes the mutex for its figures.  A pusher that cannot be made leaves
		 * none behind. */
		delete TakeLocked(m_pRtmpPusher);
		RtmpPusher *const pusher = new RtmpPusher(m_services, this);
		RtmpPusher *raced = pusher;
		{
			std::lock_guard<std::mutex> lock(m_pushMutex);
			/* A recording started meanwhile made one: the show's pusher replaces it. */
			std::swap(m_pRtmpPusher, raced);
		}
		delete raced;
		{
			std::lock_guard<std::mutex> lock(m_outcomeMutex);
			m_rtmpOutcome = 0;
		}
		r = pusher->StartPush(params);
	}
	blog(kPushLevel, "NormalVideoMode::StartPush_Rtmp, %d", r);
	if (r < 0) {
		if (!m_stopRequested)
			onPushError(PUSH_RTMP, 102, "推流失败");
		return -1;
	}
	std::string em;
	const int code = CUserVoiceCall::GetInstance()->ReportVideoCallUser(
	    kSetConfigPath, params.roomid, std::string(), 0, em, nullptr, linkMode);
	if (code == 0) {
		MediaEncodeConfig config;
		CUserVoiceCall::GetInstance()->ReportEncodeSwitchOff(config);
	} else {
		blog(LOG_ERROR, "NormalVideoMode::StartPush_Rtmp ReportVideoCallUser Error:%s, %s, %s",
		     kSetConfigPath, string_format(kModeConfigErrorText, code).c_str(), em.c_str());
	}
	return 0;
}

int NormalVideoMode::LiveQueryPub(PusherParams &params, int mode, int width, int height,
				  std::string &error, int linkMode, int businessType)
{
	ProfileScope scope("NormalVideoMode::LiveQueryPub");
	QueryPubInfo info;
	std::string text;
	if (CUserVoiceCall::GetInstance()->getLiveQuerypub(0, linkMode, businessType, width, height,
							   0, info, text) != 0) {
		error = text.empty() ? kQueryFailed : text;
		return -1;
	}
	/* The service's reply must not choose a file or another protocol for the push (an
	 * answer without an address is the caller's to refuse). */
	if (!info.pushServer.empty() && !RtmpPusher::IsRtmpAddress(info.pushServer)) {
		blog(LOG_ERROR, "NormalVideoMode::LiveQueryPub, refused a push address that is "
				"not RTMP");
		error = kQueryFailed;
		return -1;
	}
	struct zub_video_info video = {};
	zub_get_video_info(&video);
	if (mode == 1) {
		/* A reply without the configuration leaves the record as it was. */
		const auto apply = [](EncodeParam &param, const EncodeConfig &config) {
			if (config.width <= 0 || config.height <= 0)
				return;
			param.EncodeWidth = config.width;
			param.EncodeHeight = config.height;
			param.FPS = config.frame_rate;
			param.VideoBitRate = config.vbit_rate / 1000;
			param.AuidoBitRate = 128;
		};
		apply(params.encodeParam, info.star_encode_config);
		apply(params.transcodeParam, info.star_mix_config);
	} else if (mode == 0) {
		params.encodeParam.EncodeWidth = (int32_t)video.base_width;
		params.encodeParam.EncodeHeight = (int32_t)video.base_height;
	}
	params.appId = info.dynamic_key_appid;
	params.pushServer = info.pushServer;
	params.pushKey = info.pushKey;
	params.dynamicKey = info.dynamic_key;
	params.channelName = params.roomid;
	params.provider = info.provider;
	return 0;
}

void NormalVideoMode::ReportLinkMode(const LiveSettings &)
{
	CUserVoiceCall *call = CUserVoiceCall::GetInstance();
	call->set_link_mode(m_linkMode);
	call->SendVideoCallInfo("/ext/report/zubLinkMode", m_params.roomid, std::string(),
				m_enableLink ? 1 : 0, nullptr, nullptr);
	if (const char *clarity = ShowAttrOf(m_params.encodeParam.EncodeWidth,
					    m_params.encodeParam.EncodeHeight))
		call->ReportLogDot("live_zub_show_attr", clarity);

	std::string error;
	int code = call->ReportVideoCallUser(kSettingPath, m_params.roomid, std::string(),
					     m_enableLink ? 1 : 0, error, nullptr, m_linkMode);
	if (code != 0) {
		LogReportFailure(kSettingErrorText, code, error);
		return;
	}
	code = call->ReportVideoCallUser(kSetConfigPath, m_params.roomid, std::string(), 0, error,
					 nullptr, m_groupNode ? 33 : m_linkMode);
	if (code != 0) {
		LogReportFailure(kModeConfigErrorText, code, error);
		return;
	}
	if (call->SendStreamInfo(error) != 0)
		blog(LOG_ERROR, "%s", error.empty() ? kStreamStateFailed : error.c_str());
}

int NormalVideoMode::StopPush()
{
	blog(kPushLevel, "NormalVideoMode::StopPush, Clear All Pushers");
	RequestStop();
	/* The worker may be held by a slow report: the RTMP push ends on its own thread. */
	m_stopper->enqueue([this] { StopRtmpNow(); });
	Queue(kNoPushActive, [this] { ClearAllTask(); });
	return 0;
}

void NormalVideoMode::ClearAllTask()
{
	if (NormalLinkWnd *link = TakeLocked(m_pLinkWnd)) {
		link->StopPush_Agora();
		link->deleteLater();
	}
	DeleteRtmpPusher(true);
	PKWnd *pk = PkChannel();
	if (pk) {
		pk->RemoveRawVideo();
		RestorePreview();
		ReleasePkChannel();
		m_pushState = kNoPushActive;
		blog(kPushLevel, "NormalVideoMode::onPKStop, PreviewToNormal");
	}
}

void NormalVideoMode::DeleteRtmpPusher(bool stop)
{
	/* Taken out under the mutex, ended outside it: the stop waits for the outputs. */
	RtmpPusher *pusher = TakeLocked(m_pRtmpPusher);
	if (!pusher)
		return;
	if (stop)
		pusher->StopRtmp();
	delete pusher;
}

int NormalVideoMode::GetPushBitrate()
{
	/* The status line asks every second on the interface thread, which must never wait
	 * here: while a task holds the mutex the last figure stands. */
	std::unique_lock<std::mutex> lock(m_pushMutex, std::try_to_lock);
	if (!lock.owns_lock())
		return m_lastBitrate;
	int bitrate = 0;
	switch (m_pushState.load()) {
	case PUSH_RTMP:
		bitrate = m_pRtmpPusher ? m_pRtmpPusher->GetBitrateKbps() : 0;
		break;
	case PUSH_AGORA:
		bitrate = m_pLinkWnd ? m_pLinkWnd->GetPushBitrate() : 0;
		break;
	case PUSH_PK:
		bitrate = m_pPKWnd ? m_pPKWnd->GetPushBitrate() : 0;
		break;
	default:
		break;
	}
	m_lastBitrate = bitrate;
	return bitrate;
}

int NormalVideoMode::GetFramesDropped()
{
	std::unique_lock<std::mutex> lock(m_pushMutex, std::try_to_lock);
	if (!lock.owns_lock())
		return m_lastFramesDropped;
	m_lastFramesDropped =
	    m_pushState == PUSH_RTMP && m_pRtmpPusher ? m_pRtmpPusher->GetFramesDropped() : 0;
	return m_lastFramesDropped;
}

float NormalVideoMode::GetPushCongestion()
{
	std::unique_lock<std::mutex> lock(m_pushMutex, std::try_to_lock);
	if (!lock.owns_lock())
		return m_lastCongestion;
	m_lastCongestion =
	    m_pushState == PUSH_RTMP && m_pRtmpPusher ? m_pRtmpPusher->GetCongestion() : 0.0f;
	return m_lastCongestion;
}

int NormalVideoMode::ApplyToRtc(const std::function<int(AgoraPusher &)> &op)
{
	/* The push mutex only keeps the channel objects; each channel guards its own pusher
	 * against its release, without waiting for it. */
	std::lock_guard<std::mutex> lock(m_pushMutex);
	/* A link window decides even while it has no pusher. */
	if (m_pLinkWnd)
		return m_pLinkWnd->ApplyToPusher(op);
	return m_pPKWnd ? m_pPKWnd->ApplyToPusher(op) : -1;
}

int NormalVideoMode::SetAgoraVolumes(int recordVolume, int playoutVolume, int filePlayoutVolume)
{
	return ApplyToRtc([=](AgoraPusher &pusher) {
		int sum = pusher.SetRecordSignalVolume(recordVolume);
		sum += pusher.SetPlayoutSignalVolume(playoutVolume);
		sum += pusher.SetFilePlayoutVolume(filePlayoutVolume);
		return sum;
	});
}

int NormalVideoMode::MutePeers(bool mute)
{
	return ApplyToRtc([mute](AgoraPusher &pusher) { return pusher.MutePeers(mute); });
}

int NormalVideoMode::MuteMe(bool mute)
{
	return ApplyToRtc([mute](AgoraPusher &pusher) { return pusher.MuteMe(mute); });
}

void NormalVideoMode::StartRecord()
{
	/* Made outside the mutex (encoders are built); dropped after it when a task put a
	 * pusher in place meanwhile. */
	std::unique_ptr<RtmpPusher> made;
	if (!HasRtmpPusher()) {
		try {
			made.reset(new RtmpPusher(m_services, this));
		} catch (const std::exception &e) {
			/* The main window's call must not end in an error it cannot catch. */
			blog(LOG_ERROR, "NormalVideoMode task error: %s", e.what());
			return;
		}
	}
	/* A failure is told by a box queued to this thread, so nothing here waits. */
	std::lock_guard<std::mutex> lock(m_pushMutex);
	if (!m_pRtmpPusher)
		m_pRtmpPusher = made.release();
	if (m_pRtmpPusher)
		m_pRtmpPusher->StartRecord();
}

void NormalVideoMode::RecordStopped(int code, std::string lastError)
{
	if (code == 0)
		return;
	blog(LOG_ERROR, "NormalVideoMode::RecordStopped, code %d, %s", code, lastError.c_str());
	InvokeMain("onRecordingFailed", Qt::QueuedConnection,
		   Q_ARG(QString, QString::fromStdString(lastError)));
}

bool NormalVideoMode::RecordingActive()
{
	std::lock_guard<std::mutex> lock(m_pushMutex);
	return m_pRtmpPusher && m_pRtmpPusher->RecordingActive();
}

std::string NormalVideoMode::RecordingFile()
{
	std::lock_guard<std::mutex> lock(m_pushMutex);
	BasicOutputHandler *handler = m_pRtmpPusher ? m_pRtmpPusher->OutputHandler() : nullptr;
	zub_output_t *output = handler ? handler->FileOutput() : nullptr;
	if (!output)
		return std::string();
	zub_data_t *settings = zub_output_get_settings(output);
	/* "url" where the recording goes through the muxer program. */
	const char *path = zub_data_get_string(settings, "path");
	if (!path || !*path)
		path = zub_data_get_string(settings, "url");
	std::string file = path ? path : "";
	zub_data_release(settings);
	return file;
}

void NormalVideoMode::StopRecord()
{
	std::lock_guard<std::mutex> lock(m_pushMutex);
	if (m_pRtmpPusher)
		m_pRtmpPusher->StopRecord();
}

std::string NormalVideoMode::LogEncodeParams(const EncodeParam &p)
{
	return string_format("sampleRate:%d, audioChannel:%d, AuidoBitRate:%d, FPS:%d, "
			     "EncodeWidth:%d, EncodeHeight:%d, VideoBitRate:%d",
			     p.sampleRate, p.audioChannel, p.AuidoBitRate, p.FPS, p.EncodeWidth,
			     p.EncodeHeight, p.VideoBitRate);
}

std::string NormalVideoMode::LogRecordParameters(const PusherParams &params)
{
	return string_format("==========\nRecordParameters encodeParam:%s\ntranscodeParam:%s\n"
			     "==========",
			     LogEncodeParams(params.encodeParam).c_str(),
			     LogEncodeParams(params.transcodeParam).c_str());
}

void NormalVideoMode::RtmpEncodeError(std::string message)
{
	blog(LOG_ERROR, "NormalVideoMode::RtmpEncodeError, %s, popUpPrompt", message.c_str());
	InvokeMain("popUpPrompt", Qt::AutoConnection, Q_ARG(QString, QString()));
}

void NormalVideoMode::RtmpPushError(int, std::string message)
{
	blog(LOG_ERROR, "NormalVideoMode::RtmpPushError, %s, popUpPrompt", message.c_str());
	/* The old pusher of a switch ends with an error that is no failure of the show. */
	if (!m_switching)
		InvokeMain("popUpPrompt", Qt::AutoConnection, Q_ARG(QString, QString()));
}
