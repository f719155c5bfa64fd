/* CAGEngineEventHandler: the RTC engine's event handler and metadata observer.  One
 * instance serves the master channel's engine for the whole process; the RTC pusher
 * derives from it for its own engine.  Channel events become log lines, seat-table and
 * co-host report bookkeeping, statistics in the sink and notifications of the main
 * window (its slots onAgoraError(int, QString), onAgoraConnectionInterrupted() and
 * onAgoraConnectionLost(), invoked by name and queued across threads).
 *
 * Callbacks run on the engine's threads.  The targets may be replaced from any thread. */
#pragma once

#include "rtc-sdk.h"

#include <QObject>

#include <atomic>
#include <mutex>

class CAgoraMediaLog;

class CAGEngineEventHandler : public QObject,
			      public agora::rtc::IRtcEngineEventHandler,
			      public agora::rtc::IMetadataObserver
{
      public:
	CAGEngineEventHandler() = default;
	~CAGEngineEventHandler() override = default;

	/* The statistics sink (may be null; not owned, must outlive its use here) and the
	 * notification target (may be null). */
	void SetEventTargets(CAgoraMediaLog *sink, QObject *target);
	/* The last reported send rate of the channel, kbit/s (0 before the first report). */
	int TxBitrate() const { return tx_bitrate_.load(); }

	void onWarning(int warn, const char *msg) override;
	void onError(int err, const char *msg) override;
	void onJoinChannelSuccess(const char *channel, agora::rtc::uid_t uid, int elapsed) override;
	void onRejoinChannelSuccess(const char *channel, agora::rtc::uid_t uid,
				    int elapsed) override;
	void onLeaveChannel(const agora::rtc::RtcStats &stats) override;
	void onUserJoined(agora::rtc::uid_t uid, int elapsed) override;
	void onUserOffline(agora::rtc::uid_t uid, int reason) override;
	void onConnectionInterrupted() override;
	void onConnectionLost() override;
	void onRequestToken() override;
	void onTokenPrivilegeWillExpire(const char *token) override;
	void onRtcStats(const agora::rtc::RtcStats &stats) override;
	void onFirstLocalVideoFrame(int width, int height, int elapsed) override;
	void onFirstRemoteVideoDecoded(agora::rtc::uid_t uid, int width, int height,
				       int elapsed) override;
	void onFirstRemoteVideoFrame(agora::rtc::uid_t uid, int width, int height,
				     int elapsed) override;
	void onUserMuteAudio(agora::rtc::uid_t uid, bool muted) override;

	int getMaxMetadataSize() override { return 1024; }
	bool onReadyToSendMetadata(agora::rtc::Metadata &metadata) override { return true; }
	void onMetadataReceived(const agora::rtc::Metadata &metadata) override {}

      private:
	/* Invokes the named slot of the notification target when one is set. */
	void Notify(const char *slot);

	std::mutex targets_mutex_;
	CAgoraMediaLog *sink_ = nullptr;
	QObject *target_ = nullptr;
	std::atomic<int> tx_bitrate_{0};
};
