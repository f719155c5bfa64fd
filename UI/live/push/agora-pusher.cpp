// AgoraPusher's channel stay: engine set-up and join, release, the engine's events and
// the reports to the owner, the relay and push records at the join, and the metadata and
// audio observers.
#include "agora-pusher.h"

#include "agora-params.h"
#include "body-redact.h"
#include "decimal-id.h"
#include "publisher-log.h"
#include "rtc-app-id.h"
#include "thread-pool.h"

#include "util/base.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{

/* The push and co-host code's own level, between warning and info. */
constexpr int kPushLogLevel = LOG_INFO;
// The count is cut to 32 bits, so it wraps to 0 after about 49.7 days. Only differences taken in
// unsigned arithmetic are meaningful, as in onReadyToSendMetadata.
uint32_t MonotonicMs()
{
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (uint32_t)((uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000);
}

} // namespace

AgoraPusher::AgoraPusher(IPusherEventHandler *handler) : handler_(handler)
{
	blog(kPushLogLevel, "============== pusher: AgoraPusher new, %p", (void *)this);
}

AgoraPusher::~AgoraPusher()
{
	// Release returns at once when engine_ is already null, so an explicit Release before
	// destruction does not repeat its steps.
	Release();
	blog(kPushLogLevel, "============== pusher: AgoraPusher Release, %p", (void *)this);
}

uint32_t AgoraPusher::Ticks() const
{
	return ticks_ ? ticks_() : MonotonicMs();
}

// Hands out a counted reference taken under log_mutex_, so a callback can finish writing to the
// log even when Release swaps publisher_log_ out meanwhile.
std::shared_ptr<zub_publisher_log> AgoraPusher::PublisherLog()
{
	std::lock_guard<std::mutex> lock(log_mutex_);
	return publisher_log_;
}

// Creates the engine, initialises it, configures media, joins and then publishes the log. Apart
// from a bad user id, a failure after creation leaves engine_ set, so Release or the destructor
// still has to run.
int AgoraPusher::Start(const PusherParams &params)
{
	// Kept as a member because the engine context holds only a pointer to its characters.
	app_id_ = params.appId.empty() ? RtcAppId() : params.appId;
	last_error_ = 0;
	blog(kPushLogLevel, "============== pusher: AgoraPusher Start EnterRoom");

	agora::rtc::IRtcEngine *engine = createAgoraRtcEngine();
	if (!engine) {
		blog(LOG_ERROR, "createAgoraRtcEngine Error");
		return -1;
	}
	engine_ = engine;

	agora::rtc::RtcEngineContext context;
	context.eventHandler = this;
	context.appId = app_id_.c_str();
	context.context = nullptr;
	context.areaCode = 0xFFFFFFFF;
	context.logConfig.filePath = nullptr;
	context.logConfig.fileSize = -1;
	context.logConfig.level = 1;
	// A positive result is neither logged nor returned here, but it leaves initialized_ false, so
	// JoinChannel later answers -1.
	const int initialized = engine->initialize(context);
	if (initialized < 0) {
		blog(LOG_ERROR, "%s AgoraEngine initialize Error, %d", "AgoraPusher", initialized);
	} else if (initialized == 0) {
		initialized_ = true;
		blog(kPushLogLevel, "%s AgoraEngine initialize OK", "AgoraPusher");
	}
	void *devices = nullptr;
	// Queried even after a failed initialize; Release gives the interface back whenever it was
	// obtained. Without it audio_devices_ stays null and ConfigureMedia skips the device
	// selection.
	if (engine->queryInterface(agora::rtc::RTC_IID_AUDIO_DEVICE_MANAGER, &devices) == 0)
		audio_devices_ = static_cast<agora::rtc::IAudioDeviceManager *>(devices);
	if (initialized < 0)
		return -1;
	// Must be stored before the join, because the callbacks read the channel name, relay address
	// and encoder size from params_ on the engine's event thread.
	params_ = params;

	ConfigureMedia();

	int32_t uid = 0;
	// Trailing text is ignored, so "12ab" joins as 12, while an empty text or "4000000000" is
	// refused.
	if (!ReadDecimalInt32(params_.encrypId, uid)) {
		/* Nothing joined yet: the engine goes at once rather than at destruction. */
		blog(LOG_ERROR, "AgoraPusher Start: the user id is not a decimal int32");
		Release();
		return -1;
	}
	/* The join callback may run before the publisher log exists: it waits for it here,
	 * so the start record is never skipped. */
	std::unique_lock<std::mutex> joining(log_mutex_);
	// A negative id wraps in the conversion to the unsigned uid_t: -1 joins as 4294967295, and the
	// (int) casts in the log lines show it as -1 again.
	const int joined = JoinChannel((agora::rtc::uid_t)uid);
	if (joined < 0) {
		blog(LOG_ERROR, "%s JoinChannel Error, %d", "AgoraPusher", joined);
		return -1;
	}

	SetEventTargets(&media_log_, nullptr);
	auto log = std::make_shared<zub_publisher_log>("AgoraMaster", params_.roomid.c_str(), uid,
						       5, true, params_.businessType,
						       params_.provider);
	log->SetPublisherEvent(&media_log_);
	log->SetEventSource(this);
	log->SetChannelName(params_.mediaShowid.c_str());
	// Published only once its event target, event source and channel name are set; the unlock then
	// lets a waiting join callback write to it.
	publisher_log_ = std::move(log);
	joining.unlock();
	blog(kPushLogLevel, "============== pusher: AgoraPusher EnterRoom, %p", (void *)this);
	return joined;
}

