// The RTC stand-in's engine calls: initialisation, settings, join and leave, token
// renewal, the relay's URLs and transcoding, statistics and the test records.
#include "relay.h"

#include "util/base.h"

#include <chrono>
#include <cstring>
#include <sstream>

using namespace agora;

namespace rtc_standin
{

// Carries out the engine's calls: settings are recorded as text lines, while joins, metadata and
// relays act on the channels inside this process. Events for the caller's handler are queued on
// the event loop by post_event and run through deliver, which drops them after release. mutex_
// guards the engine's state and is let go before calls into the channel registry, because the
// registry takes its own lock first and an engine's second. The order of use is initialize,
// joinChannel, then addPublishStreamUrl; leaving or shutting down ends the relays.
int64_t NowMs()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(
		   std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

// The cast is not checked, so the pointer must come from createAgoraRtcEngine.
Engine *FromInterface(rtc::IRtcEngine *engine)
{
	return static_cast<Engine *>(engine);
}

Engine::Engine(const Failures &failures) : failures_(failures)
{
	CountEngine(1);
	// Ticks begin here, before initialize and joinChannel, so tick must cope with an engine that
	// has no handler and no channel.
	events_.start([this] { tick(); });
}

Engine::~Engine()
{
	shut_down();
	CountEngine(-1);
}

void Engine::stop_callbacks()
{
	// deliver holds this mutex while a callback runs. It is recursive so that a handler can
	// release its own engine from inside a callback without deadlock.
	std::lock_guard<std::recursive_mutex> guard(callback_mutex_);
	released_ = true;
}

// Moves what must be torn down out of the members under mutex_, then does the slow work without
// it, since queued events and the registry need that mutex too. A second call returns early, so
// the destructor may follow an explicit call.
void Engine::shut_down()
{
	stop_callbacks();
	std::map<std::string, std::unique_ptr<Relay>> relays;
	std::string channel;
	rtc::uid_t uid = 0;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (shut_down_)
			return;
		shut_down_ = true;
		relays.swap(relays_);
		if (joined_)
			channel = channel_;
		uid = uid_;
		joined_ = false;
		video_observer_ = nullptr;
	}
	// Until Leave below, other members may still post events to this engine; with the loop stopped
	// they are not run.
	events_.stop();
	relays.clear();
	if (!channel.empty())
		channels::Leave(this, channel, uid);
	// Keeps the capture thread from being started or stopped elsewhere while it is joined here.
	std::lock_guard<std::mutex> control(capture_control_);
	capture_stop_ = true;
	if (capture_thread_.joinable())
		capture_thread_.join();
}

void Engine::record(std::vector<std::string> &list, std::string line)
{
	std::lock_guard<std::mutex> lock(mutex_);
	list.push_back(std::move(line));
}

// Looks the handler up when the event runs, not when it is posted; without a handler the event is
// dropped. mutex_ is free again before the handler is called, so the handler may call back into
// the engine.
void Engine::post_event(std::function<void(rtc::IRtcEngineEventHandler &)> event)
{
	events_.post([this, event] {
		rtc::IRtcEngineEventHandler *handler;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			handler = handler_;
		}
		if (handler)
			deliver([&] { event(*handler); });
	});
}

int Engine::initialize(const rtc::RtcEngineContext &context)
{
	// Recorded before the checks, so a test also sees calls that were refused.
	record(engine_calls_, std::string("initialize ") + (context.appId ? context.appId : "") +
				  " " + std::to_string(context.areaCode) + " " +
				  std::to_string(context.logConfig.fileSize) + " " +
				  std::to_string(context.logConfig.level));
	if (failures_.initialize)
		return rtc::RTC_ERR_FAILED;
	if (!context.eventHandler || !context.appId || strlen(context.appId) == 0)
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	std::lock_guard<std::mutex> lock(mutex_);
	handler_ = context.eventHandler;
	initialized_ = true;
	return 0;
}

