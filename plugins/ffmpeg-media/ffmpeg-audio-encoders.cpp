/* The "ffmpeg_aac" and "ffmpeg_opus" encoder types: one implementation over an FFmpeg
 * audio codec, parameterised by the FFmpeg encoder names. */
#include "ffmpeg-audio-encoders.h"
#include "ffmpeg-audio-codec.h"
#include "ffmpeg-media.h"

#include "media-io/audio-io.h"
#include "util/bmem.h"
#include "util/dstr.h"

// The data pointer the core passes back to the callbacks. It owns codec, and it exists only once
// the codec has opened, so the callbacks use codec without a null check.
struct ffmpeg_audio_encoder {
	zub_encoder_t *encoder;
	struct ffmpeg_audio_codec *codec;
};

static const char *aac_getname(void *type_data)
{
	return ffmpeg_text("FFmpegAAC");
}

static const char *opus_getname(void *type_data)
{
	return ffmpeg_text("FFmpegOpus");
}

// Shared by both encoder types, which differ in the FFmpeg names given as type and alt. It gathers
// the pipeline's rate, channels and speakers with the bitrate setting, and returns null if the
// codec cannot be opened. Both names must be long-lived strings, because the codec keeps the
// pointer; the callers pass literals.
static void *enc_create(zub_data_t *settings, zub_encoder_t *encoder, const char *type,
			const char *alt)
{
	audio_t *audio = zub_encoder_audio(encoder);
	const struct audio_output_info *info = audio_output_get_info(audio);
	if (!info)
		return nullptr;

	struct ffmpeg_audio_setup setup = {};
	setup.name = zub_encoder_get_name(encoder);
	setup.codec_name = type;
	setup.fallback_name = alt;
	setup.bitrate = zub_data_get_int(settings, "bitrate");
	setup.sample_rate = info->samples_per_sec;
	setup.channels = (uint32_t)audio_output_get_channels(audio);
	setup.speakers = info->speakers;

	struct dstr last_error = {};
	struct ffmpeg_audio_codec *codec = ffmpeg_audio_codec_create(&setup, &last_error);
	// The text is set when FFmpeg refuses to open the codec. Other failures, such as a missing
	// encoder or a zero bitrate, leave it empty and appear just in the log. It is handed over
	// before the string is freed.
	if (!dstr_is_empty(&last_error))
		zub_encoder_set_last_error(encoder, last_error.array);
	dstr_free(&last_error);
	if (!codec)
		return nullptr;

	auto *enc = (struct ffmpeg_audio_encoder *)bzalloc(sizeof(struct ffmpeg_audio_encoder));
	enc->encoder = encoder;
	enc->codec = codec;
	return enc;
}

static void *ffmpeg_aac_create(zub_data_t *settings, zub_encoder_t *encoder)
{
	return enc_create(settings, encoder, "aac", nullptr);
}

static void *ffmpeg_opus_create(zub_data_t *settings, zub_encoder_t *encoder)
{
	// FFmpeg's own "opus" is tried only when "libopus" is not found, not when "libopus" is found
	// but fails to open.
	return enc_create(settings, encoder, "libopus", "opus");
}

static void ffmpeg_audio_encoder_destroy(void *data)
{
	auto *enc = (struct ffmpeg_audio_encoder *)data;
	if (!enc)
		return;
	ffmpeg_audio_codec_destroy(enc->codec);
	bfree(enc);
}

// Hands one raw frame to the codec and describes the resulting packet to the core. A true result
// with *received_packet false means the encoder is holding the data back, and packet is then left
// untouched.
static bool ffmpeg_audio_encoder_encode(void *data, struct encoder_frame *frame,
					struct encoder_packet *packet, bool *received_packet)
{
	auto *enc = (struct ffmpeg_audio_encoder *)data;
	if (!frame || !packet || !received_packet)
		return false;

	struct ffmpeg_audio_packet out = {};
	if (!ffmpeg_audio_codec_encode(enc->codec, frame->data, &out, received_packet))
		return false;
	if (!*received_packet)
		return true;

	// No copy is made: the bytes sit in the codec's packet buffer and are overwritten by the next
	// encode. The cast merely drops const to fit the field.
	packet->data = (uint8_t *)out.data;
	packet->size = out.size;
	packet->pts = out.pts;
	packet->dts = out.dts;
	packet->tb_num = 1;
	// Uses the codec's rate, which can differ from the pipeline's. At 48000, a pts of 1024 stands
	// for about 21.3 ms.
	packet->tb_den = out.sample_rate;
	packet->type = ZUB_ENCODER_AUDIO;
	return true;
}

static size_t ffmpeg_audio_encoder_get_frame_size(void *data)
{
	auto *enc = (struct ffmpeg_audio_encoder *)data;
	// Counted in samples per channel. Encode copies this many from every plane, so a shorter frame
	// would be read past its end.
	return (size_t)enc->codec->frame_size;
}

static void ffmpeg_audio_encoder_get_audio_info(void *data, struct audio_convert_info *info)
{
	auto *enc = (struct ffmpeg_audio_encoder *)data;
	// Reports the format, rate and layout chosen when the codec was opened, which is what the
	// frames given to encode must contain.
	ffmpeg_audio_codec_wanted(enc->codec, info);
}

static bool ffmpeg_audio_encoder_get_extra_data(void *data, uint8_t **extra_data, size_t *size)
{
	auto *enc = (struct ffmpeg_audio_encoder *)data;
	ffmpeg_audio_codec_extra_data(enc->codec, extra_data, size);
	return true;
}

static void ffmpeg_audio_encoder_get_defaults(zub_data_t *settings)
{
	zub_data_set_default_int(settings, "bitrate", 128);
}

static zub_properties_t *ffmpeg_audio_encoder_get_properties(void *data)
{
	zub_properties_t *props = zub_properties_create();
	// Values are in kbit/s and go up in steps of 32 from 64, so the default of 128 is on a step.
	// The form does not depend on data and is the same for both types.
	zub_properties_add_int(props, "bitrate", ffmpeg_text("Bitrate"), 64, 1024, 32);
	return props;
}

// Fills in what the two types share; the id, codec name, display name and create function are what
// set them apart. Callbacks not assigned here stay null through the zero initialisation.
static struct zub_encoder_info make_info(const char *id, const char *codec,
					 const char *(*get_name)(void *),
					 void *(*create)(zub_data_t *, zub_encoder_t *))
{
	struct zub_encoder_info info = {};
	info.id = id;
	info.type = ZUB_ENCODER_AUDIO;
	info.codec = codec;
	info.get_name = get_name;
	info.create = create;
	info.destroy = ffmpeg_audio_encoder_destroy;
	info.encode = ffmpeg_audio_encoder_encode;
	info.get_frame_size = ffmpeg_audio_encoder_get_frame_size;
	info.get_defaults = ffmpeg_audio_encoder_get_defaults;
	info.get_properties = ffmpeg_audio_encoder_get_properties;
	info.get_extra_data = ffmpeg_audio_encoder_get_extra_data;
	info.get_audio_info = ffmpeg_audio_encoder_get_audio_info;
	return info;
}

// The header's extern declaration gives this const object external linkage. Its value comes from a
// function call, so static initialisers in other files should not rely on it being filled in yet.
const struct zub_encoder_info aac_encoder_info =
    make_info("ffmpeg_aac", "AAC", aac_getname, ffmpeg_aac_create);
const struct zub_encoder_info opus_encoder_info =
    make_info("ffmpeg_opus", "opus", opus_getname, ffmpeg_opus_create);
