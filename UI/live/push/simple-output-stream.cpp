/* SimpleOutput's stream: the stream output of the service's type with its encoders, the
 * output settings, the archive track and the start. */
#include "simple-output.h"

#include "output-choices.h"
#include "profile-read.h"
#include "studio-sei.h"

#include <zub.h>
#include <util/c99defs.h>
#include <util/base.h>

#include <strings.h>

#include <cstring>

namespace
{

/* The services whose VOD track the archive audio feeds (compared without case). */
const char *const kVodTrackServices[] = {"Twitch"};

// The null check comes first because strcasecmp must not be given a null pointer.
bool ServiceHasVodTrack(const char *name)
{
	if (!name)
		return false;
	for (const char *service : kVodTrackServices)
		if (strcasecmp(name, service) == 0)
			return true;
	return false;
}

/* The first registered encoder type of codec, in registration order; null when none. */
const char *EncoderTypeForCodec(const char *codec)
{
	// The enumeration returns false past the last type, which ends the loop. Types that report no
	// codec are passed over.
	const char *id = nullptr;
	for (size_t i = 0; zub_enum_encoder_types(i, &id); i++) {
		const char *c = zub_get_encoder_codec(id);
		if (c && strcmp(c, codec) == 0)
			return id;
	}
	return nullptr;
}

} // namespace

// Makes streamOutput fit the service and binds encoders and service to it; it must succeed before
// StartStreaming. An output of the right type is reused, and a different type replaces it. False
// means that the output could not be created or that no audio encoder suits it.
bool SimpleOutput::SetupStreaming(zub_service_t *service)
{
	if (!streamingActive && !recordingActive && !delayActive && !replayBufferActive &&
	    !virtualCamActive)
		SetupOutputs();

	const char *type = service ? zub_service_get_output_type(service) : nullptr;
	// The service's own choice of output type wins; only without one is the type derived from the
	// URL.
	if (!type)
		type = OutputTypeForUrl(service ? zub_service_get_url(service) : nullptr);

	if (outputType != type) {
		// The handlers are disconnected while the old output still exists, and only then is its
		// reference released.
		DisconnectAll(streamSignals);
		zub_output_release(streamOutput);
		/* The old output is gone: a failed creation must not let a later setup of the
		 * same type take the missing output for it. */
		outputType.clear();
		streamOutput = zub_output_create(type, "simple_stream", nullptr, nullptr);
		if (!streamOutput) {
			blog(LOG_WARNING, "Creation of stream output type '%s' failed!", type);
			return false;
		}
		Connect(streamSignals, streamOutput, "starting", OnStreamStarting);
		Connect(streamSignals, streamOutput, "stopping", OnStreamStopping);
		Connect(streamSignals, streamOutput, "start", OnStreamStart);
		Connect(streamSignals, streamOutput, "stop", OnStreamStop);

		if (zub_get_output_flags(type) & ZUB_OUTPUT_ENCODED) {
			const char *codec = zub_output_get_supported_audio_codecs(streamOutput);
			if (!codec) {
				blog(LOG_WARNING, "Failed to load audio codec");
				return false;
			}
			// The streaming audio encoder is replaced only if the output wants something other
			// than AAC, by the first registered encoder for that codec.
			if (strcmp(codec, "aac") != 0) {
				const char *id = EncoderTypeForCodec(codec);
				if (!id)
					return false;
				zub_data_t *settings = zub_data_create();
				zub_data_set_int(settings, "bitrate", audioBitrate);
				zub_encoder_t *alt = zub_audio_encoder_create(id, "alt_audio_enc",
									      settings, 0, nullptr);
				zub_data_release(settings);
				if (!alt)
					return false;
				// The old encoder is released only after the new one exists, so a failed creation
				// leaves aacStreaming usable.
				zub_encoder_release(aacStreaming);
				aacStreaming = alt;
				zub_encoder_set_audio(aacStreaming, zub_get_audio());
			}
		}
		// Recorded last, once everything above has worked. A failure in the audio part leaves
		// outputType empty, so the next call builds the output again instead of reusing one that
		// is half set up.
		outputType = type;
	}

	// Done on every call, also for a reused output, because the service or the encoders may have
	// changed since the last one.
	zub_output_set_video_encoder(streamOutput, h264Streaming);
	zub_output_set_audio_encoder(streamOutput, aacStreaming, 0);
	zub_output_set_service(streamOutput, service);
	return true;
}

