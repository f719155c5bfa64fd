// A small AAC encoder type over FFmpeg's native encoder for the recording probe: float
// planar stereo in, raw AAC frames out, the AudioSpecificConfig as extra data.
#include "outputs-test.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <vector>

namespace
{

// Wraps one libavcodec context, with a reusable frame and packet, behind the encoder type's
// callbacks. Creation opens the codec and sizes the frame from it, each encode call sends one
// block and takes at most one packet, and destruction frees it all. Sample format, channel count
// and frame size must agree between the context, the frame and what the type asks of the core,
// because nothing is converted here. The byte vector holds the last packet for the caller.
struct AacEncoder {
	AVCodecContext *context = nullptr;
	AVFrame *frame = nullptr;
	AVPacket *packet = nullptr;
	std::vector<uint8_t> bytes;
};

// Also cleans up after a failed open, when frame and packet are still null; FFmpeg's free
// functions accept that.
void aac_destroy(void *data)
{
	AacEncoder *enc = static_cast<AacEncoder *>(data);
	av_packet_free(&enc->packet);
	av_frame_free(&enc->frame);
	avcodec_free_context(&enc->context);
	delete enc;
}

void *aac_create(zub_data_t *, zub_encoder_t *encoder)
{
	const AVCodec *codec = avcodec_find_encoder_by_name("aac");
	if (!codec)
		return nullptr;

	AacEncoder *enc = new AacEncoder();
	enc->context = avcodec_alloc_context3(codec);
	enc->context->sample_fmt = AV_SAMPLE_FMT_FLTP;
	enc->context->sample_rate = (int)zub_encoder_get_sample_rate(encoder);
	av_channel_layout_default(&enc->context->ch_layout, 2);
	enc->context->bit_rate = 128000;
	// One tick is one sample, so pts advances by the frame size with each block.
	enc->context->time_base = AVRational{1, enc->context->sample_rate};
	// Makes the codec put its configuration in extradata, which aac_extra_data hands out.
	enc->context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
	if (avcodec_open2(enc->context, codec, nullptr) < 0) {
		aac_destroy(enc);
		return nullptr;
	}

	enc->frame = av_frame_alloc();
	enc->frame->format = AV_SAMPLE_FMT_FLTP;
	// The codec sets frame_size while opening, so the frame can be filled in only after
	// avcodec_open2.
	enc->frame->nb_samples = enc->context->frame_size;
	enc->frame->sample_rate = enc->context->sample_rate;
	av_channel_layout_copy(&enc->frame->ch_layout, &enc->context->ch_layout);
	enc->packet = av_packet_alloc();
	return enc;
}

bool aac_encode(void *data, struct encoder_frame *frame, struct encoder_packet *packet,
		bool *received)
{
	AacEncoder *enc = static_cast<AacEncoder *>(data);
	// The frame borrows the caller's planes and owns no buffer. FFmpeg copies such data when it
	// needs it beyond the call, so the caller may reuse its block afterwards.
	enc->frame->data[0] = frame->data[0];
	enc->frame->data[1] = frame->data[1];
	enc->frame->linesize[0] = (int)frame->linesize[0];
	enc->frame->pts = frame->pts;

	if (avcodec_send_frame(enc->context, enc->frame) < 0)
		return false;
	const int ret = avcodec_receive_packet(enc->context, enc->packet);
	// The encoder has taken the input but needs more before it gives a packet, as at the start of
	// a stream. That is success without a packet, not an error.
	if (ret == AVERROR(EAGAIN)) {
		*received = false;
		return true;
	}
	if (ret < 0)
		return false;

	// The copy must come before the unref below, which releases the packet's data. The caller's
	// pointer then stays valid until the next encode call or destruction.
	enc->bytes.assign(enc->packet->data, enc->packet->data + enc->packet->size);
	packet->data = enc->bytes.data();
	packet->size = enc->bytes.size();
	packet->pts = enc->packet->pts;
	packet->dts = enc->packet->dts;
	packet->type = ZUB_ENCODER_AUDIO;
	// Every packet is marked as a keyframe, since audio has no frames that play that role.
	packet->keyframe = true;
	av_packet_unref(enc->packet);
	*received = true;
	return true;
}

size_t aac_frame_size(void *data)
{
	return (size_t) static_cast<AacEncoder *>(data)->context->frame_size;
}

// The pointer still belongs to the codec context and is valid only until aac_destroy.
bool aac_extra_data(void *data, uint8_t **extra, size_t *size)
{
	AacEncoder *enc = static_cast<AacEncoder *>(data);
	*extra = enc->context->extradata;
	*size = (size_t)enc->context->extradata_size;
	return true;
}

// Asks for the layout aac_create opened the codec with, two float planes, which aac_encode passes
// on unconverted.
void aac_audio_info(void *, struct audio_convert_info *info)
{
	info->format = AUDIO_FORMAT_FLOAT_PLANAR;
	info->speakers = SPEAKERS_STEREO;
}

const char *aac_name(void *)
{
	return "Test AAC";
}

} // namespace

void register_test_aac(void)
{
	// Zeroed first, so callbacks this type does not offer stay null.
	struct zub_encoder_info info = {};
	info.id = "test_aac";
	info.type = ZUB_ENCODER_AUDIO;
	info.codec = "aac";
	info.get_name = aac_name;
	info.create = aac_create;
	info.destroy = aac_destroy;
	info.encode = aac_encode;
	info.get_frame_size = aac_frame_size;
	info.get_extra_data = aac_extra_data;
	info.get_audio_info = aac_audio_info;
	zub_register_encoder(&info);
}