// Hands out this same object under another base class, not a new one. Each base may lie at a
// different address inside the engine, so the cast to the exact interface has to come before the
// conversion to void. On failure the result is null.
int Engine::queryInterface(rtc::RTC_INTERFACE_ID iid, void **inter)
{
	if (!inter)
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	*inter = nullptr;
	switch (iid) {
	case rtc::RTC_IID_AUDIO_DEVICE_MANAGER:
		*inter = static_cast<rtc::IAudioDeviceManager *>(this);
		return 0;
	case rtc::RTC_IID_VIDEO_DEVICE_MANAGER:
		*inter = static_cast<rtc::IVideoDeviceManager *>(this);
		return 0;
	case rtc::RTC_IID_PARAMETERS:
		if (failures_.params)
			return rtc::RTC_ERR_NOT_INITIALIZED;
		*inter = static_cast<rtc::IRtcEngineParameter *>(this);
		return 0;
	case rtc::RTC_IID_MEDIA_ENGINE:
		if (failures_.media)
			return rtc::RTC_ERR_NOT_INITIALIZED;
		*inter = static_cast<media::IMediaEngine *>(this);
		return 0;
	}
	return rtc::RTC_ERR_INVALID_ARGUMENT;
}

int Engine::setChannelProfile(int profile)
{
	record(engine_calls_, "setChannelProfile " + std::to_string(profile));
	return 0;
}

int Engine::setClientRole(int role)
{
	record(engine_calls_, "setClientRole " + std::to_string(role));
	return role == 1 || role == 2 ? 0 : rtc::RTC_ERR_INVALID_ARGUMENT;
}

int Engine::enableVideo()
{
	record(engine_calls_, "enableVideo");
	std::lock_guard<std::mutex> lock(mutex_);
	video_enabled_ = true;
	return 0;
}

int Engine::disableVideo()
{
	record(engine_calls_, "disableVideo");
	std::lock_guard<std::mutex> lock(mutex_);
	video_enabled_ = false;
	return 0;
}

int Engine::enableAudio()
{
	record(engine_calls_, "enableAudio");
	return 0;
}

int Engine::setAudioProfile(int profile, int scenario)
{
	record(engine_calls_,
	       "setAudioProfile " + std::to_string(profile) + " " + std::to_string(scenario));
	return 0;
}

int Engine::setVideoEncoderConfiguration(const rtc::VideoEncoderConfiguration &c)
{
	std::ostringstream line;
	line << "setVideoEncoderConfiguration " << c.dimensions.width << "x"
	     << c.dimensions.height << " " << c.frameRate << " " << c.minFrameRate << " "
	     << c.bitrate << " " << c.minBitrate << " " << c.orientationMode << " "
	     << c.degradationPreference << " " << c.mirrorMode;
	record(engine_calls_, line.str());
	// A refused configuration leaves the earlier one in force.
	if (c.dimensions.width <= 0 || c.dimensions.height <= 0 || c.frameRate <= 0)
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	std::lock_guard<std::mutex> lock(mutex_);
	encoder_ = c;
	return 0;
}

int Engine::startPreview()
{
	record(engine_calls_, "startPreview");
	return 0;
}

int Engine::stopPreview()
{
	record(engine_calls_, "stopPreview");
	return 0;
}

int Engine::joinChannel(const char *token, const char *channelId, const char *info,
			rtc::uid_t uid)
{
	record(engine_calls_, std::string("joinChannel ") + (channelId ? channelId : "") + " " +
				  std::to_string(uid) + " " + (info ? info : "") + " " +
				  (token ? token : ""));
	if (failures_.join)
		return rtc::RTC_ERR_REFUSED;
	if (!channelId || !*channelId)
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	std::string channel(channelId);
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (!initialized_)
			return rtc::RTC_ERR_NOT_INITIALIZED;
		if (joined_)
			return rtc::RTC_ERR_REFUSED;
		// Set under the same lock as the check above, so two joins at the same time cannot both
		// succeed.
		joined_ = true;
		channel_ = channel;
		uid_ = uid;
		join_ms_ = last_stats_ms_ = NowMs();
		// The byte totals run on across joins; noting them here makes the first bitrate cover only
		// bytes counted since this join.
		tx_bytes_reported_ = tx_bytes_;
		rx_bytes_reported_ = rx_bytes_;
		first_local_frame_ = false;
	}
	// Queued before the registry is told, so the handler hears of its own join before it hears of
	// the channel's other members.
	post_event([channel, uid](rtc::IRtcEngineEventHandler &h) {
		h.onJoinChannelSuccess(channel.c_str(), uid, 5);
	});
	channels::Join(this, channel, uid);
	return 0;
}