// Has to run between initialize and the join, since the engine expects the external video source
// and the channel profile to be set before a channel is joined.
void AgoraPusher::ConfigureMedia()
{
	agora::rtc::IRtcEngine *engine = engine_;
	if (params_.videoEnabled) {
		blog(kPushLogLevel, "============== pusher: AgoraPusher enableVideo 1");
		engine->enableVideo();
		blog(kPushLogLevel, "============== pusher: AgoraPusher enableVideo 2");
		agora::media::IMediaEngine *media = AgoraMediaEngine(engine);
		blog(kPushLogLevel, "============== pusher: AgoraPusher mediaEngine");
		if (media) {
			media->setExternalVideoSource(true, false);
			// The observer needs both the switch and enabled video. Success is remembered so that
			// Release unregisters only what was registered.
			if (audio_observer_on_)
				audio_observer_registered_ =
				    media->registerAudioFrameObserver(this) == 0;
			media->release();
		}
		const int fps = params_.encodeParam.FPS;
		// Sets the worker's pace: 30 gives 33333333 ns. A rate of 0 or less, or of 60 or more,
		// keeps the default of 40000000 ns, 25 pushes a second. The encoder's frame rate below is
		// fixed at 24 whatever this value is.
		if (fps > 0 && fps < 60)
			push_interval_ns_ = 1000000000LL / fps;
		agora::rtc::VideoEncoderConfiguration config;
		config.dimensions.width = params_.encodeParam.EncodeWidth;
		config.dimensions.height = params_.encodeParam.EncodeHeight;
		config.bitrate = params_.encodeParam.VideoBitRate;
		config.frameRate = 24;
		config.minFrameRate = -1;
		config.minBitrate = 500;
		config.orientationMode = 0;
		config.degradationPreference = 0;
		config.mirrorMode = 0;
		engine->setVideoEncoderConfiguration(config);
		blog(kPushLogLevel, "============== AgoraPusher 麦上媒体参数");
		blog(kPushLogLevel, "bitrate:%d", config.bitrate);
		blog(kPushLogLevel, "width:%d", config.dimensions.width);
		blog(kPushLogLevel, "height:%d", config.dimensions.height);
		blog(kPushLogLevel, "==============");
		std::lock_guard<std::mutex> lock(frame_mutex_);
		video_frame_ = agora::media::ExternalVideoFrame();
	} else {
		engine->disableVideo();
	}

	blog(kPushLogLevel, "============== pusher: AgoraPusher setRecordingDevice");
	engine->enableAudio();
	if (audio_devices_) {
		audio_devices_->setRecordingDevice(params_.recordingDeviceId.c_str());
		audio_devices_->setPlaybackDevice(params_.playbackDeviceId.c_str());
	}
	engine->setChannelProfile(1);
	engine->setAudioProfile(5, 3);
	// A set clientRole is sent as role 2, an unset one as role 1.
	engine->setClientRole(params_.clientRole ? 2 : 1);
}

// Refuses with -1 unless initialize returned exactly 0. A result of 0 or more means only that the
// request was accepted; in_channel_ waits for onJoinChannelSuccess.
int AgoraPusher::JoinChannel(agora::rtc::uid_t uid)
{
	agora::rtc::IRtcEngine *engine = engine_;
	if (!initialized_ || !engine)
		return -1;
	uid_ = uid;
	return engine->joinChannel(params_.dynamicKey.c_str(), params_.channelName.c_str(),
				   nullptr, uid);
}

