/* PKWnd: the RTC side of a host-versus-host battle.  Its AgoraPusher joins the battle's
 * channel, the relay shows the host on the left half and the opponent on the right half
 * with the PK layout JSON, the studio picture is fed once the relay is published, the
 * opponent's video goes to the main window's PK view, and a heartbeat keeps the battle
 * alive at the PK web API, giving it up when the channel is not joined within 30 s.
 *
 * Threads: construction, StartPK, StopPK and RemoveRawVideo on the push controller's
 * worker; the IPusherEventHandler operations on the RTC engine's thread; the heartbeat on
 * a pool thread of its own; the raw video callback on the core's video thread. */
#pragma once

#include "agora-pusher.h"
#include "link-layout.h"
#include "push-interfaces.h"
#include "push-types.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class MainWindowServices;
class ThreadPool;
struct video_data;

/* What the heartbeat loop needs of the world: the PK web API's calls and a clock with a
 * wait that a stop wakes.  The default reaches PKApi and the monotonic clock; tests run
 * the loop on a clock of their own. */
struct PkHeartbeatHooks {
	std::function<void(int pkType)> heartbeat;
	std::function<void(int reason, int errorCode, int pkType)> quit;
	std::function<void()> createDynamicKey;
	/* Milliseconds of a monotonic tick count. */
	std::function<uint32_t()> ticks;
	/* Waits until the tick count reaches `until` or wake() is true; wake() is checked
	 * under lock, and notify_all on cond ends the wait early. */
	std::function<void(std::unique_lock<std::mutex> &lock, std::condition_variable &cond,
			   uint32_t until, const std::function<bool()> &wake)>
	    wait;
	static PkHeartbeatHooks System();
};

class PKWnd : public QObject, public IPusherEventHandler
{
	Q_OBJECT

      public:
	/* parent is normally the main window, taken as such when it is one. */
	explicit PKWnd(QObject *parent, PkHeartbeatHooks hooks = PkHeartbeatHooks::System());
	~PKWnd() override;

	/* Joins the battle's channel and starts the heartbeat; 0 (a failed start is logged:
	 * the heartbeat runs and the join time-out gives the battle up). */
	int StartPK(const PusherParams &params);
	/* Stops the video, releases and deletes the pusher, ends the heartbeat.  0. */
	int StopPK();
	void RemoveRawVideo();
	int GetPushBitrate();
	/* Runs op on the current pusher under the pusher lock (its release runs outside it)
	 * and answers its result; -1 without a pusher. */
	int ApplyToPusher(const std::function<int(AgoraPusher &)> &op);
	void RenewToken(const std::string &key);

	/* The layout clock of the JSON (null: the wall clock); for tests. */
	void SetLayoutClock(LayoutClock clock) { clock_ = clock; }
	TranscodeLayout Layout();

	/* The current pusher (null when none); replaced and deleted only by StartPK and
	 * StopPK on the controller's worker, which also reads it. */
	AgoraPusher *m_pAgoraPusher = nullptr;

	void onFirstRemoteVideoDecoded(uint32_t uid, int width, int height, int elapsed) override;
	void onLocalJoinChannel(std::string channel, uint32_t uid, int pusherType) override;
	void onLocalLeaveChannel(int first, int, int pusherType) override;
	void onMemberJoinChannel(std::string channel, uint32_t uid, TXLivePushType type) override;
	void onMemberLeaveChannel(uint32_t uid, int reason, int pusherType) override;
	void onVideoChannelAdded(uint32_t uid, int elapsed) override;
	bool onAudioFrame(int *, int *, int *, int *, void *) override { return true; }
	void onTokenPrivilegeWillExpire(std::string token) override;
	void onStreamPublished(const char *url, int error) override;
	void onError(int err, const char *message) override;

      signals:
	void send_LocalJoinChannel(std::string channel, uint32_t uid, int pusherType);
	void send_MemberLeaveChannel(uint32_t uid, int reason);
	void send_AllMemberLeave();
	void send_PusherError(int err);
	void send_onMemberJoinChannel(std::string channel, uint32_t uid, TXLivePushType rtcType);
	void signal_StreamPublished();

      private:
	static void RawVideoCallback(void *param, struct video_data *frame);
	void onHeartbeat();
	void SetupRemoteVideo();
	void ApplyLayoutLocked(bool rebuildJson);
	/* The raw video callback removed; the publish mutex held. */
	void RemoveRawVideoLocked();
	/* The pusher taken out under the pusher locks, then released and deleted outside
	 * them. */
	void ReleasePusher();

	const PkHeartbeatHooks hooks_;
	MainWindowServices *mainWindow_ = nullptr;
	LayoutClock clock_ = nullptr;

	std::mutex layoutMutex_;
	PusherParams params_;
	TranscodeLayout layout_;

	/* Guards the pusher pointer: the bitrate, the key renewal, the remote video and the
	 * layout reach the pusher under it; nothing that waits runs under it (the pusher is
	 * released outside). */
	std::mutex pusherMutex_;
	/* Guards the pusher against the raw callback while it is deleted. */
	std::mutex frameMutex_;

	/* Guards the publish state; never held while calling out of the channel (the
	 * publish signal's receivers wait for the interface thread). */
	std::mutex publishMutex_;
	bool published_ = false;
	/* The publish signal is being delivered. */
	bool publishing_ = false;
	/* Stopped: a publish that ends later feeds no frame. */
	bool closed_ = false;
	int32_t baseWidth_ = 0, baseHeight_ = 0;
	std::atomic<uint32_t> remoteUid_{0};

	std::unique_ptr<ThreadPool> heartbeatPool_;
	std::mutex heartbeatMutex_;
	std::condition_variable heartbeatWake_;
	std::atomic<bool> stop_{false};
	std::atomic<bool> joined_{false};
	std::atomic<bool> quitSent_{false};
};
