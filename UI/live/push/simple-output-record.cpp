/* SimpleOutput's local recording: the recording encoders' settings, the file path and the
 * start, with the failure box. */
#include "simple-output.h"

#include "config-paths.h"
#include "output-choices.h"
#include "profile-read.h"
#include "recording-failure-box.h"
#include "ui-locale.h"

#include <zub-properties.h>
#include <util/base.h>

#include <QString>

#include <cstring>
#include <unistd.h>

namespace
{

/* True when the encoder's "rate_control" list offers value. */
bool RateControlOffers(zub_encoder_t *encoder, const char *value)
{
	// The property list is owned here and must be destroyed on the way out. The item strings
	// belong to it, so the comparison is finished before that. An encoder without a "rate_control"
	// property gives a count of 0 and so false.
	zub_properties_t *props = zub_encoder_properties(encoder);
	if (!props)
		return false;
	bool found = false;
	zub_property_t *p = zub_properties_get(props, "rate_control");
	const size_t count = p ? zub_property_list_item_count(p) : 0;
	for (size_t i = 0; i < count && !found; i++) {
		const char *item = zub_property_list_item_string(p, i);
		found = item && strcmp(item, value) == 0;
	}
	zub_properties_destroy(props);
	return found;
}

} // namespace

// Turns one quality number, q, into the constant-quality settings of whichever encoder recEncoder
// names. A name that matches no branch leaves the settings empty, so the update then brings no new
// values to the video encoder.
void SimpleOutput::UpdateRecordingSettings()
{
	const int q = RecordingQuality(videoQuality, lowCPUx264,
				       (unsigned)config_get_uint(profile, "Video", "OutputCX"),
				       (unsigned)config_get_uint(profile, "Video", "OutputCY"));

	zub_data_t *settings = zub_data_create();
	// Compares only the first four characters, so any name that begins with "x264" takes this
	// branch; the other branches need the exact name.
	if (recEncoder.compare(0, 4, "x264") == 0) {
		zub_data_set_int(settings, "crf", q);
		zub_data_set_bool(settings, "use_bufsize", true);
		zub_data_set_string(settings, "rate_control", "CRF");
		zub_data_set_string(settings, "profile", "high");
		zub_data_set_string(settings, "preset", lowCPUx264 ? "ultrafast" : "veryfast");
	} else if (recEncoder == "qsv") {
		zub_data_set_string(settings, "profile", "high");
		// The encoder itself is asked, so h264Recording must already exist. If it does not list
		// ICQ, constant QP takes over with the same q for I, P and B frames.
		if (RateControlOffers(h264Recording, "ICQ")) {
			zub_data_set_string(settings, "rate_control", "ICQ");
			zub_data_set_int(settings, "icq_quality", q);
		} else {
			zub_data_set_string(settings, "rate_control", "CQP");
			zub_data_set_int(settings, "qpi", q);
			zub_data_set_int(settings, "qpp", q);
			zub_data_set_int(settings, "qpb", q);
		}
	} else if (recEncoder == "amd") {
		zub_data_set_int(settings, "Usage", 0);
		zub_data_set_int(settings, "Profile", 100);
		zub_data_set_int(settings, "RateControlMethod", 0);
		zub_data_set_int(settings, "QP.IFrame", q);
		zub_data_set_int(settings, "QP.PFrame", q);
		zub_data_set_int(settings, "QP.BFrame", q);
		zub_data_set_int(settings, "VBVBuffer", 1);
		zub_data_set_int(settings, "VBVBuffer.Size", 100000);
		zub_data_set_double(settings, "KeyframeInterval", 2.0);
		zub_data_set_int(settings, "BFrame.Pattern", 0);
	} else if (recEncoder == "nvenc") {
		zub_data_set_string(settings, "rate_control", "CQP");
		zub_data_set_string(settings, "profile", "high");
		zub_data_set_string(settings, "preset", "hq");
		zub_data_set_int(settings, "cqp", q);
	}
	if (h264Recording)
		zub_encoder_update(h264Recording, settings);
	zub_data_release(settings);

	// The recording's audio is fixed at bitrate 192 and does not follow the profile.
	zub_data_t *audio = zub_data_create();
	zub_data_set_int(audio, "bitrate", 192);
	zub_data_set_string(audio, "rate_control", "CBR");
	zub_encoder_update(aacRecording, audio);
	zub_data_release(audio);
}

