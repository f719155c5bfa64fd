/* SimpleOutput: construction (the stream, archive and recording encoders, the file output
 * and replay buffer), the stream encoder settings, the bindings to the core's media, the
 * stops and the core signals it follows. */
#include "simple-output.h"

#include "aac-bitrate-map.h"
#include "output-choices.h"
#include "profile-read.h"
#include "studio-functions.h"
#include "ui-locale.h"

#include <zub.h>

#include <stdexcept>

// Builds and holds the encoders and outputs behind streaming and recording in simple output mode.
// The constructor reads the profile, makes the stream and archive encoders, then lets
// LoadRecordingPreset choose how recording is encoded, which decides whether a muxer output and a
// replay buffer are made as well. SetupOutputs pushes the current settings through Update and
// binds encoders or outputs to the core's video and audio. Static callbacks receive the core's
// signals, set the atomic state flags and pass the event to the owner. ReleaseAll undoes
// everything, for both the destructor and a failed construction.
std::unique_ptr<BasicOutputHandler> MakeSimpleOutput(OutputHandlerOwner *owner)
{
	return std::make_unique<SimpleOutput>(owner);
}

SimpleOutput::SimpleOutput(OutputHandlerOwner *owner_)
    : owner(owner_), profile(owner_->ProfileConfig())
{
	/* A throw leaves no destructor to run: what was made so far is released here. */
	try {
		videoEncoder = ProfileString(profile, "SimpleOutput", "StreamEncoder");
		const char *type = StreamEncoderType(videoEncoder, HasEncoderType("zox_nvenc"));
		h264Streaming =
		    zub_video_encoder_create(type, "simple_h264_stream", nullptr, nullptr);
		if (!h264Streaming)
			throw std::runtime_error(
			    "Failed to create h264 streaming encoder (simple output)");

		audioBitrate = FindNearestAacBitrate(
		    (int)config_get_uint(profile, "SimpleOutput", "ABitrate"));
		if (!CreateAACEncoder(aacStreaming, aacStreamEncID, audioBitrate, "simple_aac", 0))
			throw std::runtime_error(
			    "Failed to create aac streaming encoder (simple output)");
		// The archive encoder has the same bitrate as the stream's but passes index 1 instead of
		// 0, so it is a separate encoder with its own remembered type.
		if (!CreateAACEncoder(aacArchive, aacArchiveEncID, audioBitrate,
				      "simple_archive_aac", 1))
			throw std::runtime_error(
			    "Failed to create aac arhive encoder (simple output)");

		// Has to come after the stream encoders exist, because the "Stream" quality takes
		// references to them. It also sets ffmpegOutput, which the next test reads.
		LoadRecordingPreset();

		// With lossless recording fileOutput already exists. Entering this block would overwrite
		// that pointer, and no replay buffer is made in that mode.
		if (!ffmpegOutput) {
			if (config_get_bool(profile, "SimpleOutput", "RecRB")) {
				const std::string hotkeys =
				    ProfileString(profile, "Hotkeys", "ReplayBuffer");
				zub_data_t *hotkey =
				    hotkeys.empty() ? nullptr
						    : zub_data_create_from_json(hotkeys.c_str());
				replayBuffer = zub_output_create(
				    "replay_buffer", LookupUiText("ReplayBuffer"), nullptr, hotkey);
				zub_data_release(hotkey);
				if (!replayBuffer)
					throw std::runtime_error("Failed to create replay buffer "
								 "output (simple output)");
			}
			fileOutput = zub_output_create("ffmpeg_muxer", "simple_file_output",
						       nullptr, nullptr);
			if (!fileOutput)
				throw std::runtime_error(
				    "Failed to create recording output (simple output)");
		}

		// Both ways of making fileOutput meet here, so the muxer and the FFmpeg output report
		// through the same three callbacks.
		Connect(fileSignals, fileOutput, "start", OnFileStart);
		Connect(fileSignals, fileOutput, "stop", OnFileStop);
		Connect(fileSignals, fileOutput, "stopping", OnFileStopping);
	} catch (...) {
		ReleaseAll();
		throw;
	}
}

SimpleOutput::~SimpleOutput()
{
	ReleaseAll();
}

