/* Opening an FFmpeg audio encoder for the core's audio and encoding its frames. */
#include "ffmpeg-audio-codec.h"
#include "ffmpeg-audio-formats.h"

#include "util/base.h"
#include "util/bmem.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cstring>

// Declared ahead of its definition so that PRINTFATTR can be attached, with the format as argument
// 3 and its values from argument 4.
static void enc_log(const struct ffmpeg_audio_codec *enc, int level, const char *format, ...)
    PRINTFATTR(3, 4);

static void enc_log(const struct ffmpeg_audio_codec *enc, int level, const char *format, ...)
{
	struct dstr text = {};
	va_list args;
	va_start(args, format);
	dstr_vprintf(&text, format, args);
	va_end(args);
	// The message is expanded first and passed as an argument, so percent signs in it are not
	// interpreted a second time. The array can be null when nothing was written.
	blog(level, "[FFmpeg %s encoder: '%s'] %s", enc->type, enc->name,
	     text.array ? text.array : "");
	dstr_free(&text);
}

// Returns the caller's buffer so that the call can sit directly in a log argument list; the text
// lasts as long as that buffer.
static const char *av_error_text(int err, char *buf, size_t size)
{
	av_strerror(err, buf, size);
	return buf;
}

// Opens the configured context and sizes the frame and sample buffers from what the codec settled
// on. On failure it leaves partial state behind, which ffmpeg_audio_codec_create releases through
// ffmpeg_audio_codec_destroy. Only a failed avcodec_open2 writes last_error; the other failures
// are just logged.
static bool open_codec(struct ffmpeg_audio_codec *enc, uint32_t channels, struct dstr *last_error)
{
	char err_text[AV_ERROR_MAX_STRING_SIZE];

	enc->aframe = av_frame_alloc();
	if (!enc->aframe) {
		enc_log(enc, LOG_WARNING, "Failed to allocate audio frame");
		return false;
	}

	int ret = avcodec_open2(enc->context, enc->codec, nullptr);
	if (ret < 0) {
		av_error_text(ret, err_text, sizeof(err_text));
		if (last_error)
			dstr_printf(last_error, "Failed to open AAC codec: %s", err_text);
		enc_log(enc, LOG_WARNING, "Failed to open AAC codec: %s", err_text);
		return false;
	}

	enc->aframe->format = enc->context->sample_fmt;
	av_channel_layout_copy(&enc->aframe->ch_layout, &enc->context->ch_layout);
	enc->aframe->sample_rate = enc->context->sample_rate;

	// Encoders that accept any number of samples report a frame size of 0; they are given 1024.
	// For planar float that makes frame_size_bytes 1024 * 4 = 4096 for one plane.
	enc->frame_size = enc->context->frame_size ? enc->context->frame_size : 1024;
	enc->frame_size_bytes = (size_t)enc->frame_size * enc->audio_size;

	/* Unpadded planes: avcodec_fill_audio_frame below splits the block with alignment 1,
	 * so both must agree on where each plane starts. */
	ret = av_samples_alloc(enc->samples, nullptr, (int)channels, enc->frame_size,
			       enc->context->sample_fmt, 1);
	if (ret < 0) {
		enc_log(enc, LOG_WARNING, "Failed to create audio buffer: %s",
			av_error_text(ret, err_text, sizeof(err_text)));
		return false;
	}
	return true;
}

static void set_channel_layout(AVCodecContext *context, enum speaker_layout speakers,
			       uint32_t channels)
{
	// A zero mask means the speaker layout has no FFmpeg equivalent. The context then carries just
	// the channel count, with no speaker positions.
	uint64_t mask = ffmpeg_channel_mask(speakers);
	av_channel_layout_uninit(&context->ch_layout);
	if (mask) {
		av_channel_layout_from_mask(&context->ch_layout, mask);
	} else {
		context->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
		context->ch_layout.nb_channels = (int)channels;
	}
}

// The mask member of the union is meaningful for native order only; other orders yield 0, which
// ffmpeg_speaker_layout turns into SPEAKERS_UNKNOWN.
static uint64_t channel_mask_of(const AVChannelLayout *layout)
{
	return layout->order == AV_CHANNEL_ORDER_NATIVE ? layout->u.mask : 0;
}

