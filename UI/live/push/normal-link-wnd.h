/* NormalLinkWnd: the co-host ("link") channel of a live room.  While the host co-hosts,
 * the studio's program picture goes into an RTC channel through an AgoraPusher, the
 * channel's members get seats and cards in the link panel (CWndLink, through the live
 * tools seam), and the relay to the room's RTMP address is laid out with the members
 * stacked beside the host, its layout JSON travelling with it.
 *
 * Threads: construction, the slots and deletion on the interface thread; StartPush_Agora
 * and StopPush_Agora on the push controller's worker; the IPusherEventHandler operations
 * on the RTC engine's thread (member leave and video added reach the interface thread
 * through queued signals); the raw video and audio callbacks on the core's threads. */
#pragma once

#include "agora-pusher.h"
#include "link-audio-mix.h"
#include "link-layout.h"
#include "push-interfaces.h"
#include "push-types.h"

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MainWindowServices;
class QBoxLayout;
struct audio_data;
struct video_data;

/* A seat of the link panel: uid 0 or less is free; index is the card's position. */
struct SeatSlot {
	int32_t uid = 0;
	int32_t index = 0;
};

class NormalLinkWnd : public QWidget, public IPusherEventHandler
{
	Q_OBJECT

      public:
	/* Places the link panel into layout (the parent's box layout, not owned). */
	NormalLinkWnd(QWidget *parent, QBoxLayout *layout);
	~NormalLinkWnd() override;

	/* Starts (or restarts) the channel stay with a new pusher; the pusher's start result
	 * (negative on failure: the controller keeps its RTMP push then). */
	int StartPush_Agora(PusherParams &params);
	/* Stops feeding the channel and releases the stay; the pusher object stays until
	 * the next start.  0. */
	int StopPush_Agora();
	/* The pusher's send rate, kbit/s; 0 without a pusher; the last figure while a stop
	 * runs.  Never waits. */
	int GetPushBitrate();
	/* Runs op on the current pusher for the interface thread's volume and mute
	 * operations and answers its result: -1 without a pusher, -2 while a start or a stop
	 * holds the pusher (never waits; the window's levels and mutes are applied again
	 * after the next join). */
	int ApplyToPusher(const std::function<int(AgoraPusher &)> &op);

	/* The main window asked for the volumes (null: the application's). */
	void SetMainWindowServices(MainWindowServices *services) { mainWindow_ = services; }
	/* The layout clock of the JSON (null: the wall clock); for tests. */
	void SetLayoutClock(LayoutClock clock) { clock_ = clock; }
	/* A copy of the relay layout as applied last. */
	TranscodeLayout Layout();
	int MemberCount() const { return memberCount_.load(); }

	/* The current pusher, null before the first start.  Replaced only by
	 * StartPush_Agora on the controller's worker, which also reads it. */
	AgoraPusher *m_pAgoraPusher = nullptr;

	void onLocalJoinChannel(std::string channel, uint32_t uid, int pusherType) override;
	void onLocalLeaveChannel(int first, int, int pusherType) override;
	void onMemberJoinChannel(std::string channel, uint32_t uid, TXLivePushType type) override;
	void onMemberLeaveChannel(uint32_t uid, int reason, int pusherType) override;
	void onVideoChannelAdded(uint32_t uid, int elapsed) override;
	bool onAudioFrame(int *samplesPerChannel, int *bytesPerSample, int *channels,
			  int *samplesPerSec, void *buffer) override;
	void onError(int err, const char *message) override;

      signals:
	void send_LocalJoinChannel(std::string channel, uint32_t uid, int pusherType);
	void send_MemberLeaveChannel(uint32_t uid, int reason);
	void send_AllMemberLeave();
	void send_PusherError(int err, std::string strError);
	void signal_VideoChannelAdded(uint32_t uid, int elapsed);

      public slots:
	void on_video_channel_added(uint32_t uid, int elapsed);
	void on_member_leave_channel(uint32_t uid, int reason);

      private:
	static void ZUBVideoRawCallback(void *param, struct video_data *frame);
	static void ZUBAudioRawCallback(void *param, size_t mix, struct audio_data *data);
	/* Lays out both lists, rebuilds the JSON and applies the layout (layout lock). */
	void ApplyLayoutLocked(bool relayout);
	MainWindowServices *MainWindow() const;

	QBoxLayout *boxLayout_;
	QWidget *linkPanel_ = nullptr;
	MainWindowServices *mainWindow_ = nullptr;
	LayoutClock clock_ = nullptr;

	/* The parameters and the layout, written by the start and the engine's events. */
	std::mutex layoutMutex_;
	PusherParams params_;
	TranscodeLayout layout_;
	std::vector<SeatSlot> seats_;
	int32_t ownUid_ = 0;
	std::atomic<int> memberCount_{0};

	/* Serialises the stop, the bitrate query and the pusher's replacement.  The
	 * interface thread only tries it: a stop holds it while the engine is released. */
	std::mutex stopMutex_;
	/* The bitrate of the last query that got the stop lock. */
	std::atomic<int> lastBitrate_{0};
	/* Guards the pusher against the raw callbacks while it is replaced. */
	std::mutex frameMutex_;

	/* The raw callbacks' registrations; a stop closes them until the next start. */
	std::mutex rawMutex_;
	bool rawVideoRegistered_ = false;
	bool rawAudioRegistered_ = false;
	bool stopping_ = false;
	int32_t encodeHeight_ = 0;
	LinkAudioMix audioMix_;
	int audioFrameBytes_ = 2;
	int audioFrameChannels_ = 1;
};
