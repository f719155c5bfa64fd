/* The RTC stand-in's engine: its state, its event thread, its capture thread and its
 * relays.  Shared by the files of the stand-in only. */
#pragma once

#include "rtc-sdk.h"
#include "rtc-test-control.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rtc_standin
{

/* The failures asked for by TAVI_RTC_FAIL or the test interface. */
struct Failures {
	bool create = false, initialize = false, join = false, params = false, media = false;
};
Failures CurrentFailures();
void CountEngine(int delta);

/* One thread that runs an engine's events in order, and a tick about every 100 ms. */
class EventLoop
{
      public:
	void start(std::function<void()> tick);
	void post(std::function<void()> task);
	/* Waits until everything posted before the call has run. */
	bool drain(int timeout_ms);
	/* Runs nothing more and joins the thread.  Not from the loop's own thread. */
	void stop();
	bool on_loop_thread() const { return std::this_thread::get_id() == thread_.get_id(); }

      private:
	void run();
	std::thread thread_;
	std::mutex mutex_;
	std::condition_variable wake_;
	std::condition_variable done_;
	std::deque<std::function<void()>> tasks_;
	std::function<void()> tick_;
	uint64_t posted_ = 0, finished_ = 0;
	bool stopping_ = false;
};

/* The relay's copy of a live transcoding (texts and users owned). */
struct Transcoding {
	agora::rtc::LiveTranscoding values;
	std::vector<agora::rtc::TranscodingUser> users;
	std::string extra_info;
	bool set = false; /* given by setLiveTranscoding (else the defaults) */
};

/* The latest local picture (I420, contiguous planes). */
struct Picture {
	int width = 0, height = 0;
	std::vector<uint8_t> i420;
};

class Relay;
class Engine;

/* The in-process channels: engines joined to each and scripted remote users. */
namespace channels
{
void Join(Engine *engine, const std::string &channel, agora::rtc::uid_t uid);
void Leave(Engine *engine, const std::string &channel, agora::rtc::uid_t uid);
/* The uids of the other members (engines and scripted users) of the channel. */
std::vector<agora::rtc::uid_t> Others(const std::string &channel, agora::rtc::uid_t uid);
void SendMetadata(Engine *from, const std::string &channel, const std::string &bytes);
} // namespace channels

class Engine : public agora::rtc::IRtcEngine,
	       public agora::rtc::IRtcEngineParameter,
	       public agora::rtc::IAudioDeviceManager,
	       public agora::rtc::IVideoDeviceManager,
	       public agora::media::IMediaEngine
{
      public:
	explicit Engine(const Failures &failures);
	~Engine() override;
	/* No callback starts after this returns (one running on another thread is waited
	 * for).  Any thread, also the engine's own callbacks. */
	void stop_callbacks();
	/* Leaves without callbacks, stops the threads and relays.  Not from own threads. */
	void shut_down();

	/* IRtcEngine */
	int initialize(const agora::rtc::RtcEngineContext &context) override;
	int queryInterface(agora::rtc::RTC_INTERFACE_ID iid, void **inter) override;
	int setChannelProfile(int profile) override;
	int setClientRole(int role) override;
	int enableVideo() override;
	int disableVideo() override;
	int enableAudio() override;
	int setAudioProfile(int profile, int scenario) override;
	int setVideoEncoderConfiguration(const agora::rtc::VideoEncoderConfiguration &c) override;
	int startPreview() override;
	int stopPreview() override;
	int joinChannel(const char *token, const char *channelId, const char *info,
			agora::rtc::uid_t uid) override;
	int leaveChannel() override;
	int renewToken(const char *token) override;
	int setupRemoteVideo(const agora::rtc::VideoCanvas &canvas) override;
	int registerMediaMetadataObserver(agora::rtc::IMetadataObserver *observer, int type) override;
	int setLiveTranscoding(const agora::rtc::LiveTranscoding &transcoding) override;
	int addPublishStreamUrl(const char *url, bool transcodingEnabled) override;
	int removePublishStreamUrl(const char *url) override;

	/* Interfaces from queryInterface: their release does nothing, the engine owns them. */
	void release() override {}
	int setBool(const char *key, bool value) override;
	int setInt(const char *key, int value) override;
	int setString(const char *key, const char *value) override;
	int setObject(const char *key, const char *value) override;
	int setParameters(const char *parameters) override;
	int convertPath(const char *filePath, char *value) override;
	int setRecordingDevice(const char *deviceId) override;
	int setPlaybackDevice(const char *deviceId) override;
	int setDevice(const char *deviceId) override;
	int registerVideoFrameObserver(agora::media::IVideoFrameObserver *observer) override;
	int registerAudioFrameObserver(agora::media::IAudioFrameObserver *observer) override;
	int setExternalVideoSource(bool enable, bool useTexture) override;
	int pushVideoFrame(agora::media::ExternalVideoFrame *frame) override;

	/* Channel events, called by the registry and the test interface. */
	void post_event(std::function<void(agora::rtc::IRtcEngineEventHandler &)> event);
	void remote_joined(agora::rtc::uid_t uid);
	void remote_left(agora::rtc::uid_t uid, int reason);
	void metadata_arrived(agora::rtc::uid_t from, const std::string &bytes);
	void emit_stats();
	bool drain(int timeout_ms) { return events_.drain(timeout_ms); }

	/* The relay's sources. */
	Picture local_picture();
	agora::rtc::uid_t local_uid();
	/* Counts bytes the relay wrote as sent. */
	void count_sent(uint64_t bytes);

	/* Test records. */
	std::vector<std::string> parameter_calls();
	std::vector<std::string> audio_device_calls();
	std::vector<std::string> engine_calls();
	rtc_test::CaptureRecord last_capture();
	rtc_test::PushedRecord pushed_frames();
	/* The transcoding of the moment (the relay's first layout). */
	Transcoding transcoding();
	std::vector<std::string> received_metadata();
	std::vector<rtc_test::RelayRecord> relays();

      private:
	void record(std::vector<std::string> &list, std::string line);
	void tick();
	void poll_metadata();
	void parameter_set(const std::string &key, const std::string &value);
	void update_capture();
	void capture_loop();
	void take_local_picture(Picture picture);
	unsigned int member_count();
	agora::rtc::RtcStats stats_locked(unsigned int users);
	/* Runs a callback of the caller's unless the engine is released. */
	template <class F> void deliver(F f)
	{
		std::lock_guard<std::recursive_mutex> guard(callback_mutex_);
		if (!released_)
			f();
	}

	const Failures failures_;
	EventLoop events_;
	std::mutex mutex_;
	agora::rtc::IRtcEngineEventHandler *handler_ = nullptr;
	bool initialized_ = false;
	bool video_enabled_ = false;
	agora::rtc::VideoEncoderConfiguration encoder_;
	std::string channel_;
	agora::rtc::uid_t uid_ = 0;
	bool joined_ = false;
	int64_t join_ms_ = 0;
	int64_t last_stats_ms_ = 0;
	uint64_t tx_bytes_ = 0, rx_bytes_ = 0, tx_bytes_reported_ = 0, rx_bytes_reported_ = 0;
	bool first_local_frame_ = false;
	int camera_index_ = 0;
	agora::media::IVideoFrameObserver *video_observer_ = nullptr;
	agora::media::IAudioFrameObserver *audio_observer_ = nullptr;
	agora::rtc::IMetadataObserver *metadata_observer_ = nullptr;
	bool external_source_ = false;
	Picture local_;
	Transcoding transcoding_;
	std::map<std::string, std::unique_ptr<Relay>> relays_;
	std::vector<std::string> parameter_calls_, audio_calls_, engine_calls_;
	rtc_test::CaptureRecord capture_;
	rtc_test::PushedRecord pushed_;
	std::vector<std::string> received_;
	std::mutex capture_control_; /* starts and stops of the capture thread */
	std::thread capture_thread_;
	std::atomic<bool> capture_stop_{false};
	bool shut_down_ = false;
	std::recursive_mutex callback_mutex_;
	bool released_ = false;
};

Engine *FromInterface(agora::rtc::IRtcEngine *engine);
int64_t NowMs();

} // namespace rtc_standin