// Works in a fixed order: find the encoder, fill in the context, check the sample format, derive
// the plane sizes, then open. Every failure goes through ffmpeg_audio_codec_destroy, which copes
// with a partly built record because bzalloc zeroed it.
struct ffmpeg_audio_codec *ffmpeg_audio_codec_create(const struct ffmpeg_audio_setup *setup,
						     struct dstr *last_error)
{
	auto *enc = (struct ffmpeg_audio_codec *)bzalloc(sizeof(struct ffmpeg_audio_codec));
	enc->name = bstrdup(setup->name ? setup->name : "");
	// Borrowed, unlike name: the strings for the encoder names in setup must outlive the codec, as
	// log lines keep using them.
	enc->type = setup->codec_name;

	enc->codec = avcodec_find_encoder_by_name(setup->codec_name);
	if (!enc->codec && setup->fallback_name) {
		enc->codec = avcodec_find_encoder_by_name(setup->fallback_name);
		if (enc->codec)
			enc->type = setup->fallback_name;
	}
	enc_log(enc, LOG_INFO, "---------------------------------");

	if (!enc->codec) {
		enc_log(enc, LOG_WARNING, "Couldn't find encoder");
		goto fail;
	}
	if (!setup->bitrate) {
		enc_log(enc, LOG_WARNING, "Invalid bitrate specified");
		goto fail;
	}

	enc->context = avcodec_alloc_context3(enc->codec);
	if (!enc->context) {
		enc_log(enc, LOG_WARNING, "Failed to create codec context");
		goto fail;
	}

	// The setting is in kbit/s and FFmpeg wants bit/s, so 160 becomes 160000.
	enc->context->bit_rate = setup->bitrate * 1000;
	set_channel_layout(enc->context, setup->speakers, setup->channels);
	enc->context->sample_rate = (int)setup->sample_rate;
	enc->context->sample_fmt =
	    enc->codec->sample_fmts ? enc->codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
	// The pipeline's rate may be one the codec lacks. If the list offers 48000 and 24000, a
	// request for 44100 picks 48000, which is 3900 away instead of 20100. The core learns the
	// chosen rate through ffmpeg_audio_codec_wanted.
	enc->context->sample_rate = ffmpeg_closest_sample_rate(enc->codec->supported_samplerates,
							       enc->context->sample_rate);
	// One tick is one sample at the final rate, so this must follow the rate selection.
	enc->context->time_base = {1, enc->context->sample_rate};

	/* The AAC encoder keeps its own coder (the two-loop search).  Its "fast" coder cannot
	 * hold a bitrate on tonal sound: the rate control raises the quality to its ceiling and
	 * a 1 kHz tone asked at 160 kb/s comes out near 80. */
	enc_log(enc, LOG_INFO, "bitrate: %lld, channels: %d, channel_layout: %x\n",
		(long long)(enc->context->bit_rate / 1000), enc->context->ch_layout.nb_channels,
		(unsigned int)channel_mask_of(&enc->context->ch_layout));

	{
		bool supported = false;
		ffmpeg_to_audio_format(enc->context->sample_fmt, &supported);
		/* The core can only deliver the formats it has codes for; any other sample
		 * size would make encode read past the blocks it is handed. */
		if (!supported) {
			enc_log(enc, LOG_WARNING, "Unsupported sample format: %s",
				av_get_sample_fmt_name(enc->context->sample_fmt));
			goto fail;
		}
	}

	{
		bool planar = av_sample_fmt_is_planar(enc->context->sample_fmt);
		int bytes = av_get_bytes_per_sample(enc->context->sample_fmt);
		// Stereo float shows the two cases: planar gives 2 planes with 4 bytes per sample, packed
		// gives 1 plane with 8 bytes because both channels are interleaved.
		enc->audio_planes = planar ? (int)setup->channels : 1;
		enc->audio_size = (size_t)bytes * (planar ? 1 : setup->channels);
	}

	enc->context->strict_std_compliance = -2;
	// Puts the codec header into extradata, where ffmpeg_audio_codec_extra_data finds it, instead
	// of into the stream. It has to be set before the codec is opened.
	enc->context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

	if (open_codec(enc, setup->channels, last_error))
		return enc;

fail:
	ffmpeg_audio_codec_destroy(enc);
	return nullptr;
}