// Signals are disconnected first, while the outputs that supplied the handlers are still held and
// before the object passed as callback data goes away. Each pointer is cleared after its release,
// so no stale one is left. After a failed construction some pointers are still null when they get
// here.
void SimpleOutput::ReleaseAll()
{
	DisconnectAll(streamSignals);
	DisconnectAll(fileSignals);
	for (zub_encoder_t **encoder :
	     {&h264Recording, &aacRecording, &aacArchive, &aacStreaming, &h264Streaming}) {
		zub_encoder_release(*encoder);
		*encoder = nullptr;
	}
	for (zub_output_t **output : {&fileOutput, &replayBuffer}) {
		zub_output_release(*output);
		*output = nullptr;
	}
	zub_output_release(streamOutput.exchange(nullptr));
}

// Makes the encoder that suits the bitrate, or keeps the present one when the type has not
// changed; id remembers the type between calls. When no type fits the bitrate, the old encoder is
// released, both references are cleared and the result is false. A new encoder gets no settings
// here: for the stream and archive encoders, Update supplies them.
bool SimpleOutput::CreateAACEncoder(zub_encoder_t *&encoder, std::string &id, int bitrate,
				    const char *name, size_t idx)
{
	const char *type = AacEncoderForBitrate(bitrate);
	if (!type) {
		zub_encoder_release(encoder);
		encoder = nullptr;
		id.clear();
		return false;
	}
	if (id == type)
		return true;
	id = type;
	zub_encoder_release(encoder);
	encoder = zub_audio_encoder_create(type, name, nullptr, idx, nullptr);
	return encoder != nullptr;
}

void SimpleOutput::LoadRecordingPreset_h264(const char *encoder)
{
	h264Recording =
	    zub_video_encoder_create(encoder, "simple_h264_recording", nullptr, nullptr);
	if (!h264Recording)
		throw std::runtime_error("Failed to create h264 recording encoder (simple output)");
}

// Picks one of three recording modes. "Stream" shares the stream encoders, "Lossless" makes an
// FFmpeg output and leaves both recording encoders null, and any other quality gets recording
// encoders of its own. The two flags set here tell the constructor and SetupOutputs which mode is
// in force.
void SimpleOutput::LoadRecordingPreset()
{
	videoQuality = ProfileString(profile, "SimpleOutput", "RecQuality");
	recEncoder = ProfileString(profile, "SimpleOutput", "RecEncoder");

	if (videoQuality == "Stream") {
		// Extra references, not plain copies of the pointers: ReleaseAll releases the recording
		// and the stream pointers separately, so each needs a reference of its own.
		h264Recording = zub_encoder_get_ref(h264Streaming);
		aacRecording = zub_encoder_get_ref(aacStreaming);
		usingRecordingPreset = false;
		return;
	}
	if (videoQuality == "Lossless") {
		zub_data_t *settings = zub_data_create();
		zub_data_set_string(settings, "format_name", "avi");
		zub_data_set_string(settings, "video_encoder", "utvideo");
		zub_data_set_string(settings, "audio_encoder", "pcm_s16le");
		fileOutput =
		    zub_output_create("ffmpeg_output", "simple_ffmpeg_output", settings, nullptr);
		zub_data_release(settings);
		if (!fileOutput)
			throw std::runtime_error(
			    "Failed to create recording FFmpeg output (simple output)");
		zub_output_set_mixers(fileOutput, 1);
		usingRecordingPreset = true;
		ffmpegOutput = true;
		return;
	}

	lowCPUx264 = recEncoder == "x264_lowcpu";
	const char *type = RecordingEncoderType(recEncoder, HasEncoderType("zox_nvenc"));
	// When the name maps to no encoder type, h264Recording stays null without an error, which is
	// why SetupOutputs tests it.
	if (type)
		LoadRecordingPreset_h264(type);
	// The recording's audio is requested at a fixed 192, whatever ABitrate says.
	if (!CreateAACEncoder(aacRecording, aacRecEncID, 192, "simple_aac_recording", 0))
		throw std::runtime_error("Failed to create aac recording encoder (simple output)");
	usingRecordingPreset = true;
}

