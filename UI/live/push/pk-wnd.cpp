// The PK channel: start and stop of the battle's stay, the two halves of the relay and
// the PK layout JSON, the studio picture once published, the opponent's video, the key
// renewal and the heartbeat with its join time-out.
#include "pk-wnd.h"

#include "body-redact.h"
#include "main-window-services.h"
#include "pk-api.h"
#include "text-helpers.h"
#include "thread-pool.h"

#include <zub.h>
#include "util/base.h"

#include <QMetaType>

#include <chrono>
#include <ctime>

namespace
{

// Runs one battle's stay in the RTC channel. StartPK creates the pusher and queues the heartbeat
// loop; engine callbacks then build the two-region layout, and the publish callback starts feeding
// studio frames to the pusher. The pusher pointer is shared by the worker, engine, interface and
// video threads, so it is changed under two mutexes and released outside them. Where locks nest,
// layoutMutex_ comes before pusherMutex_, and pusherMutex_ before frameMutex_. StopPK closes
// publishing first, then releases the pusher, then ends the heartbeat.
constexpr int kPkLogLevel = 250;
constexpr int kPkType = 10;
constexpr uint32_t kHeartbeatMs = 5000;
constexpr uint32_t kJoinTimeoutMs = 30000;
constexpr const char *kPlaybackDeviceError =
    "初始化播放设备出错。请检查播放设备是否被其他应用占用，或者尝试重新进入频道";

uint32_t MonotonicMs()
{
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	// The 32-bit count wraps after about 49.7 days, so ticks are compared through their
	// differences, not directly.
	return (uint32_t)((uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000);
}

/* a is later than b on the wrapping 32-bit tick count. */
bool After(uint32_t a, uint32_t b)
{
	// The signed difference survives the wrap: a = 5 and b = 0xFFFFFFF0 give 21, so a is later. It
	// holds while the two are less than 2^31 ms apart.
	return (int32_t)(a - b) > 0;
}

TranscodeRegion HalfRegion(uint32_t uid, float x)
{
	TranscodeRegion region;
	region.uid = RegionUidText(uid);
	region.x = x;
	region.width = 0.5f;
	region.height = 1.0f;
	return region;
}

} // namespace

PkHeartbeatHooks PkHeartbeatHooks::System()
{
	PkHeartbeatHooks hooks;
	hooks.heartbeat = [](int type) { PKApi::get_instance().UpdateHeartbeat(type); };
	hooks.quit = [](int reason, int code, int type) {
		PKApi::get_instance().Quit(reason, code, type);
	};
	hooks.createDynamicKey = [] { PKApi::get_instance().CreateDynamicKey(); };
	hooks.ticks = MonotonicMs;
	hooks.wait = [](std::unique_lock<std::mutex> &lock, std::condition_variable &cond,
			uint32_t until, const std::function<bool()> &wake) {
		// A moment already past gives a negative value and no wait; an unsigned difference would
		// become a sleep of weeks.
		const int32_t left = (int32_t)(until - MonotonicMs());
		if (left > 0)
			cond.wait_for(lock, std::chrono::milliseconds(left), wake);
	};
	return hooks;
}

PKWnd::PKWnd(QObject *parent, PkHeartbeatHooks hooks) : QObject(parent), hooks_(std::move(hooks))
{
	qRegisterMetaType<uint32_t>("uint32_t");
	qRegisterMetaType<std::string>("string");
	qRegisterMetaType<TXLivePushType>("TXLivePushType");
	mainWindow_ = dynamic_cast<MainWindowServices *>(parent);
	// One thread is enough: the heartbeat loop occupies it until stop_ is set.
	heartbeatPool_ = std::make_unique<ThreadPool>(1);
	blog(kPkLogLevel, "PKWnd::PKWnd Created");
}

PKWnd::~PKWnd()
{
	StopPK();
	blog(kPkLogLevel, "PKWnd::~PKWnd Release");
}

TranscodeLayout PKWnd::Layout()
{
	std::lock_guard<std::mutex> lock(layoutMutex_);
	return layout_;
}

int PKWnd::StartPK(const PusherParams &params)
{
	joined_ = false;
	quitSent_ = false;
	{
		std::lock_guard<std::mutex> lock(layoutMutex_);
		params_ = params;
		// The join callbacks append regions, so leftovers from an earlier start would stay in the
		// relay beside the new ones.
		layout_.relayRegions.clear();
		layout_.layoutRegions.clear();
	}
	{
		std::lock_guard<std::mutex> lock(publishMutex_);
		closed_ = false;
	}
	ReleasePusher();
	auto *pusher = new AgoraPusher(this);
	{
		// Readers hold just one of these mutexes, the raw video callback frameMutex_ and the
		// others pusherMutex_, so a change of the pointer needs both.
		std::lock_guard<std::mutex> lock(pusherMutex_);
		std::lock_guard<std::mutex> frames(frameMutex_);
		m_pAgoraPusher = pusher;
	}
	// The pointer is already stored, so a callback that arrives while Start runs finds the pusher.
	// No lock is held, because such callbacks take these mutexes.
	const int result = pusher->Start(params);
	if (result < 0)
		blog(LOG_ERROR, "StartPush_Agora EnterRoom Error， %d", result);
	blog(kPkLogLevel, "PKWnd::StartPush_Agora EnterRoom OK");
	// The pool is null once StopPK has run; no loop is queued then.
	if (heartbeatPool_)
		heartbeatPool_->enqueue([this] { onHeartbeat(); });
	blog(kPkLogLevel, "PKWnd::startHeartbeat");
	blog(kPkLogLevel, "PKWnd::StartPK");
	return 0;
}

void PKWnd::onHeartbeat()
{
	const uint32_t start = hooks_.ticks();
	std::unique_lock<std::mutex> lock(heartbeatMutex_);
	bool beaten = false;
	uint32_t last = start;
	while (!stop_) {
		const uint32_t now = hooks_.ticks();
		// The unsigned difference stays right across a tick wrap. The quit is sent once, and the
		// loop keeps beating afterwards until StopPK sets stop_.
		if (!joined_ && !quitSent_ && now - start > kJoinTimeoutMs) {
			// The web calls run unlocked, so StopPK can set stop_ without waiting for a slow
			// request.
			lock.unlock();
			hooks_.quit(0, 2, kPkType);
			lock.lock();
			quitSent_ = true;
		}
		if (!beaten || now - last >= kHeartbeatMs) {
			beaten = true;
			// Taken from before the call, so the time a request needs does not push the next beat
			// back.
			last = now;
			lock.unlock();
			hooks_.heartbeat(kPkType);
			blog(LOG_DEBUG, "PKWnd::onHeartbeat");
			lock.lock();
		}
		/* Sleep to the next heartbeat or the join deadline, whichever is first; a stop
		 * wakes the wait at once. */
		uint32_t until = last + kHeartbeatMs;
		// The test above is strictly greater, hence the extra millisecond. With start 0 and a beat
		// at 30000, the next beat is due at 35000, so the wait is cut to 30001, where the quit is
		// sent; waking at 30000 would find nothing to do.
		const uint32_t deadline = start + kJoinTimeoutMs + 1;
		if (!joined_ && !quitSent_ && After(until, deadline))
			until = deadline;
		// StopPK sets stop_ under the same mutex, so its notification cannot fall between the
		// predicate's check and the sleep.
		hooks_.wait(lock, heartbeatWake_, until, [this] { return stop_.load(); });
	}
}

// The caller holds layoutMutex_, and pusherMutex_ is taken inside it. Code that holds pusherMutex_
// must therefore not ask for layoutMutex_, or the two threads could block each other.
void PKWnd::ApplyLayoutLocked(bool rebuildJson)
{
	if (rebuildJson)
		layout_.extraInfo =
		    BuildPkLayoutJson(layout_, params_.outputWidth, params_.outputHeight,
				      params_.accountId, clock_ ? clock_ : GetLocalTimeMs);
	std::lock_guard<std::mutex> lock(pusherMutex_);
	if (m_pAgoraPusher)
		m_pAgoraPusher->SetTranscodeLayout(layout_);
}

void PKWnd::onLocalJoinChannel(std::string channel, uint32_t uid, int)
{
	// Ends the join time-out: the heartbeat loop tests this flag before it gives the battle up.
	joined_ = true;
	{
		std::lock_guard<std::mutex> lock(layoutMutex_);
		const EncodeParam &relay = params_.transcodeParam;
		layout_.width = relay.EncodeWidth;
		layout_.height = relay.EncodeHeight;
		layout_.videoBitrate = relay.VideoBitRate;
		layout_.audioSampleRate = relay.sampleRate;
		layout_.audioChannels = relay.audioChannel;
		layout_.audioBitrate = relay.AuidoBitRate;
		layout_.relayRegions.push_back(HalfRegion(uid, 0.0f));
		layout_.layoutRegions.push_back(HalfRegion(uid, 0.0f));
		// The host is alone at this point, so the JSON is left as it is; it is rebuilt when a
		// member joins or leaves.
		ApplyLayoutLocked(false);
	}
	blog(kPkLogLevel, "onLocalJoinChannel, %d", (int)uid);
	emit send_LocalJoinChannel(channel, uid, 1);
}

void PKWnd::onLocalLeaveChannel(int first, int, int)
{
	blog(kPkLogLevel, "onLocalLeaveChannel, %d", first);
}

void PKWnd::onMemberJoinChannel(std::string channel, uint32_t uid, TXLivePushType type)
{
	{
		std::lock_guard<std::mutex> lock(layoutMutex_);
		layout_.relayRegions.push_back(HalfRegion(uid, 0.5f));
		layout_.layoutRegions.push_back(HalfRegion(uid, 0.5f));
		ApplyLayoutLocked(true);
	}
	blog(kPkLogLevel, "onMemberJoinChannel, %d", (int)uid);
	emit send_onMemberJoinChannel(channel, uid, type);
}

void PKWnd::onMemberLeaveChannel(uint32_t uid, int reason, int)
{
	{
		std::lock_guard<std::mutex> lock(layoutMutex_);
		RemoveRegionOf(layout_.layoutRegions, uid);
		RemoveRegionOf(layout_.relayRegions, uid);
		ApplyLayoutLocked(true);
	}
	emit send_MemberLeaveChannel(uid, reason);
	emit send_AllMemberLeave();
	blog(kPkLogLevel, "PKWnd::onMemberLeaveChannel, %d", (int)uid);
}

void PKWnd::onVideoChannelAdded(uint32_t uid, int elapsed)
{
	blog(kPkLogLevel, "PKWnd::onVideoChannelAdded uid, elasped: %d, %d", (int)uid, elapsed);
}

void PKWnd::onTokenPrivilegeWillExpire(std::string)
{
	hooks_.createDynamicKey();
	blog(kPkLogLevel, "PKWnd::onTokenPrivilegeWillExpire");
}

void PKWnd::onStreamPublished(const char *url, int error)
{
	{
		std::lock_guard<std::mutex> lock(publishMutex_);
		// publishing_ covers the time the signal is delivered without the lock, when published_ is
		// still false; a second publish event would otherwise register the raw callback twice.
		if (error != 0 || published_ || publishing_ || closed_)
			return;
		publishing_ = true;
	}
	/* The receivers wait for the interface thread (the RTMP push stopped, the preview in
	 * the battle layout) and that thread may be waiting for this channel's locks: none
	 * is held here. */
	emit signal_StreamPublished();
	{
		std::lock_guard<std::mutex> lock(publishMutex_);
		publishing_ = false;
		/* Stopped meanwhile: no frame may reach a channel on its way out. */
		if (closed_)
			return;
		struct zub_video_info info = {};
		// Without video info the sizes keep their earlier values.
		if (zub_get_video_info(&info)) {
			baseWidth_ = (int32_t)info.base_width;
			baseHeight_ = (int32_t)info.base_height;
		}
		struct video_scale_info conversion = {};
		conversion.format = VIDEO_FORMAT_I420;
		conversion.width = (uint32_t)baseWidth_;
		conversion.height = (uint32_t)baseHeight_;
		conversion.range = VIDEO_RANGE_DEFAULT;
		conversion.colorspace = VIDEO_CS_DEFAULT;
		// Registered under the same lock as the closed_ check, so StopPK either comes first and
		// nothing is registered, or comes later and finds published_ set and removes it.
		zub_add_raw_video_callback(&conversion, RawVideoCallback, this);
		published_ = true;
	}
	// The opponent's first frame and the publish can come in either order. Each side stores its
	// own state before reading the other's, so at least one of them sees both and sets the view
	// up; 0 means no opponent video yet.
	if (remoteUid_)
		SetupRemoteVideo();
	blog(kPkLogLevel, "PKWnd::onStreamPublished:%s, error:%d",
	     RedactUrlForLog(url ? url : "").c_str(), 0);
}

void PKWnd::onFirstRemoteVideoDecoded(uint32_t uid, int width, int height, int elapsed)
{
	blog(kPkLogLevel,
	     "======== PKWnd::onFirstRemoteVideoDecoded: uid, width, height, elapsed:%d, %d, %d, %d",
	     (int)uid, width, height, elapsed);
	remoteUid_ = uid;
	bool published;
	{
		std::lock_guard<std::mutex> lock(publishMutex_);
		published = published_;
	}
	if (published)
		SetupRemoteVideo();
}

void PKWnd::SetupRemoteVideo()
{
	// Asked before the pusher lock is taken, so no call into the main window runs under it; the id
	// is 0 when the parent is not a main window.
	const unsigned long long window = mainWindow_ ? mainWindow_->GetPkVideoWinId() : 0;
	const uint32_t uid = remoteUid_;
	{
		std::lock_guard<std::mutex> lock(pusherMutex_);
		AgoraPusher *pusher = m_pAgoraPusher;
		if (!pusher)
			return;
		if (pusher->Engine())
			pusher->setupRemoteVideo(uid, (void *)(uintptr_t)window, 2);
	}
	blog(kPkLogLevel, "PKWnd::m_pAgoraPusher->setupRemoteVideo:%d", (int)uid);
}

void PKWnd::onError(int err, const char *)
{
	// This code is only logged; send_PusherError is not emitted for it.
	if (err == 1008) {
		blog(LOG_ERROR, "%s", kPlaybackDeviceError);
		return;
	}
	emit send_PusherError(err);
	blog(LOG_ERROR, "PKWnd::onError, %d", err);
}

void PKWnd::RemoveRawVideo()
{
	std::lock_guard<std::mutex> lock(publishMutex_);
	RemoveRawVideoLocked();
}

void PKWnd::RemoveRawVideoLocked()
{
	if (!published_)
		return;
	// The function and the parameter must be the same pair that was registered. The callback
	// itself takes frameMutex_ and not publishMutex_, so it never waits for the lock held here.
	zub_remove_raw_video_callback(RawVideoCallback, this);
	published_ = false;
	blog(kPkLogLevel, "PKWnd::RemoveRawVideo");
}

int PKWnd::ApplyToPusher(const std::function<int(AgoraPusher &)> &op)
{
	std::lock_guard<std::mutex> lock(pusherMutex_);
	// op must not call back into members that take pusherMutex_, such as GetPushBitrate or
	// RenewToken: the mutex is not recursive.
	return m_pAgoraPusher ? op(*m_pAgoraPusher) : -1;
}

int PKWnd::GetPushBitrate()
{
	std::lock_guard<std::mutex> lock(pusherMutex_);
	return m_pAgoraPusher ? m_pAgoraPusher->GetPushBitrate() : 0;
}

void PKWnd::RenewToken(const std::string &key)
{
	std::lock_guard<std::mutex> lock(pusherMutex_);
	if (m_pAgoraPusher)
		m_pAgoraPusher->RenewToken(key);
}

void PKWnd::ReleasePusher()
{
	AgoraPusher *pusher;
	{
		std::lock_guard<std::mutex> lock(pusherMutex_);
		// A raw frame being pushed holds this mutex, so the pointer is taken out after that push
		// ends, and later frames find null.
		std::lock_guard<std::mutex> frames(frameMutex_);
		pusher = m_pAgoraPusher;
		m_pAgoraPusher = nullptr;
	}
	/* Outside every lock of the channel: the engine's release waits for the callback
	 * that runs now, and a publish callback waits for the interface thread, which may be
	 * waiting for the bitrate or a key renewal here. */
	if (pusher) {
		pusher->Release();
		delete pusher;
	}
}

int PKWnd::StopPK()
{
	{
		std::lock_guard<std::mutex> lock(publishMutex_);
		// Set before anything is released, so a publish whose signal is still being delivered
		// registers no callback when it returns.
		closed_ = true;
		RemoveRawVideoLocked();
	}
	ReleasePusher();
	{
		std::lock_guard<std::mutex> lock(heartbeatMutex_);
		stop_ = true;
	}
	heartbeatWake_.notify_all();
	// The loop returns only on stop_, so the flag is set and the wait woken before the pool is
	// destroyed.
	heartbeatPool_.reset();
	blog(kPkLogLevel, "PKWnd::stopHeartbeat");
	blog(kPkLogLevel, "PKWnd::StopPK");
	return 0;
}

void PKWnd::RawVideoCallback(void *param, struct video_data *frame)
{
	auto *self = static_cast<PKWnd *>(param);
	// Held through the push, so ReleasePusher cannot delete the pusher in the middle of a frame.
	// baseHeight_ needs no lock here because it is set before the callback is registered.
	std::lock_guard<std::mutex> lock(self->frameMutex_);
	if (self->m_pAgoraPusher)
		self->m_pAgoraPusher->PushVideoFrame(frame, self->baseHeight_);
}