void ffmpeg_audio_codec_destroy(struct ffmpeg_audio_codec *enc)
{
	if (!enc)
		return;
	// All planes lie in one block that starts at samples[0], so freeing this pointer releases them
	// all; freeing the others would be an error.
	if (enc->samples[0])
		av_freep(&enc->samples[0]);
	avcodec_free_context(&enc->context);
	av_frame_free(&enc->aframe);
	da_free(enc->packet_buffer);
	bfree(enc->name);
	bfree(enc);
}

// Copies the planes into the codec's own block, sends them as one frame and asks for at most one
// packet. Each plane must hold frame_size_bytes readable bytes.
bool ffmpeg_audio_codec_encode(struct ffmpeg_audio_codec *enc, uint8_t *const planes[],
			       struct ffmpeg_audio_packet *packet, bool *received)
{
	char err_text[AV_ERROR_MAX_STRING_SIZE];
	AVRational sample_tb = {1, enc->context->sample_rate};

	for (int i = 0; i < enc->audio_planes; i++)
		memcpy(enc->samples[i], planes[i], enc->frame_size_bytes);

	enc->aframe->nb_samples = enc->frame_size;
	// The time comes from a running sample count, not from the caller: with 1024 samples per frame
	// the frames start at 0, 1024, 2048. The count moves on before encoding, so a frame that fails
	// still takes up its time.
	enc->aframe->pts = av_rescale_q(enc->total_samples, sample_tb, enc->context->time_base);
	enc->total_samples += enc->frame_size;

	// Points the frame's planes into the samples block. The size covers all planes, such as 4096 *
	// 2 = 8192 bytes for planar float stereo, and FFmpeg returns an error if that is too small for
	// nb_samples.
	int ret = avcodec_fill_audio_frame(enc->aframe, enc->context->ch_layout.nb_channels,
					   enc->context->sample_fmt, enc->samples[0],
					   (int)(enc->frame_size_bytes * enc->audio_planes), 1);
	if (ret < 0) {
		enc_log(enc, LOG_WARNING, "avcodec_fill_audio_frame failed: %s",
			av_error_text(ret, err_text, sizeof(err_text)));
		return false;
	}

	*received = false;
	AVPacket *avpacket = av_packet_alloc();
	ret = avcodec_send_frame(enc->context, enc->aframe);
	if (ret == 0)
		ret = avcodec_receive_packet(enc->context, avpacket);

	// The encoder took the frame but has no packet ready yet, which is a success with *received
	// left false.
	if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
		av_packet_free(&avpacket);
		return true;
	}
	if (ret < 0) {
		enc_log(enc, LOG_WARNING, "avcodec_encode_audio2 failed: %s",
			av_error_text(ret, err_text, sizeof(err_text)));
		av_packet_free(&avpacket);
		return false;
	}

	// The bytes are copied because avpacket is freed below. Emptying the array first means that a
	// new packet replaces the previous one, whose data pointer is no longer valid.
	da_resize(enc->packet_buffer, 0);
	da_push_back_array(enc->packet_buffer, avpacket->data, (size_t)avpacket->size);

	// PASS_MINMAX lets the extreme values through unscaled, so a missing timestamp
	// (AV_NOPTS_VALUE) stays recognisable.
	const auto rounding = (enum AVRounding)(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
	packet->data = enc->packet_buffer.array;
	packet->size = enc->packet_buffer.num;
	packet->pts = av_rescale_q_rnd(avpacket->pts, enc->context->time_base, sample_tb, rounding);
	packet->dts = av_rescale_q_rnd(avpacket->dts, enc->context->time_base, sample_tb, rounding);
	packet->sample_rate = (uint32_t)enc->context->sample_rate;
	*received = true;
	av_packet_free(&avpacket);
	return true;
}

void ffmpeg_audio_codec_wanted(const struct ffmpeg_audio_codec *enc,
			       struct audio_convert_info *info)
{
	// The null skips the support check, which ffmpeg_audio_codec_create already made before
	// opening the codec.
	info->format = ffmpeg_to_audio_format(enc->context->sample_fmt, nullptr);
	info->samples_per_sec = (uint32_t)enc->context->sample_rate;
	info->speakers = ffmpeg_speaker_layout(channel_mask_of(&enc->context->ch_layout));
}

void ffmpeg_audio_codec_extra_data(const struct ffmpeg_audio_codec *enc, uint8_t **data,
				   size_t *size)
{
	*data = enc->context->extradata;
	*size = (size_t)enc->context->extradata_size;
}
