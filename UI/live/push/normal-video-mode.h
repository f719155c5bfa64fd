/* NormalVideoMode: the push controller of a live show in the normal push modes (link
 * modes 1, 21 and 33).  It decides which pusher carries the room's picture: the RTMP push
 * (RtmpPusher), the co-host link (NormalLinkWnd) once a link is agreed, or the PK channel
 * (PKWnd) while a battle runs, and moves between them, the new pusher starting before the
 * old one stops.  Push failures reach the main window's prompt.
 *
 * The main window drives it through IBroadcastMode and a few further operations; none of
 * them waits for the network: the slow work runs as tasks, one after another, on the
 * controller's own worker.  The controller reaches the main window by invoking its slots
 * by name ("popUpPrompt", "onPKStop", "UpdateLinkUI", "onJoinedChannel", "ResetLinkWnd")
 * and through MainWindowServices (PreviewToPk, PreviewToNormal, GetPushTypeCode), the
 * preview calls always on the interface thread.
 *
 * Threads: construction, destruction, the operations and every slot on the interface
 * thread; the tasks on the worker; RtmpEncodeError and RtmpPushError on the RTMP pusher's
 * output threads.  Files: normal-video-mode.cpp (object, operations, RTMP start, reports),
 * normal-video-mode-switch.cpp (co-host switch, slots, failures), normal-video-mode-pk.cpp
 * (PK battle). */
#pragma once

#include "gui-call-gate.h"
#include "pk-im-records.h"
#include "push-interfaces.h"
#include "push-types.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class AgoraPusher;
class MainWindowServices;
class NormalLinkWnd;
class PKWnd;
class QBoxLayout;
class QWidget;
class RtmpPusher;
class ThreadPool;

class NormalVideoMode : public QObject, public IBroadcastMode, public IPusherEventHandler
{
	Q_OBJECT

      public:
	/* mainWindow: the main window (the parent; a MainWindowServices, not owned); layout:
	 * the box layout that takes the co-host link window (not owned). */
	NormalVideoMode(QWidget *mainWindow, QBoxLayout *layout);
	/* Ends what runs: queued tasks finish first (a switch's pause included), then the
	 * link window's push, the preview's battle layout and the RTMP pusher. */
	~NormalVideoMode() override;
	/* The destruction without waiting on the interface thread: the show is marked
	 * stopped and the controller deletes itself on its thread once its worker has run
	 * what is queued (a report under way ends within its own bound).  Any thread. */
	void DeleteWhenIdle();

	/* IBroadcastMode: each queues its work and returns 0 at once.  The start task reports
	 * stream-up only once the RTMP output reached the ingest.  StopPush ends the RTMP push
	 * on a thread of its own at once, whatever the worker is doing, and keeps the start
	 * task from starting or reporting anything further. */
	int StartPush(PusherParams &params, LiveSettings *settings) override;
	int StopPush() override;
	/* kbit/s of the pusher of the push state; 0 when none. */
	int GetPushBitrate() override;

	/* The RTC pusher of the link window (when one exists, with or without a pusher),
	 * else of the PK channel; -1 without one, -2 while the link's pusher is being started
	 * or stopped (nothing waits).  SetAgoraVolumes sums the three results. */
	int SetAgoraVolumes(int recordVolume, int playoutVolume, int filePlayoutVolume);
	int MutePeers(bool mute);
	int MuteMe(bool mute);
	/* Frames the RTMP pusher dropped; 0 outside PUSH_RTMP or without a pusher. */
	int GetFramesDropped();
	/* The RTMP stream output's congestion, 0 to 1 (1: it drops frames now); the last
	 * figure while a task holds the push mutex. */
	float GetPushCongestion();
	/* Local recording; StartRecord makes an RTMP pusher when there is none. */
	void StartRecord();
	void StopRecord();
	/* The RTMP pusher records (a start that failed leaves false). */
	bool RecordingActive();
	/* The file the latest recording writes (or wrote); empty when there is none. */
	std::string RecordingFile();

	/* The two texts of the parameter log lines. */
	static std::string LogEncodeParams(const EncodeParam &param);
	static std::string LogRecordParameters(const PusherParams &params);