// Returns 0 without an event when the engine is not joined. Relays end with the channel, so their
// URLs must be added again after the next join.
int Engine::leaveChannel()
{
	record(engine_calls_, "leaveChannel");
	std::map<std::string, std::unique_ptr<Relay>> relays;
	std::string channel;
	rtc::uid_t uid;
	rtc::RtcStats stats;
	// Counted before mutex_ is taken, because member_count locks it itself and a second lock on
	// the same thread would deadlock.
	const unsigned int users = member_count();
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (!joined_)
			return 0;
		stats = stats_locked(users);
		joined_ = false;
		channel = channel_;
		uid = uid_;
		// Swapped out so that the relays are destroyed after mutex_ is released; local_picture and
		// count_sent, which serve relays, need that mutex.
		relays.swap(relays_);
	}
	relays.clear();
	channels::Leave(this, channel, uid);
	post_event([stats](rtc::IRtcEngineEventHandler &h) { h.onLeaveChannel(stats); });
	return 0;
}

int Engine::renewToken(const char *token)
{
	record(engine_calls_, std::string("renewToken ") + (token ? token : ""));
	return token && *token ? 0 : rtc::RTC_ERR_INVALID_ARGUMENT;
}

int Engine::setupRemoteVideo(const rtc::VideoCanvas &canvas)
{
	record(engine_calls_, "setupRemoteVideo " + std::to_string(canvas.uid) + " " +
				  std::to_string(canvas.renderMode) + " " +
				  (canvas.view ? "view" : "none"));
	return 0;
}

int Engine::registerMediaMetadataObserver(rtc::IMetadataObserver *observer, int type)
{
	record(engine_calls_, "registerMediaMetadataObserver " + std::to_string(type));
	if (type != 0)
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	std::lock_guard<std::mutex> lock(mutex_);
	// Null removes the observer; poll_metadata and metadata_arrived both check for that.
	metadata_observer_ = observer;
	return 0;
}

int Engine::setLiveTranscoding(const rtc::LiveTranscoding &t)
{
	Transcoding copy;
	copy.values = t;
	// A user count without a user array copies nothing here and is refused below.
	if (t.transcodingUsers)
		copy.users.assign(t.transcodingUsers, t.transcodingUsers + t.userCount);
	copy.extra_info = t.transcodingExtraInfo ? t.transcodingExtraInfo : "";
	copy.set = true;
	// Cleared because they point to the caller's memory, which may be gone when a relay reads the
	// copy.
	copy.values.transcodingUsers = nullptr;
	copy.values.transcodingExtraInfo = nullptr;
	copy.values.metadata = nullptr;
	copy.values.watermark = nullptr;
	copy.values.backgroundImage = nullptr;
	copy.values.advancedFeatures = nullptr;
	std::ostringstream line;
	line << "setLiveTranscoding " << t.width << "x" << t.height << " " << t.videoBitrate
	     << " " << t.videoFramerate << " " << t.videoGop << " users " << t.userCount;
	record(engine_calls_, line.str());
	if (t.width <= 0 || t.height <= 0 || (t.userCount && !t.transcodingUsers))
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	std::lock_guard<std::mutex> lock(mutex_);
	// Kept for relays added later; those already running get it in the loop below.
	transcoding_ = copy;
	for (auto &relay : relays_)
		relay.second->set_transcoding(copy);
	return 0;
}

int Engine::addPublishStreamUrl(const char *url, bool transcodingEnabled)
{
	record(engine_calls_, std::string("addPublishStreamUrl ") + (transcodingEnabled ? "1" : "0"));
	if (!url || strncmp(url, "rtmp://", 7) != 0)
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	std::lock_guard<std::mutex> lock(mutex_);
	if (!joined_)
		return rtc::RTC_ERR_NOT_READY;
	if (relays_.count(url))
		return rtc::RTC_ERR_REFUSED;
	if (!transcodingEnabled) {
		/* Only the composed relay is simulated. */
		return rtc::RTC_ERR_REFUSED;
	}
	// The constructor runs with mutex_ held, so it must not call engine methods that take it; the
	// transcoding is passed in for use as the first layout.
	relays_[url] = std::make_unique<Relay>(this, url, transcoding_);
	return 0;
}