// Fills one settings object for video and one for audio, lets the service adjust them, then
// applies them. The audio object goes to the stream and the archive encoder alike, so a change by
// the service reaches both. With "Stream" quality the recording shares these encoders and changes
// with them.
void SimpleOutput::Update()
{
	zub_data_t *h264Settings = zub_data_create();
	zub_data_t *aacSettings = zub_data_create();

	const int videoBitrate = (int)config_get_uint(profile, "SimpleOutput", "VBitrate");
	zub_data_set_string(h264Settings, "rate_control", "CBR");
	zub_data_set_int(h264Settings, "bitrate", videoBitrate);
	zub_data_set_int(h264Settings, "keyint_sec", 1);
	// This encoder gets extra keys besides the general ones. A VBitrate of 4000 ends up as 4000 in
	// "bitrate", "Bitrate.Target" and "VBVBuffer.Size".
	if (videoEncoder == "amd") {
		zub_data_set_int(h264Settings, "Usage", 0);
		zub_data_set_int(h264Settings, "Profile", 100);
		zub_data_set_int(h264Settings, "RateControlMethod", 3);
		zub_data_set_int(h264Settings, "Bitrate.Target", videoBitrate);
		zub_data_set_int(h264Settings, "FillerData", 1);
		zub_data_set_int(h264Settings, "VBVBuffer", 1);
		zub_data_set_int(h264Settings, "VBVBuffer.Size", videoBitrate);
		zub_data_set_double(h264Settings, "KeyframeInterval", 2.0);
		zub_data_set_int(h264Settings, "BFrame.Pattern", 0);
	}

	if (config_get_bool(profile, "SimpleOutput", "UseAdvanced")) {
		// Each encoder family has its own profile key, so their presets are stored apart; any
		// other name falls back to "Preset".
		const char *presetKey = videoEncoder == "qsv"     ? "QSVPreset"
					: videoEncoder == "amd"   ? "AMDPreset"
					: videoEncoder == "nvenc" ? "NVENCPreset"
								  : "Preset";
		zub_data_set_string(h264Settings, "preset",
				    ProfileString(profile, "SimpleOutput", presetKey).c_str());
		zub_data_set_string(h264Settings, "x264opts",
				    ProfileString(profile, "SimpleOutput", "x264Settings").c_str());
	}

	zub_data_set_string(aacSettings, "rate_control", "CBR");
	zub_data_set_int(aacSettings, "bitrate", audioBitrate);

	zub_service_t *service = owner->CurrentService();
	if (service)
		zub_service_apply_encoder_settings(service, h264Settings, aacSettings);
	// Runs after the service, since it writes the profile's bitrates back over whatever the
	// service put there. Other values the service changed stay.
	if (config_get_bool(profile, "Stream1", "IgnoreRecommended")) {
		zub_data_set_int(h264Settings, "bitrate", videoBitrate);
		zub_data_set_int(aacSettings, "bitrate", audioBitrate);
	}

	struct zub_video_info ovi = {};
	// I420 and NV12 are left as they are; for any other output format the stream encoder is asked
	// for NV12. If the video info can't be read, no preference is set.
	if (zub_get_video_info(&ovi) && ovi.output_format != VIDEO_FORMAT_I420 &&
	    ovi.output_format != VIDEO_FORMAT_NV12)
		zub_encoder_set_preferred_video_format(h264Streaming, VIDEO_FORMAT_NV12);

	zub_encoder_update(h264Streaming, h264Settings);
	zub_encoder_update(aacStreaming, aacSettings);
	zub_encoder_update(aacArchive, aacSettings);

	zub_data_release(h264Settings);
	zub_data_release(aacSettings);
}

void SimpleOutput::SetupOutputs()
{
	Update();
	zub_encoder_set_video(h264Streaming, zub_get_video());
	zub_encoder_set_audio(aacStreaming, zub_get_audio());
	zub_encoder_set_audio(aacArchive, zub_get_audio());

	// With "Stream" quality the recording encoders are the stream encoders, which were bound just
	// above.
	if (!usingRecordingPreset)
		return;
	// This output is handed video and audio directly, because no recording encoders exist in this
	// mode.
	if (ffmpegOutput) {
		zub_output_set_media(fileOutput, zub_get_video(), zub_get_audio());
		return;
	}
	if (h264Recording)
		zub_encoder_set_video(h264Recording, zub_get_video());
	zub_encoder_set_audio(aacRecording, zub_get_audio());
}