	/* IPusherEventHandler, from the RTMP pusher's output threads. */
	void RtmpEncodeError(std::string message) override;
	void RtmpPushError(int code, std::string message) override;
	void RtmpStarted() override;
	void RtmpStopped(int code, std::string lastError) override;
	/* A recording that ended with an error (a write that failed, a full disk) reaches
	 * the main window's "onRecordingFailed" once, queued. */
	void RecordStopped(int code, std::string lastError) override;

	/* Tests: the pause after the start (1 s) and the side-by-side time of a switch (5 s),
	 * set before StartPush. */
	void SetPauses(std::chrono::milliseconds afterStart, std::chrono::milliseconds switching);
	/* Tests: how long a start waits for its RTMP push to reach the ingest (35 s). */
	void SetPushStartBound(std::chrono::milliseconds bound);
	/* Tests: what the controller holds (read on the interface thread). */
	int32_t PushState() const { return m_pushState.load(); }
	bool Switching() const { return m_switching.load(); }
	NormalLinkWnd *LinkWnd();
	PKWnd *PkChannel();
	bool HasRtmpPusher();

      signals:
	void signal_PushError(int err);
	void send_StreamReplaceStart();
	void send_StreamReplaceStop();
	void send_QuerypubError();
	void signal_StartPKPreview();
	void signal_StopPKPreview();

      public slots:
	void onLinkAgree(std::string taviid);
	void onLocalJoinChannel(std::string channel, uint32_t uid, int rtcType) override;
	void onMemberJoinChannel(std::string channel, uint32_t uid, TXLivePushType rtcType) override;
	void onMemberLeaveChannel(uint32_t uid, int reason);
	void onAllMemberLeave();
	void onPushError(PUSH_TYPE pushType, int err, std::string strError = std::string());
	void onPKStart(PK::IM_MSG::StarPkLinkSuccess::MainStruct data);
	void onPKStop(PK::IM_MSG::StarPkLink_Stop::MainStruct data);
	void on_PK_StreamPublished();
	void on_pk_closed();
	void on_dynamic_key(std::string key, int retCode, std::string errorDesc);
	void onEnableLinkClicked() {}
	void onLinkStatusChanged(bool state) {}
	void onLinkRefuse(const char *taviid) {}

      private:
	using IPusherEventHandler::onMemberLeaveChannel;

	static constexpr const char *kSettingErrorText =
	    " CUserVoiceCall::GetInstance()->ReportVideoCallUser ZUB_PAGE_SETTING Error, %d";
	static constexpr const char *kModeConfigErrorText =
	    " CUserVoiceCall::GetInstance()->ReportVideoCallUser ZUB_PAGE_MODE_CONFIG Error, %d";
	/* The four lines of a failed link report. */
	static void LogReportFailure(const char *pattern, int code, const std::string &error);

	/* Queues task on the worker; an error it throws is logged and reported through
	 * onPushError of kind. */
	void Queue(int32_t kind, std::function<void()> task);
	void Pause(std::chrono::milliseconds pause) const;
	int PushTypeCode(int linkMode) const;
	/* Invokes a main-window slot by name. */
	template <class... Args>
	void InvokeMain(const char *slot, Qt::ConnectionType type, Args... args)
	{
		if (m_mainObject)
			QMetaObject::invokeMethod(m_mainObject, slot, type, args...);
	}

