/* RtmpPusher: one RTMP push of the studio, and the local recording, over the core's
 * outputs.  It builds the custom stream service ("rtmp_custom") from the push's server and
 * key, registers for the RTMP output's status reports, runs the publisher log that reports
 * the push to the service, and drives its output handler (SimpleOutput).  What happens to
 * the stream and the recording reaches its owner through IPusherEventHandler.  It also
 * answers the counter queries of its push statistics (zubMadiaLog).
 *
 * Threads: StartPush, StopRtmp and destruction on the owner's push worker, recording also
 * on the interface thread; the notifications and the status callbacks on the core's output
 * threads while the pusher lives.  The owner keeps the pusher alive while it queries the
 * counters. */
#pragma once

#include "media-log-event.h"
#include "output-handler.h"
#include "push-interfaces.h"
#include "push-types.h"
#include "zub-madia-log.h"

#include <zub-service.h>
#include <zub.h>

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class MainWindowServices;
class zub_publisher_log;

class RtmpPusher : public QObject,
		   public IMediaLogEvent,
		   public MediaLogPusherView,
		   public OutputHandlerOwner
{
	Q_OBJECT

      public:
	/* mainWindow supplies the profile configuration (it outlives the pusher); handler
	 * (may be null, not owned) receives the events.  Throws the output handler's
	 * construction error (std::runtime_error). */
	RtmpPusher(MainWindowServices *mainWindow, IPusherEventHandler *handler);
	/* Stops what runs (the stream gracefully, the recording at once), deletes the
	 * output handler and the publisher log (no pushStop record) and takes the status
	 * record out of the core. */
	~RtmpPusher() override;

	/* Keeps params and starts the push to their pushServer and pushKey: StartRtmp. */
	int StartPush(const PusherParams &params);
	/* 0 when the stream output started, −1 otherwise (empty server or key, a server
	 * that is not RTMP, an "encrypId" that is no decimal int32, setup or start
	 * refused). */
	int StartRtmp(const std::string &server, const std::string &key);
	/* True for an rtmp:// or rtmps:// address (scheme in any case): the only ones a push
	 * goes to.  Any other address from outside would choose a file or another protocol. */
	static bool IsRtmpAddress(const std::string &address);
	/* Ends the stream at once and, when a push ran, writes its pushStop record and ends
	 * its publisher log. */
	void StopRtmp();
	/* Ends the stream output at once, as a failed connect ends it: the publisher log, the
	 * status record and the recording stay. */
	void CancelRtmp();
	/* Starts the recording unless it runs (one asked to stop counts as ended); a refused
	 * start reaches the handler as onError with code 0. */
	void StartRecord();
	void StopRecord();
	/* A recording runs and was not asked to stop. */
	bool RecordingActive() const;

	/* kbit/s since the previous query (the bytes over one second); 0 without a stream
	 * output or outside 0..10000. */
	int GetBitrateKbps();
	int GetFramesDropped();
	/* The stream output's congestion, 0 to 1; 0 without one. */
	float GetCongestion();
	int GetTotalFrames();
	const char *GetVideoCodecs();
	void GetVideoInfo(struct zub_video_info *ovi);
	int GetVideoBitrate() const { return params.encodeParam.VideoBitRate; }
	int GetAudioBitrate() const { return params.encodeParam.AuidoBitRate; }

	/* Status callbacks of the RTMP output; param is the pusher. */
	static void OnRtmpIp(const char *ip, void *param);
	static void OnRtmpConnectDuration(uint32_t msec, void *param);
	static void OnRtmpTotalSize(uint32_t bytes, void *param);
	static void OnRtmpConnectStatus(int connected, void *param);
	static void OnRtmpError(int code, void *param);

	void onMediaLogPushZeroError() override;

	/* MediaLogPusherView */
	const PusherParams &GetPusherParams() const override { return params; }
	zub_output_t *GetStreamOutput() const override;

	/* OutputHandlerOwner */
	config_t *ProfileConfig() const override { return profile; }
	config_t *GlobalConfig() const override;
	zub_service_t *CurrentService() const override { return service; }

	/* What the pusher holds, for its tests (not owned). */
	BasicOutputHandler *OutputHandler() const { return outputHandler.get(); }
	zub_publisher_log *PublisherLog() const;
	zubMadiaLog &MediaLog() { return mediaLog; }
	int32_t StopCode() const { return stopCode; }

      signals:
	void send_RtmpStarting();
	void send_RtmpDelayStarting(int nDelaySec);
	void send_RtmpDelayStopping(int nDelaySec);
	void send_RtmpStarted();
	void send_RtmpStopping();
	void send_RtmpStopped(int errorcode, QString last_error);
	void send_RecordStarted();
	void send_RecordStopping();
	void send_RecordStopped(int errorcode, QString last_error);

      public slots:
	void onRtmpStarting();
	void onRtmpDelayStarting(int nDelaySec) override;
	void onRtmpDelayStopping(int nDelaySec) override;
	void onRtmpStarted() override;
	void onRtmpStopping() override;
	void onRtmpStopped(int errorcode, QString last_error) override;
	void onRecordStarted() override;
	void onRecordStopping() override;
	void onRecordStopped(int errorcode, QString last_error) override;

      private:
	/* Takes the publisher log out (under its lock) for deletion outside it. */
	std::unique_ptr<zub_publisher_log> TakePublisherLog();

	PusherParams params;
	IPusherEventHandler *const handler;
	zub_service_t *service = nullptr;
	std::unique_ptr<BasicOutputHandler> outputHandler;
	MainWindowServices *const mainWindow;
	zubMadiaLog mediaLog;
	/* Guards the publisher log pointer: the connect-status callback writes pushStart
	 * through it on an output thread while the push worker may replace it. */
	mutable std::mutex logMutex;
	std::unique_ptr<zub_publisher_log> publisherLog;
	std::atomic<int32_t> stopCode{0};
	/* The recording was asked to stop (and not started again since); the caller's lock
	 * guards it. */
	bool recordStopAsked = false;
	uint32_t lastTotalBytes = 0;
	config_t *profile = nullptr;
};
