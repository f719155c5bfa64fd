/* Decoding of compressed capture samples with FFmpeg and the module's FFmpeg log
 * callback. */
#include "ffmpeg-decode.h"

#include "media-io/video-matrices.h"
#include "mp-formats.h"
#include "util/base.h"
#include "zub-avc.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
}

namespace
{

/* FFmpeg reads up to this many bytes past its input. */
constexpr size_t paddingSize = 64;

/* The hardware device types tried, in order. */
const enum AVHWDeviceType hwTypes[] = {AV_HWDEVICE_TYPE_D3D11VA, AV_HWDEVICE_TYPE_DXVA2,
				       AV_HWDEVICE_TYPE_QSV};

// Walks the codec's hardware entries by index until FFmpeg returns null, which ends the list. One
// device type can appear under several methods, so an entry counts only if it also accepts a
// device context, the one method InitHardware sets up.
bool HasHardwareConfig(const AVCodec *codec, enum AVHWDeviceType type)
{
	for (int i = 0;; i++) {
		const AVCodecHWConfig *config = avcodec_get_hw_config(codec, i);
		if (!config)
			return false;
		if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) &&
		    config->device_type == type)
			return true;
	}
}

// The first type that the codec supports and whose device can be created wins; if D3D11VA cannot
// be created, DXVA2 is tried next. When none works, d->hw stays false and capture_decode_video
// decodes straight into d->frame.
void InitHardware(CaptureDecoder *d)
{
	for (enum AVHWDeviceType type : hwTypes) {
		if (!HasHardwareConfig(d->codec, type))
			continue;
		AVBufferRef *device = nullptr;
		if (av_hwdevice_ctx_create(&device, type, nullptr, nullptr, 0) < 0)
			continue;
		d->hw_device_ctx = device;
		// The codec context gets its own reference, released by avcodec_free_context. The
		// decoder's reference is released separately in capture_decoder_free.
		d->context->hw_device_ctx = av_buffer_ref(device);
		d->hw = true;
		return;
	}
}

/* A packet over the decoder's buffer. */
AVPacket *BufferPacket(CaptureDecoder *d, size_t size)
{
	AVPacket *packet = av_packet_alloc();
	if (packet) {
		// The packet has no AVBufferRef, so av_packet_free releases the packet structure and
		// leaves packet_buffer with the decoder for reuse.
		packet->data = d->packet_buffer;
		packet->size = (int)size;
	}
	return packet;
}

// EAGAIN means that more input is needed and EOF that the decoder is drained. Both callers report
// these as success without output, not as a decoding error.
bool TryAgain(int ret)
{
	return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF;
}

// Shared by all decoders and not reset, so the message is logged once for as long as the module
// stays loaded.
bool appFieldsLogged = false;

} // namespace

enum video_format capture_video_format(int format)
{
	switch (format) {
	case AV_PIX_FMT_YUV420P:
	// The J variants have the same plane layout as the plain formats. Their full range is not
	// expressed here; capture_decode_video settles the range separately.
	case AV_PIX_FMT_YUVJ420P:
		return VIDEO_FORMAT_I420;
	case AV_PIX_FMT_YUYV422:
		return VIDEO_FORMAT_YUY2;
	case AV_PIX_FMT_YUV422P:
	case AV_PIX_FMT_YUVJ422P:
		return VIDEO_FORMAT_I422;
	case AV_PIX_FMT_UYVY422:
		return VIDEO_FORMAT_UYVY;
	case AV_PIX_FMT_NV12:
		return VIDEO_FORMAT_NV12;
	case AV_PIX_FMT_RGBA:
		return VIDEO_FORMAT_RGBA;
	case AV_PIX_FMT_BGRA:
		return VIDEO_FORMAT_BGRA;
	case AV_PIX_FMT_YUV420P10LE:
		return VIDEO_FORMAT_I010;
	case AV_PIX_FMT_YVYU422:
		return VIDEO_FORMAT_YVYU;
	case AV_PIX_FMT_BGR0:
		return VIDEO_FORMAT_BGRX;
	case AV_PIX_FMT_P010LE:
		return VIDEO_FORMAT_P010;
	default:
		return VIDEO_FORMAT_NONE;
	}
}