int Engine::removePublishStreamUrl(const char *url)
{
	record(engine_calls_, "removePublishStreamUrl");
	// Declared outside the locked block, so the relay is destroyed only after mutex_ is released.
	std::unique_ptr<Relay> relay;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		auto it = url ? relays_.find(url) : relays_.end();
		if (it == relays_.end())
			return rtc::RTC_ERR_INVALID_ARGUMENT;
		relay = std::move(it->second);
		relays_.erase(it);
	}
	return 0;
}

// Others leaves out this engine's uid, so one is added for it: two other members give 3. mutex_ is
// released before the registry is asked, as the opposite lock order could deadlock with
// metadata_arrived.
unsigned int Engine::member_count()
{
	std::string channel;
	rtc::uid_t uid;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		channel = channel_;
		uid = uid_;
	}
	return (unsigned int)channels::Others(channel, uid).size() + 1;
}

// The caller must hold mutex_. Duration and byte totals are running values, but the bitrates cover
// only the time since the last call, and each call starts a new interval.
rtc::RtcStats Engine::stats_locked(unsigned int users)
{
	const int64_t now = NowMs();
	// At least 1 ms, so two calls within the same millisecond do not divide by zero.
	const int64_t span = std::max<int64_t>(1, now - last_stats_ms_);
	rtc::RtcStats s;
	s.duration = (unsigned int)((now - join_ms_) / 1000);
	s.txBytes = (unsigned int)tx_bytes_;
	s.rxBytes = (unsigned int)rx_bytes_;
	// Bytes times 8 over milliseconds gives kilobits per second: 250000 bytes in 2000 ms are 1000.
	// The cap keeps the narrowing cast from wrapping.
	s.txKBitRate = (unsigned short)std::min<uint64_t>(
	    65535, (tx_bytes_ - tx_bytes_reported_) * 8 / (uint64_t)span);
	s.rxKBitRate = (unsigned short)std::min<uint64_t>(
	    65535, (rx_bytes_ - rx_bytes_reported_) * 8 / (uint64_t)span);
	s.txVideoKBitRate = s.txKBitRate;
	s.rxVideoKBitRate = s.rxKBitRate;
	s.lastmileDelay = 1;
	s.userCount = users;
	tx_bytes_reported_ = tx_bytes_;
	rx_bytes_reported_ = rx_bytes_;
	last_stats_ms_ = now;
	return s;
}

void Engine::emit_stats()
{
	rtc::RtcStats stats;
	const unsigned int users = member_count();
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (!joined_)
			return;
		stats = stats_locked(users);
	}
	post_event([stats](rtc::IRtcEngineEventHandler &h) { h.onRtcStats(stats); });
}

void Engine::tick()
{
	bool stats_due;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		stats_due = joined_ && NowMs() - last_stats_ms_ >= 2000;
	}
	// Called outside the lock, because emit_stats takes mutex_ itself.
	if (stats_due)
		emit_stats();
	poll_metadata();
}

// Asks the observer on the loop thread, first for its largest size and then for the data. Both
// questions go through deliver, so after release max stays 0 or ready stays false and nothing is
// sent.
void Engine::poll_metadata()
{
	rtc::IMetadataObserver *observer;
	std::string channel;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		observer = joined_ ? metadata_observer_ : nullptr;
		channel = channel_;
	}
	if (!observer)
		return;
	int max = 0;
	deliver([&] { max = observer->getMaxMetadataSize(); });
	if (max <= 0)
		return;
	std::vector<unsigned char> buffer((size_t)max);
	rtc::Metadata metadata;
	metadata.buffer = buffer.data();
	metadata.size = (unsigned int)max;
	metadata.timeStampMs = NowMs();
	bool ready = false;
	deliver([&] { ready = observer->onReadyToSendMetadata(metadata); });
	// The observer can change the size and the pointer it was given; a size above the agreed
	// maximum would read past the buffer, so that packet is dropped.
	if (!ready || metadata.size == 0 || metadata.size > (unsigned int)max || !metadata.buffer)
		return;
	const std::string bytes((const char *)metadata.buffer, metadata.size);
	count_sent(bytes.size());
	channels::SendMetadata(this, channel, bytes);
}