	/* Worker. */
	int StartPush_Rtmp();
	int LiveQueryPub(PusherParams &params, int mode, int width, int height, std::string &error,
			 int linkMode, int businessType);
	void ReportLinkMode(const LiveSettings &settings);
	/* Stream-up with its one repeat; true when the service took one of them. */
	bool ReportStreamUp();
	/* After a started RTMP pusher: waits until its output reached the ingest (true), or
	 * ended, or the show was stopped (false); after m_pushStartBound the stream output is
	 * ended and the failure prompt raised (false). */
	bool WaitPushStarted();
	/* Waits for pause unless the show is stopped meanwhile; true when it was. */
	bool StoppedWithin(std::chrono::milliseconds pause);
	/* Marks the show stopped and wakes the start task's waits. */
	void RequestStop();
	/* The stop thread: the RTMP pusher stopped and deleted once no start holds it. */
	void StopRtmpNow();
	/* The co-host start: 0 once the link window pushes, else negative. */
	int StartLink();
	int StartPK();
	bool StartPushTask(int32_t to);
	void StopPusherOfKind(int32_t from);
	void SwitchTask(int32_t from, int32_t to);
	void AbandonLinkSwitch(int result);
	void PkStartTask();
	int PkStopTask();
	void ClearAllTask();
	/* Ends the PK channel: StopPK and deferred deletion. */
	void ReleasePkChannel();
	/* The RTMP pusher stopped and deleted, under the push mutex. */
	void DeleteRtmpPusher(bool stop);
	/* PreviewToNormal on the interface thread while the battle layout is up; false when
	 * the controller is closing (the destructor restores it then). */
	bool RestorePreview();

	/* The pointer taken out of its member under the push mutex. */
	template <class T> T *TakeLocked(T *&member)
	{
		std::lock_guard<std::mutex> lock(m_pushMutex);
		T *taken = member;
		member = nullptr;
		return taken;
	}
	/* Runs a volume or mute operation on the RTC pusher: the link window's when one
	 * exists, else the PK channel's; -1 without one, -2 while the link's pusher is being
	 * started or stopped.  Never waits for a channel's start or stop. */
	int ApplyToRtc(const std::function<int(AgoraPusher &)> &op);

	/* Interface thread. */
	int SwitchPusher(int32_t from, int32_t to);
	NormalLinkWnd *CreateLinkWnd();
	PKWnd *CreatePkChannel();

	QWidget *const m_pMainFrame;
	QObject *const m_mainObject; /* the same main window */
	MainWindowServices *const m_services;
	QBoxLayout *const m_pLayout;
	PusherParams m_params;
	NormalLinkWnd *m_pLinkWnd = nullptr;
	PKWnd *m_pPKWnd = nullptr;
	std::unique_ptr<ThreadPool> m_pool;
	RtmpPusher *m_pRtmpPusher = nullptr;
	std::atomic<int32_t> m_pushState{kNoPushActive};
	std::atomic<bool> m_switching{false};
	/* Guards the three pusher pointers and the state reads of the counter queries.  It is
	 * taken on the interface thread, so nothing that waits (a pusher's stop or
	 * destruction, a web request, a box) runs while it is held. */
	std::mutex m_pushMutex;
	/* The figures of the last counter queries, answered while a task holds the mutex. */
	std::atomic<int> m_lastBitrate{0};
	std::atomic<int> m_lastFramesDropped{0};
	std::atomic<float> m_lastCongestion{0.0f};
	std::string m_roomTitle;
	std::string m_tagType;
	int32_t m_linkMode = -1;
	bool m_enableLink = false;
	bool m_enableNotifyFans = false;
	bool m_groupNode = false;
	std::atomic<bool> m_pkStopGuard{false};
	std::atomic<bool> m_pkPreview{false};

	/* The show's stop: set by StopPush and the destruction, cleared by StartPush. */
	std::atomic<bool> m_stopRequested{false};
	/* Held by the worker while it makes and starts the RTMP pusher (local work only), and
	 * by the stop thread while it ends that pusher. */
	std::mutex m_startMutex;
	/* What the RTMP output of the current start did: 0 nothing yet, 1 it reached the
	 * ingest, -1 it ended; guarded by m_outcomeMutex, which also orders the stop's wake. */
	std::mutex m_outcomeMutex;
	std::condition_variable m_outcomeChanged;
	int m_rtmpOutcome = 0;
	/* One thread that ends the RTMP push on a stop. */
	std::unique_ptr<ThreadPool> m_stopper;

	GuiCallGate m_gui;
	std::chrono::milliseconds m_startPause{1000};
	/* An RTMP connect is given the 30 s the RTMP library grants a server's reply, and a
	 * margin; a push that has neither reached the ingest nor failed by then is given up. */
	std::chrono::milliseconds m_pushStartBound{35000};
	std::chrono::milliseconds m_switchPause{5000};
};