// Overwrites the record without releasing it, so an open decoder must go through
// capture_decoder_free first. Frames and the packet buffer are not made here but on the first
// decode call.
int capture_decoder_init(CaptureDecoder *d, enum AVCodecID id, bool use_hw)
{
	*d = CaptureDecoder{};
	d->codec = avcodec_find_decoder(id);
	if (!d->codec)
		return -1;
	d->context = avcodec_alloc_context3(d->codec);
	if (!d->context) {
		capture_decoder_free(d);
		return AVERROR(ENOMEM);
	}
	// Zero lets FFmpeg choose the thread count. This and the hardware device must be set before
	// avcodec_open2, which reads them.
	d->context->thread_count = 0;
	if (use_hw)
		InitHardware(d);
	int ret = avcodec_open2(d->context, d->codec, nullptr);
	if (ret < 0) {
		capture_decoder_free(d);
		return ret;
	}
#if defined(AV_CODEC_CAP_TRUNCATED) && defined(AV_CODEC_FLAG_TRUNCATED)
	if (d->codec->capabilities & AV_CODEC_CAP_TRUNCATED)
		d->context->flags |= AV_CODEC_FLAG_TRUNCATED;
#endif
	return 0;
}

void capture_decoder_free(CaptureDecoder *d)
{
	av_frame_free(&d->hw_frame);
	avcodec_free_context(&d->context);
	av_frame_free(&d->frame);
	av_buffer_unref(&d->hw_device_ctx);
	// The buffer comes from av_realloc, so it needs FFmpeg's own free. The reset that follows also
	// returns packet_size to 0, which makes the next copy allocate again.
	av_free(d->packet_buffer);
	*d = CaptureDecoder{};
}

// The buffer grows but does not shrink: a first sample of 1000 bytes allocates 1064, and a
// following one of 900 reuses that block and zeroes bytes 900 to 963.
bool capture_decoder_copy_packet(CaptureDecoder *d, const uint8_t *data, size_t size)
{
	if (d->packet_size < size + paddingSize) {
		uint8_t *grown =
		    static_cast<uint8_t *>(av_realloc(d->packet_buffer, size + paddingSize));
		// A failed av_realloc leaves the old block intact, so packet_buffer and packet_size still
		// match and can be freed later.
		if (!grown)
			return false;
		d->packet_buffer = grown;
		d->packet_size = size + paddingSize;
	}
	if (size)
		memcpy(d->packet_buffer, data, size);
	// Needed on every call, because a shorter sample would otherwise be followed by leftover bytes
	// of a longer one.
	memset(d->packet_buffer + size, 0, paddingSize);
	return true;
}

bool capture_decode_video(CaptureDecoder *d, const uint8_t *data, size_t size, long long *ts,
			  enum video_range_type range, zub_source_frame2 *out, bool *got_output)
{
	*got_output = false;
	if (!capture_decoder_copy_packet(d, data, size))
		return false;
	if (!d->frame && !(d->frame = av_frame_alloc()))
		return false;
	if (d->hw && !d->hw_frame && !(d->hw_frame = av_frame_alloc()))
		return false;
	// Hardware decoding fills hw_frame, whose picture is then transferred into d->frame; the
	// output is read from d->frame in both cases.
	AVFrame *target = d->hw ? d->hw_frame : d->frame;

	AVPacket *packet = BufferPacket(d, size);
	if (!packet)
		return false;
	// FFmpeg carries the time along with the sample, since a picture may come out of a later call
	// than the one that supplied its data.
	packet->pts = *ts;
	if (d->codec->id == AV_CODEC_ID_H264 && zub_avc_keyframe(data, size))
		packet->flags |= AV_PKT_FLAG_KEY;
	int ret = avcodec_send_packet(d->context, packet);
	if (ret == 0)
		ret = avcodec_receive_frame(d->context, target);
	av_packet_free(&packet);

	if (TryAgain(ret))
		return true;
	if (ret < 0)
		return false;
	if (d->hw && av_hwframe_transfer_data(d->frame, d->hw_frame, 0) < 0)
		return false;

