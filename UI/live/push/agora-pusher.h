/* AgoraPusher: one stay of the host in an RTC channel.  It runs an engine of its own, joins
 * with the dynamic key, sends the studio picture into the channel as external video at
 * the push rate, has the channel's mix relayed to the room's RTMP address with a layout,
 * offers the layout text as video metadata, reports channel events to its owner
 * (IPusherEventHandler) and writes the v3 push records of its publisher log.
 *
 * Threads: Start, Release, SetTranscodeLayout and the parameter operations come from the
 * owner's thread, one at a time.  PushVideoFrame comes from the core's video thread.  The
 * engine's callbacks (and so the reports to the owner) run on the engine's event thread;
 * the frame worker runs on a pool thread of its own, joined before the engine goes.  A
 * pusher serves one channel stay: Start once, then Release or destruction. */
#pragma once

#include "ag-engine-event-handler.h"
#include "agora-media-log.h"
#include "media-log-event.h"
#include "push-interfaces.h"
#include "push-types.h"
#include "rtc-sdk.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct video_data;
class ThreadPool;
class zub_publisher_log;

class AgoraPusher : public IMediaLogEvent,
		    public CAGEngineEventHandler,
		    public agora::media::IAudioFrameObserver
{
      public:
	/* handler (not owned, may be null) receives every report; it outlives the pusher. */
	explicit AgoraPusher(IPusherEventHandler *handler);
	/* Release's steps when an engine still exists, then frees everything. */
	~AgoraPusher() override;
	AgoraPusher(const AgoraPusher &) = delete;
	AgoraPusher &operator=(const AgoraPusher &) = delete;

	/* Creates and initialises the engine and joins params.channelName as the user
	 * params.encrypId.  The join result (0 or more), or −1 when the engine cannot be
	 * made or initialised, the user id is no decimal int32 (the engine is released) or
	 * the join is refused.  An empty params.appId takes the setting TAVI_RTC_APP_ID or
	 * its built-in default. */
	int Start(const PusherParams &params);
	/* Removes the relay, leaves, writes the pushStop record, joins the frame worker and
	 * releases the engine (asynchronously).  Nothing without an engine.  0. */
	int Release();

	/* The relay's live transcoding from the layout (canvas, one user per relay region in
	 * order); the layout's extra info becomes the metadata payload.  0. */
	int SetTranscodeLayout(const TranscodeLayout &layout);
	/* Stores one I420 studio frame for the worker (only while in the channel) and starts
	 * the worker with the first one.  height: the frame's picture height. */
	void PushVideoFrame(const struct video_data *frame, int height);

	/* Binds a member's video to a native window; the engine's result (−1 without one). */
	int setupRemoteVideo(agora::rtc::uid_t uid, void *view, int renderMode);
	/* The engine's renewToken result; without an engine −1 and the host is told in a
	 * box on the interface thread. */
	int RenewToken(const std::string &key);

	/* Private parameters, volume 0-100 sent as × 4; −7 without a parameter interface,
	 * else the engine's result. */
	int SetFilePlayoutVolume(int volume);
	int SetPlayoutSignalVolume(int volume);
	int SetRecordSignalVolume(int volume);
	int MutePeers(bool on);
	int MuteMe(bool on);

	/* The channel's send rate, kbit/s, from the latest statistics report. */
	int GetPushBitrate() const { return TxBitrate(); }
	/* The pause between two pushes of the frame worker, nanoseconds. */
	int64_t PushIntervalNs() const { return push_interval_ns_; }
	/* The engine (null before Start and after Release); for the stand-in's test
	 * control. */
	agora::rtc::IRtcEngine *Engine() const { return engine_.load(); }

	/* Test seams.  The millisecond tick count that paces the metadata (null: the
	 * monotonic clock).  The audio-observer switch, off in every configuration of the
	 * studio, read by Start: on hands recorded frames to the owner's onAudioFrame. */
	void SetTickSource(uint32_t (*ticks)()) { ticks_ = ticks; }
	void SetAudioObserverSwitch(bool on) { audio_observer_on_ = on; }

	void onMediaLogPushZeroError() override;

	void onJoinChannelSuccess(const char *channel, agora::rtc::uid_t uid, int elapsed) override;
	void onLeaveChannel(const agora::rtc::RtcStats &stats) override;
	void onUserJoined(agora::rtc::uid_t uid, int elapsed) override;
	void onUserOffline(agora::rtc::uid_t uid, int reason) override;
	void onError(int err, const char *msg) override;
	void onFirstRemoteVideoDecoded(agora::rtc::uid_t uid, int width, int height,
				       int elapsed) override;
	void onRemoteVideoStateChanged(agora::rtc::uid_t uid, int state, int reason,
				       int elapsed) override;
	void onTokenPrivilegeWillExpire(const char *token) override;
	void onStreamPublished(const char *url, int error) override;
	void onConnectionInterrupted() override;
	void onConnectionLost() override;
	void onRequestToken() override;

	int getMaxMetadataSize() override { return 1024; }
	bool onReadyToSendMetadata(agora::rtc::Metadata &metadata) override;
	void onMetadataReceived(const agora::rtc::Metadata &metadata) override {}

	bool onRecordAudioFrame(agora::media::AudioFrame &frame) override;
	bool onPlaybackAudioFrame(agora::media::AudioFrame &frame) override { return true; }
	bool onMixedAudioFrame(agora::media::AudioFrame &frame) override { return true; }
	bool onPlaybackAudioFrameBeforeMixing(unsigned int uid,
					      agora::media::AudioFrame &frame) override
	{
		return true;
	}
	bool isMultipleChannelFrameWanted() override { return false; }

      private:
	/* Start's steps 5-6: video, audio, devices and role. */
	void ConfigureMedia();
	int JoinChannel(agora::rtc::uid_t uid);
	void StartRelayAndRecords();
	void PushLoop();
	std::shared_ptr<zub_publisher_log> PublisherLog();
	uint32_t Ticks() const;

	IPusherEventHandler *const handler_;
	PusherParams params_;
	std::string app_id_;
	std::atomic<agora::rtc::IRtcEngine *> engine_{nullptr};
	agora::rtc::IAudioDeviceManager *audio_devices_ = nullptr;
	bool initialized_ = false;
	std::atomic<bool> in_channel_{false};
	std::atomic<int> last_error_{0};
	bool audio_observer_on_ = false;
	bool audio_observer_registered_ = false;
	agora::rtc::uid_t uid_ = 0;

	CAgoraMediaLog media_log_;
	std::mutex log_mutex_;
	std::shared_ptr<zub_publisher_log> publisher_log_;

	/* Guards the relay URL, the layout copy and the metadata time. */
	std::mutex layout_mutex_;
	std::string relay_url_;
	TranscodeLayout layout_;
	bool metadata_sent_ = false;
	uint32_t last_metadata_ms_ = 0;
	uint32_t (*ticks_)() = nullptr;

	/* The stored studio frame and the record handed to the engine. */
	std::mutex frame_mutex_;
	std::vector<uint8_t> frame_buffer_;
	uint32_t luma_line_ = 0, chroma_line_ = 0;
	int frame_height_ = 0;
	bool frames_closed_ = false; /* set by Release: no new worker */
	agora::media::ExternalVideoFrame video_frame_;

	std::unique_ptr<ThreadPool> worker_;
	std::mutex stop_mutex_;
	std::condition_variable stop_wake_;
	bool stop_ = false;
	int64_t push_interval_ns_ = 40000000;
};
