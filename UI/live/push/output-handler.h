/* The output handler of an RTMP push: turns the profile's output settings into the core's
 * encoders and outputs (stream video and audio encoders, the archive audio track, the
 * recording's encoders and file output), prepares and starts the stream output for the
 * pusher's service with the delay, reconnect and network settings, installs the studio SEI
 * provider, and starts and stops the local recording.  It tells its owner of the outputs'
 * starts and stops.
 *
 * BasicOutputHandler is the interface its owner holds; MakeSimpleOutput makes the only
 * implementation, SimpleOutput (simple-output.h).  The owner calls the operations from its
 * push worker (recording also from the interface thread), one at a time; the core emits
 * the output signals on its own threads and the handler calls the owner's notifications
 * there, synchronously. */
#pragma once

#include <zub-output.h>
#include <zub-service.h>
#include <util/config-file.h>

#include <QString>

#include <atomic>
#include <memory>

/* What the handler needs of its owner (the RtmpPusher).  The configuration and the
 * service are read on the owner's calling thread; the notifications come on the core's
 * output threads while the handler lives. */
class OutputHandlerOwner
{
      public:
	virtual ~OutputHandlerOwner() = default;

	/* The profile's "basic.ini" (not owned, outlives the handler). */
	virtual config_t *ProfileConfig() const = 0;
	/* "global.ini", or null when there is none (the VOD-track switch then reads false). */
	virtual config_t *GlobalConfig() const = 0;
	/* The current stream service (not owned), or null before the first start. */
	virtual zub_service_t *CurrentService() const = 0;

	virtual void onRtmpDelayStarting(int nDelaySec) = 0;
	virtual void onRtmpDelayStopping(int nDelaySec) = 0;
	virtual void onRtmpStarted() = 0;
	virtual void onRtmpStopping() = 0;
	virtual void onRtmpStopped(int errorcode, QString last_error) = 0;
	virtual void onRecordStarted() = 0;
	virtual void onRecordStopping() = 0;
	virtual void onRecordStopped(int errorcode, QString last_error) = 0;
};

class BasicOutputHandler
{
      public:
	/* Disconnects every signal and releases the encoders and outputs (recording encoders
	 * first, outputs last).  Does not stop them: the owner does that first. */
	virtual ~BasicOutputHandler() = default;

	/* Prepares the stream output for service: sets the encoders up while no output runs,
	 * creates (or keeps) the output of the service's type and gives it the encoders and
	 * the service.  False (logged) when the output or its audio encoder cannot be made. */
	virtual bool SetupStreaming(zub_service_t *service) = 0;
	/* Applies the network, delay, reconnect and archive-track settings, installs the SEI
	 * provider and starts the stream output; false (logged) when it did not start. */
	virtual bool StartStreaming(zub_service_t *service) = 0;
	/* Configures the file output (path, encoders) and starts it; on failure shows the
	 * recording failure box on the interface thread and returns false. */
	virtual bool StartRecording() = 0;
	/* force: end at once; otherwise the core stops gracefully (through the delay). */
	virtual void StopStreaming(bool force) = 0;
	virtual void StopRecording(bool force) = 0;
	/* The core's activity of the stream and file outputs (reconnecting included). */
	virtual bool StreamingActive() const = 0;
	virtual bool RecordingActive() const = 0;
	/* Applies the profile's stream encoder settings. */
	virtual void Update() = 0;
	/* Applies the settings and binds the encoders (and a lossless output) to the core's
	 * video and audio. */
	virtual void SetupOutputs() = 0;

	/* The stream output (not owned), null before the first successful setup.  The owner
	 * reads its counters from any thread (the status bar's, the media log's) while the
	 * push's worker sets the output up. */
	zub_output_t *StreamOutput() const { return streamOutput.load(std::memory_order_acquire); }
	zub_output_t *FileOutput() const { return fileOutput; }

      protected:
	zub_output_t *fileOutput = nullptr;
	std::atomic<zub_output_t *> streamOutput{nullptr};
	zub_output_t *replayBuffer = nullptr;
};

/* Makes the SimpleOutput of owner.  Throws std::runtime_error with the text of the first
 * encoder or output that could not be made (for example "Failed to create aac arhive
 * encoder (simple output)"). */
std::unique_ptr<BasicOutputHandler> MakeSimpleOutput(OutputHandlerOwner *owner);