// Puts the archive audio on track 1, beside the main audio on track 0, or takes it off. A custom
// service needs "VodTrackEnabled" and the global "EnableCustomServerVodTrack"; a missing global
// configuration counts as off. Any other service needs "VodTrackEnabled", "UseAdvanced" and a name
// from the list above.
void SimpleOutput::SetArchiveTrack(zub_service_t *service)
{
	bool useTrack = false;
	const bool vodTrack = config_get_bool(profile, "SimpleOutput", "VodTrackEnabled");
	const char *id = service ? zub_service_get_id(service) : nullptr;
	if (id && strcmp(id, "rtmp_custom") == 0) {
		config_t *global = owner->GlobalConfig();
		useTrack = vodTrack && global &&
			   config_get_bool(global, "General", "EnableCustomServerVodTrack");
	} else if (service && vodTrack && config_get_bool(profile, "SimpleOutput", "UseAdvanced")) {
		zub_data_t *settings = zub_service_get_settings(service);
		useTrack = ServiceHasVodTrack(zub_data_get_string(settings, "service"));
		// Released only after the name was compared, since the string belongs to these settings.
		zub_data_release(settings);
	}

	if (useTrack) {
		zub_output_set_audio_encoder(streamOutput, aacArchive, 1);
		return;
	}
	// The output may be reused from an earlier stream, so an archive encoder left on track 1 is
	// removed. It is recognised by name, and an encoder with another name stays.
	zub_encoder_t *onTrack = zub_output_get_audio_encoder(streamOutput, 1);
	if (onTrack && strcmp(zub_encoder_get_name(onTrack), "simple_archive_aac") == 0)
		zub_output_set_audio_encoder(streamOutput, nullptr, 1);
}

// Applies the profile's network, delay and reconnect options to the output that SetupStreaming
// made, then starts it. Without an output it returns false at once.
bool SimpleOutput::StartStreaming(zub_service_t *service)
{
	if (!streamOutput)
		return false;

	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "bind_ip",
			    ProfileString(profile, "Output", "BindIP").c_str());
	zub_data_set_bool(settings, "new_socket_loop_enabled",
			  config_get_bool(profile, "Output", "NewSocketLoopEnable"));
	zub_data_set_bool(settings, "low_latency_mode_enabled",
			  config_get_bool(profile, "Output", "LowLatencyEnable"));
	zub_data_set_bool(settings, "dyn_bitrate",
			  config_get_bool(profile, "Output", "DynamicBitrate"));
	zub_output_update(streamOutput, settings);
	zub_data_release(settings);

	const bool delayEnabled = config_get_bool(profile, "Output", "DelayEnable");
	const int delaySec = (int)config_get_int(profile, "Output", "DelaySec");
	const bool preserve = config_get_bool(profile, "Output", "DelayPreserve");
	// A delay of 0 means none: "DelaySec" 20 gives 20 with "DelayEnable" on and 0 with it off.
	// Setting it each time clears the delay of an earlier stream.
	zub_output_set_delay(streamOutput, delayEnabled ? (uint32_t)delaySec : 0,
			     preserve ? ZUB_OUTPUT_DELAY_PRESERVE : 0);

	const bool reconnect = config_get_bool(profile, "Output", "Reconnect");
	const int retryDelay = (int)config_get_uint(profile, "Output", "RetryDelay");
	const int maxRetries = (int)config_get_uint(profile, "Output", "MaxRetries");
	// Reconnecting is switched off by allowing 0 retries; the retry delay is passed either way.
	zub_output_set_reconnect_settings(streamOutput, reconnect ? maxRetries : 0, retryDelay);

	SetArchiveTrack(service);

	// Installed before the start so that it is in place when the first frames are encoded.
	zub_encoder_set_get_sei_callback(GetStudioSeiData);

	if (zub_output_start(streamOutput))
		return true;

	const char *error = zub_output_get_last_error(streamOutput);
	const bool hasError = error && *error;
	blog(LOG_WARNING, "Stream output type '%s' failed to start!%s%s", outputType.c_str(),
	     hasError ? "  Last Error: " : "", hasError ? error : "");
	return false;
}