// The order matters: whatever uses the engine (relay, channel, frame worker, audio observer,
// device manager) is wound up before the engine itself is released.
int AgoraPusher::Release()
{
	agora::rtc::IRtcEngine *engine = engine_;
	if (!engine)
		return 0;
	std::string url;
	{
		// Swapping empties relay_url_, and the engine is then called without layout_mutex_, which
		// onReadyToSendMetadata also takes in a callback.
		std::lock_guard<std::mutex> lock(layout_mutex_);
		url.swap(relay_url_);
	}
	if (!url.empty())
		engine->removePublishStreamUrl(url.c_str());
	engine->leaveChannel();

	std::shared_ptr<zub_publisher_log> log;
	{
		std::lock_guard<std::mutex> lock(log_mutex_);
		log.swap(publisher_log_);
	}
	if (log) {
		// Records the last code onError kept, or 0 when there was none since Start. The log was
		// swapped out first, so a late callback finds no log to write to.
		log->WritePushStopV3(last_error_);
		log->Stop();
	}

	std::unique_ptr<ThreadPool> worker;
	{
		// Changed under the mutex so that a waiter between testing stop_ and going to sleep cannot
		// miss the notification.
		std::lock_guard<std::mutex> lock(stop_mutex_);
		stop_ = true;
	}
	stop_wake_.notify_all();
	{
		// Closing and taking the worker happen in one locked step, so no new worker can appear
		// after the swap. The worker is destroyed outside the lock, so it can still take
		// frame_mutex_ while it finishes.
		std::lock_guard<std::mutex> lock(frame_mutex_);
		frames_closed_ = true;
		worker.swap(worker_);
	}
	worker.reset();

	if (audio_observer_registered_) {
		if (agora::media::IMediaEngine *media = AgoraMediaEngine(engine)) {
			media->registerAudioFrameObserver(nullptr);
			media->release();
		}
		audio_observer_registered_ = false;
	}
	if (audio_devices_) {
		audio_devices_->release();
		audio_devices_ = nullptr;
	}
	/* The engine's release waits for a callback that runs now and starts no other, so
	 * nothing of this pusher is called once it returns. */
	agora::rtc::IRtcEngine::release(engine, false);
	engine_ = nullptr;
	initialized_ = false;
	in_channel_ = false;
	// Cleared only after the engine's release, because until then a running callback may still use
	// the targets.
	SetEventTargets(nullptr, nullptr);
	blog(kPushLogLevel, "============== pusher: AgoraPusher Release");
	return 0;
}

// Runs on the engine's event thread and may block in PublisherLog until Start has published the
// log. The owner is told last, after the relay request and the start record.
void AgoraPusher::onJoinChannelSuccess(const char *channel, agora::rtc::uid_t uid, int elapsed)
{
	blog(kPushLogLevel, "自己进房成功：%d, elapsed:%d", (int)uid, elapsed);
	in_channel_ = true;
	StartRelayAndRecords();
	CAGEngineEventHandler::onJoinChannelSuccess(channel, uid, elapsed);
	if (handler_)
		handler_->onLocalJoinChannel(channel ? channel : "", uid, 1);
}

void AgoraPusher::StartRelayAndRecords()
{
	agora::rtc::IRtcEngine *engine = engine_;
	std::string url;
	// Server "S" and key "K" give "S/K". When either is empty no relay is requested, relay_url_
	// stays empty and the start record carries an empty URL.
	if (engine && !params_.pushServer.empty() && !params_.pushKey.empty()) {
		url = params_.pushServer + "/" + params_.pushKey;
		engine->addPublishStreamUrl(url.c_str(), true);
		{
			std::lock_guard<std::mutex> lock(layout_mutex_);
			relay_url_ = url;
		}
		blog(kPushLogLevel, "============== pusher:AgoraPusher 开始转推：%s",
		     RedactUrlForLog(url).c_str());
	}
	if (engine)
		engine->registerMediaMetadataObserver(this, 0);
	if (std::shared_ptr<zub_publisher_log> log = PublisherLog())
		log->WritePushStartV3(url.c_str(), params_.encodeParam.EncodeWidth,
				      params_.encodeParam.EncodeHeight);
}

void AgoraPusher::onLeaveChannel(const agora::rtc::RtcStats &stats)
{
	blog(kPushLogLevel, "自己推出房间：duration:%d ", (int)stats.duration);
	in_channel_ = false;
	CAGEngineEventHandler::onLeaveChannel(stats);
	if (handler_)
		handler_->onLocalLeaveChannel(0, 0, 1);
}

