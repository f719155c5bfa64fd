/* SimpleOutput: the output handler of the profile's simple output mode (see
 * output-handler.h).  Its construction is in simple-output.cpp, the stream in
 * simple-output-stream.cpp, the recording in simple-output-record.cpp. */
#pragma once

#include "output-handler.h"

#include <zub-encoder.h>
#include <callback/signal.h>

#include <atomic>
#include <string>
#include <vector>

class SimpleOutput : public BasicOutputHandler
{
      public:
	explicit SimpleOutput(OutputHandlerOwner *owner);
	~SimpleOutput() override;
	SimpleOutput(const SimpleOutput &) = delete;
	SimpleOutput &operator=(const SimpleOutput &) = delete;

	bool SetupStreaming(zub_service_t *service) override;
	bool StartStreaming(zub_service_t *service) override;
	bool StartRecording() override;
	void StopStreaming(bool force) override;
	void StopRecording(bool force) override;
	bool StreamingActive() const override;
	bool RecordingActive() const override;
	void Update() override;
	void SetupOutputs() override;

	/* What the handler holds, for its tests (not owned). */
	zub_encoder_t *StreamVideoEncoder() const { return h264Streaming; }
	zub_encoder_t *StreamAudioEncoder() const { return aacStreaming; }
	zub_encoder_t *ArchiveAudioEncoder() const { return aacArchive; }
	zub_encoder_t *RecordingVideoEncoder() const { return h264Recording; }
	zub_encoder_t *RecordingAudioEncoder() const { return aacRecording; }
	zub_output_t *ReplayBuffer() const { return replayBuffer; }
	int StreamAudioBitrate() const { return audioBitrate; }
	bool UsesRecordingPreset() const { return usingRecordingPreset; }
	bool UsesFFmpegOutput() const { return ffmpegOutput; }
	bool DelayActive() const { return delayActive; }

      private:
	/* One connection of a core signal to one of the static callbacks below. */
	struct Connection {
		signal_handler_t *handler;
		const char *signal;
		signal_callback_t callback;
	};

	/* Disconnects the signals and releases encoders and outputs. */
	void ReleaseAll();
	bool CreateAACEncoder(zub_encoder_t *&encoder, std::string &id, int bitrate,
			      const char *name, size_t idx);
	void LoadRecordingPreset();
	void LoadRecordingPreset_h264(const char *encoder);
	void UpdateRecordingSettings();
	void UpdateRecording();
	/* Gives the file output its path and muxer settings; the path (empty when the
	 * folder is missing or no folder). */
	std::string ConfigureRecording();
	void SetArchiveTrack(zub_service_t *service);
	void Connect(std::vector<Connection> &list, zub_output_t *output, const char *signal,
		     signal_callback_t callback);
	void DisconnectAll(std::vector<Connection> &list);

	static void OnStreamStarting(void *data, calldata_t *params);
	static void OnStreamStopping(void *data, calldata_t *params);
	static void OnStreamStart(void *data, calldata_t *params);
	static void OnStreamStop(void *data, calldata_t *params);
	static void OnFileStart(void *data, calldata_t *params);
	static void OnFileStopping(void *data, calldata_t *params);
	static void OnFileStop(void *data, calldata_t *params);

	OutputHandlerOwner *const owner;
	config_t *const profile;

	std::atomic<bool> streamingActive{false};
	std::atomic<bool> recordingActive{false};
	std::atomic<bool> delayActive{false};
	std::atomic<bool> replayBufferActive{false};
	std::atomic<bool> virtualCamActive{false};

	std::string outputType;
	std::vector<Connection> streamSignals;
	std::vector<Connection> fileSignals;

	zub_encoder_t *aacStreaming = nullptr;
	zub_encoder_t *h264Streaming = nullptr;
	zub_encoder_t *aacRecording = nullptr;
	zub_encoder_t *aacArchive = nullptr;
	zub_encoder_t *h264Recording = nullptr;

	std::string aacRecEncID;
	std::string aacStreamEncID;
	std::string aacArchiveEncID;

	std::string videoEncoder; /* "StreamEncoder" */
	std::string videoQuality; /* "RecQuality" */
	std::string recEncoder;   /* "RecEncoder" */
	int audioBitrate = 0;     /* the stream audio bitrate, kbit/s */
	bool usingRecordingPreset = false;
	bool ffmpegOutput = false;
	bool lowCPUx264 = false;
};