void SimpleOutput::StopStreaming(bool force)
{
	if (!streamOutput)
		return;
	if (force)
		zub_output_force_stop(streamOutput);
	else
		zub_output_stop(streamOutput);
}

// Only passes on the request. recordingActive is cleared in OnFileStop, when the output signals
// that it has stopped.
void SimpleOutput::StopRecording(bool force)
{
	if (!fileOutput)
		return;
	if (force)
		zub_output_force_stop(fileOutput);
	else
		zub_output_stop(fileOutput);
}

// Asks the output itself and not the streamingActive flag, which follows the start and stop
// signals.
bool SimpleOutput::StreamingActive() const
{
	return streamOutput && zub_output_active(streamOutput);
}

bool SimpleOutput::RecordingActive() const
{
	return fileOutput && zub_output_active(fileOutput);
}

// Records the same handler, signal and callback that the disconnect needs. The list keeps only the
// pointer to the signal name, so callers must pass text that outlives the connection, such as a
// literal.
void SimpleOutput::Connect(std::vector<Connection> &list, zub_output_t *output, const char *signal,
			   signal_callback_t callback)
{
	signal_handler_t *handler = zub_output_get_signal_handler(output);
	signal_handler_connect(handler, signal, callback, this);
	list.push_back({handler, signal, callback});
}

void SimpleOutput::DisconnectAll(std::vector<Connection> &list)
{
	for (const Connection &c : list)
		signal_handler_disconnect(c.handler, c.signal, c.callback, this);
	list.clear();
}

namespace
{

QString LastError(calldata_t *params)
{
	// A stop without an error text gives an empty string, never a null pointer to the conversion.
	const char *text = calldata_string(params, "last_error");
	return QString::fromUtf8(text ? text : "");
}

} // namespace

void SimpleOutput::OnStreamStarting(void *data, calldata_t *params)
{
	SimpleOutput *self = static_cast<SimpleOutput *>(data);
	zub_output_t *output = static_cast<zub_output_t *>(calldata_ptr(params, "output"));
	const uint32_t delay = zub_output_get_active_delay(output);
	// Without a delay there is nothing to announce at this stage; the owner hears of the stream
	// from OnStreamStart.
	if (delay == 0)
		return;
	self->delayActive = true;
	self->owner->onRtmpDelayStarting((int)delay);
}

void SimpleOutput::OnStreamStopping(void *data, calldata_t *params)
{
	SimpleOutput *self = static_cast<SimpleOutput *>(data);
	zub_output_t *output = static_cast<zub_output_t *>(calldata_ptr(params, "output"));
	const uint32_t delay = zub_output_get_active_delay(output);
	if (delay)
		self->owner->onRtmpDelayStopping((int)delay);
	else
		self->owner->onRtmpStopping();
}

void SimpleOutput::OnStreamStart(void *data, calldata_t *)
{
	SimpleOutput *self = static_cast<SimpleOutput *>(data);
	self->streamingActive = true;
	self->owner->onRtmpStarted();
}

void SimpleOutput::OnStreamStop(void *data, calldata_t *params)
{
	SimpleOutput *self = static_cast<SimpleOutput *>(data);
	// Both flags are cleared before the owner is called, so an owner that looks at the handler's
	// state during the call already finds it stopped.
	self->streamingActive = false;
	self->delayActive = false;
	self->owner->onRtmpStopped((int)calldata_int(params, "code"), LastError(params));
}

void SimpleOutput::OnFileStart(void *data, calldata_t *)
{
	SimpleOutput *self = static_cast<SimpleOutput *>(data);
	self->recordingActive = true;
	self->owner->onRecordStarted();
}

void SimpleOutput::OnFileStopping(void *data, calldata_t *)
{
	static_cast<SimpleOutput *>(data)->owner->onRecordStopping();
}

void SimpleOutput::OnFileStop(void *data, calldata_t *params)
{
	SimpleOutput *self = static_cast<SimpleOutput *>(data);
	// Cleared ahead of the call for the same reason as in OnStreamStop. The code and the error
	// text are passed on unchanged.
	self->recordingActive = false;
	self->owner->onRecordStopped((int)calldata_int(params, "code"), LastError(params));
}