void AgoraPusher::onUserJoined(agora::rtc::uid_t uid, int elapsed)
{
	blog(kPushLogLevel, "用户进房成功：%d, elapsed:%d", (int)uid, elapsed);
	CAGEngineEventHandler::onUserJoined(uid, elapsed);
	if (handler_)
		handler_->onMemberJoinChannel(params_.channelName, uid, TXLivePushType(1));
}

void AgoraPusher::onUserOffline(agora::rtc::uid_t uid, int reason)
{
	blog(kPushLogLevel, "用户推出房间：%d, reason:%d", (int)uid, reason);
	CAGEngineEventHandler::onUserOffline(uid, reason);
	if (handler_)
		handler_->onMemberLeaveChannel(uid, reason, 1);
}

void AgoraPusher::onError(int err, const char *msg)
{
	// This code is dropped entirely: the channel state, the stop record's error and the owner stay
	// untouched.
	if (err == 1008)
		return;
	// Any other error counts as being out of the channel, so frames are no longer stored until
	// another join success sets the flag again.
	in_channel_ = false;
	last_error_ = err;
	blog(LOG_ERROR, "============== pusher:AgoraPusher::onError:%d,%s", err, msg ? msg : "");
	if (handler_)
		handler_->onError(err, msg);
}

void AgoraPusher::onFirstRemoteVideoDecoded(agora::rtc::uid_t uid, int width, int height,
					    int elapsed)
{
	if (handler_)
		handler_->onFirstRemoteVideoDecoded(uid, width, height, elapsed);
}

void AgoraPusher::onRemoteVideoStateChanged(agora::rtc::uid_t uid, int state, int, int elapsed)
{
	// Only state 1 is reported to the owner as an added video channel; other states are dropped.
	if (state == 1 && handler_)
		handler_->onVideoChannelAdded(uid, elapsed);
}

void AgoraPusher::onTokenPrivilegeWillExpire(const char *token)
{
	// A null token becomes an empty string. The log gets the masked form, the owner the full one.
	const std::string key = token ? token : "";
	blog(kPushLogLevel, "======== AgoraPusher::onTokenPrivilegeWillExpire: %s",
	     RedactSecretForLog(key).c_str());
	if (handler_)
		handler_->onTokenPrivilegeWillExpire(key);
}

void AgoraPusher::onStreamPublished(const char *url, int error)
{
	blog(LOG_ERROR, "============== pusher:onStreamPublished:%s, %d",
	     RedactUrlForLog(url ? url : "").c_str(), error);
	if (handler_)
		handler_->onStreamPublished(url, error);
}

// This and the next two events are only logged; in_channel_ keeps its value and the owner is not
// told.
void AgoraPusher::onConnectionInterrupted()
{
	blog(LOG_ERROR, "======== AgoraPusher::onConnectionInterrupted()");
}

void AgoraPusher::onConnectionLost()
{
	blog(LOG_ERROR, "======== AgoraPusher::onConnectionLost()");
}

void AgoraPusher::onRequestToken()
{
	blog(LOG_ERROR, "======== AgoraPusher::onRequestToken()");
}

// Reaches the owner as error 0 with an empty message. last_error_ is not changed, so the stop
// record does not show this event.
void AgoraPusher::onMediaLogPushZeroError()
{
	in_channel_ = false;
	if (handler_)
		handler_->onError(0, "");
}

bool AgoraPusher::onReadyToSendMetadata(agora::rtc::Metadata &metadata)
{
	std::lock_guard<std::mutex> lock(layout_mutex_);
	const uint32_t now = Ticks();
	// Sends at most once in 1000 ms, the first time at once. Unsigned subtraction survives the
	// wrap: last 4294967000 and now 704 give 1000, which is sent.
	if (metadata_sent_ && now - last_metadata_ms_ < 1000)
		return false;
	const std::string &text = layout_.extraInfo;
	/* A text longer than the engine's buffer would go out cut, as broken JSON. */
	if (!metadata.buffer || text.size() > metadata.size)
		return false;
	// Noted only when a text really goes out, so a refused one does not delay the next attempt.
	metadata_sent_ = true;
	last_metadata_ms_ = now;
	memcpy(metadata.buffer, text.data(), text.size());
	// On entry size is the buffer's capacity, on return the length written; an empty text is sent
	// with length 0.
	metadata.size = (unsigned int)text.size();
	return true;
}

bool AgoraPusher::onRecordAudioFrame(agora::media::AudioFrame &frame)
{
	if (!handler_)
		return true;
	// The fields are passed by address and the buffer directly, so the owner works on the engine's
	// own frame rather than a copy.
	return handler_->onAudioFrame(&frame.samples, &frame.bytesPerSample, &frame.channels,
				      &frame.samplesPerSec, frame.buffer);
}