// Prepares encoders and outputs for a start. It does nothing while the replay buffer or a
// recording runs, since both use h264Recording and aacRecording and a change would reach the
// running one.
void SimpleOutput::UpdateRecording()
{
	if (replayBufferActive || recordingActive)
		return;

	// With a recording preset the recording encoders get their own settings, except for the ffmpeg
	// output, which is given no encoders here. Without one, the general Update runs, but only
	// while no stream is active, so starting a recording mid-stream does not trigger it.
	if (usingRecordingPreset) {
		if (!ffmpegOutput)
			UpdateRecordingSettings();
	} else if (!streamOutput || !zub_output_active(streamOutput)) {
		Update();
	}

	// SetupOutputs is run only when no output is in use at all; one active stream, delay or
	// virtual camera is enough to skip it.
	if (!streamingActive && !recordingActive && !delayActive && !replayBufferActive &&
	    !virtualCamActive)
		SetupOutputs();

	if (!ffmpegOutput) {
		zub_output_set_video_encoder(fileOutput, h264Recording);
		zub_output_set_audio_encoder(fileOutput, aacRecording, 0);
	}
	if (replayBuffer) {
		zub_output_set_video_encoder(replayBuffer, h264Recording);
		zub_output_set_audio_encoder(replayBuffer, aacRecording, 0);
	}
}

// Composes the file path from the profile and hands it to the output. The path is also returned,
// because StartRecording takes an empty one as a sign that the folder is at fault.
std::string SimpleOutput::ConfigureRecording()
{
	const std::string format =
	    DecorateFilenameFormat(ProfileString(profile, "Output", "FilenameFormatting"), "", "");
	const std::string container =
	    RecordingContainer(ProfileString(profile, "SimpleOutput", "RecFormat"),
			       config_get_bool(profile, "Video", "AutoRemux"), ffmpegOutput);
	const std::string path =
	    ComposeOutputFilePath(ProfileString(profile, "SimpleOutput", "FilePath"), container,
				  config_get_bool(profile, "SimpleOutput", "FileNameWithoutSpace"),
				  format, config_get_bool(profile, "Output", "OverwriteIfExists"));

	zub_data_t *settings = zub_data_create();
	// The ffmpeg output reads its target from "url", the other file output from "path".
	zub_data_set_string(settings, ffmpegOutput ? "url" : "path", path.c_str());
	zub_data_set_string(settings, "muxer_settings",
			    ProfileString(profile, "SimpleOutput", "MuxerCustom").c_str());
	zub_output_update(fileOutput, settings);
	zub_data_release(settings);
	return path;
}

// The order matters: UpdateRecording binds the encoders, ConfigureRecording sets the path, and
// only then can the output start. On failure the user has been shown a box before false is
// returned.
bool SimpleOutput::StartRecording()
{
	UpdateRecording();
	const std::string path = ConfigureRecording();
	if (zub_output_start(fileOutput))
		return true;

	/* The output's own text is a developer's (English, and without the folder when no
	 * file name could be made in it): the log keeps it, the host reads which folder. */
	const char *error = zub_output_get_last_error(fileOutput);
	blog(LOG_WARNING, "The recording did not start: %s", error && *error ? error : "(no reason)");
	const std::string folder = ProfileString(profile, "SimpleOutput", "FilePath");
	// access also fails for a folder that does not exist, so a missing folder, a read-only one and
	// an empty path all choose the folder message. Anything else gets the generic one.
	const bool folder_fault = path.empty() || access(folder.c_str(), W_OK) != 0;
	const QString text =
	    QString::fromUtf8(LookupUiText(folder_fault ? "Output.RecordFolderUnwritable"
							: "Output.StartFailedGeneric"))
		.arg(QString::fromStdString(folder));
	ShowRecordingFailureBox(LookupUiText("Output.StartRecordingFailed"), text.toStdString());
	return false;
}