	const AVFrame *f = d->frame;
	for (size_t i = 0; i < MAX_AV_PLANES; i++) {
		out->data[i] = f->data[i];
		out->linesize[i] = (uint32_t)abs(f->linesize[i]);
	}
	enum video_format format = capture_video_format(f->format);
	// The picture's range is consulted only when the source gives none. Anything but JPEG range,
	// unspecified included, counts as partial. This must be settled before the colour matrix is
	// computed from it.
	if (range == VIDEO_RANGE_DEFAULT)
		range = f->color_range == AVCOL_RANGE_JPEG ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL;
	enum video_colorspace space = mp_color_space(f->colorspace, f->color_trc);
	if (!video_format_get_parameters_for_format(space, range, format, out->color_matrix,
						    out->color_range_min, out->color_range_max)) {
		blog(LOG_ERROR, "Failed to get video format parameters for video format %u",
		     (unsigned)space);
		return false;
	}
	out->format = format;
	out->range = range;
	*ts = f->pts;
	out->width = (uint32_t)f->width;
	out->height = (uint32_t)f->height;
	out->flip = false;
	out->trc = mp_transfer_of(f->color_trc);
	// By now out is already filled in, so callers must go by the return value and *got_output, not
	// by the contents of out.
	if (format == VIDEO_FORMAT_NONE)
		return false;
	*got_output = true;
	return true;
}

bool capture_decode_audio(CaptureDecoder *d, const uint8_t *data, size_t size,
			  zub_source_audio *audio, bool *got_output)
{
	*got_output = false;
	if (!capture_decoder_copy_packet(d, data, data ? size : 0))
		return false;
	if (!d->frame && !(d->frame = av_frame_alloc()))
		return false;

	int ret = 0;
	// Without data nothing is sent and ret stays 0, so the code goes straight to receiving. If a
	// packet holds two blocks, the first call returns one, a call with null data the other, and a
	// further one succeeds without output.
	if (data && size) {
		AVPacket *packet = BufferPacket(d, size);
		if (!packet)
			return false;
		ret = avcodec_send_packet(d->context, packet);
		av_packet_free(&packet);
	}
	if (ret == 0)
		ret = avcodec_receive_frame(d->context, d->frame);
	if (TryAgain(ret))
		return true;
	if (ret < 0)
		return false;

	const AVFrame *f = d->frame;
	for (size_t i = 0; i < MAX_AV_PLANES; i++)
		audio->data[i] = f->data[i];
	audio->samples_per_sec = (uint32_t)f->sample_rate;
	audio->format = mp_audio_format((enum AVSampleFormat)f->format);
	audio->speakers = mp_speaker_layout(d->context->ch_layout.nb_channels);
	audio->frames = (uint32_t)f->nb_samples;
	if (audio->format == AUDIO_FORMAT_UNKNOWN)
		return false;
	*got_output = true;
	return true;
}

void capture_ffmpeg_log(void *context, int level, const char *format, va_list args)
{
	const char *prefix;
	// FFmpeg's levels fall as severity rises, so values below AV_LOG_ERROR are the fatal ones and
	// those above AV_LOG_WARNING are dropped.
	if (level == AV_LOG_WARNING)
		prefix = "warning: ";
	else if (level == AV_LOG_ERROR)
		prefix = "error:   ";
	else if (level < AV_LOG_ERROR)
		prefix = "fatal:   ";
	else
		return;

	// Compares the unexpanded format, so repeats match whatever their argument is. Repeats also
	// skip FFmpeg's default callback.
	if (level == AV_LOG_ERROR && strcmp(format, "unable to decode APP fields: %s\n") == 0) {
		if (appFieldsLogged)
			return;
		appFieldsLogged = true;
	}

	// The result is still a format string. The prefixes contain no percent sign, so args still
	// line up with the conversions.
	std::string text = std::string(prefix) + format;
	if (!text.empty() && text.back() == '\n')
		text.pop_back();
	// blogva consumes the list it is given, and args is needed again for the default callback
	// below.
	va_list copy;
	va_copy(copy, args);
	blogva(LOG_WARNING, text.c_str(), copy);
	va_end(copy);
	av_log_default_callback(context, level, format, args);
}