void Engine::remote_joined(rtc::uid_t uid)
{
	// One event makes all four callbacks, so no other event of this engine comes between them. The
	// size is fixed at 640 by 360, whatever the other member sends.
	post_event([uid](rtc::IRtcEngineEventHandler &h) {
		h.onUserJoined(uid, 10);
		h.onRemoteVideoStateChanged(uid, 1, 0, 10);
		h.onFirstRemoteVideoDecoded(uid, 640, 360, 20);
		h.onFirstRemoteVideoFrame(uid, 640, 360, 20);
	});
}

void Engine::remote_left(rtc::uid_t uid, int reason)
{
	post_event([uid, reason](rtc::IRtcEngineEventHandler &h) { h.onUserOffline(uid, reason); });
}

// Runs on the sender's thread with the registry locked, so it only counts, records and queues; the
// observer is called later on this engine's loop. The bytes are recorded even when no observer is
// set.
void Engine::metadata_arrived(rtc::uid_t from, const std::string &bytes)
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		rx_bytes_ += bytes.size();
		received_.push_back(bytes);
	}
	events_.post([this, from, bytes] {
		rtc::IMetadataObserver *observer;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			observer = metadata_observer_;
		}
		if (!observer)
			return;
		// This copy lives only until the task ends, so an observer that needs the bytes later must
		// copy them.
		std::vector<unsigned char> copy(bytes.begin(), bytes.end());
		rtc::Metadata metadata;
		metadata.uid = from;
		metadata.size = (unsigned int)copy.size();
		metadata.buffer = copy.data();
		metadata.timeStampMs = NowMs();
		deliver([&] { observer->onMetadataReceived(metadata); });
	});
}

Picture Engine::local_picture()
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Returns a full copy, so a relay can work on the picture while a newer one replaces it.
	return local_;
}

rtc::uid_t Engine::local_uid()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return uid_;
}

void Engine::count_sent(uint64_t bytes)
{
	std::lock_guard<std::mutex> lock(mutex_);
	tx_bytes_ += bytes;
}

void Engine::take_local_picture(Picture picture)
{
	bool first = false;
	// Read now because picture is moved away below, while the event still needs its size.
	int w = picture.width, h = picture.height;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// Counts the raw picture as sent: 640 by 360 in I420 adds 345600 bytes.
		tx_bytes_ += picture.i420.size();
		local_ = std::move(picture);
		// True once per join, since joinChannel resets the flag; pictures taken before joining
		// raise no event.
		if (joined_ && !first_local_frame_)
			first = first_local_frame_ = true;
	}
	if (first)
		post_event([w, h](rtc::IRtcEngineEventHandler &handler) {
			handler.onFirstLocalVideoFrame(w, h, 30);
		});
}

std::vector<std::string> Engine::parameter_calls()
{
	// This and the getters below return copies made under the lock, so a test can read them while
	// the engine goes on recording.
	std::lock_guard<std::mutex> lock(mutex_);
	return parameter_calls_;
}

std::vector<std::string> Engine::audio_device_calls()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return audio_calls_;
}

std::vector<std::string> Engine::engine_calls()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return engine_calls_;
}

rtc_test::CaptureRecord Engine::last_capture()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return capture_;
}

rtc_test::PushedRecord Engine::pushed_frames()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return pushed_;
}

Transcoding Engine::transcoding()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return transcoding_;
}

std::vector<std::string> Engine::received_metadata()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return received_;
}

std::vector<rtc_test::RelayRecord> Engine::relays()
{
	// Held while the relays are asked, so none can be removed meanwhile.
	std::lock_guard<std::mutex> lock(mutex_);
	std::vector<rtc_test::RelayRecord> out;
	for (auto &relay : relays_)
		out.push_back(relay.second->record());
	return out;
}

} // namespace rtc_standin
