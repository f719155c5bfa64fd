/* FFmpeg NVENC H.264 encoder: settings to codec context, opening with a composed error
 * text, the encode loop and the headers split off the first packet. */
#include "ffmpeg-nvenc.h"
#include "ffmpeg-media.h"
#include "ffmpeg-video-common.h"
#include "nvenc-settings.h"

#include "util/base.h"
#include "zub-avc.h"
#include "media-io/video-io.h"
#include "util/darray.h"
#include "util/dstr.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstring>

// These macros need a variable named enc in the calling scope, with its encoder field already set.
#define do_log(level, format, ...)                                                                 \
	blog(level, "[NVENC encoder: '%s'] " format, zub_encoder_get_name(enc->encoder),           \
	     ##__VA_ARGS__)
#define warn(format, ...) do_log(LOG_WARNING, format, ##__VA_ARGS__)
#define info(format, ...) do_log(LOG_INFO, format, ##__VA_ARGS__)

namespace
{

/* Frames between keyframes when "keyint_sec" is 0. */
constexpr int kDefaultGop = 250;

// One encoder instance. It starts zeroed, and create_internal hands it to free_encoder at whatever
// stage the construction fails, so a new field must be releasable while still zero.
struct nvenc_encoder {
	zub_encoder_t *encoder;
	const AVCodec *codec;
	AVCodecContext *context;
	AVFrame *vframe;
	AVPacket *packet;

	// Bytes of the last packet given out. The caller's packet->data points in here, so they last
	// only until the next packet is copied in.
	DARRAY(uint8_t) buffer;
	// header and sei are split off the first packet by nvenc_encode; they are null until then and
	// belong to the instance.
	uint8_t *header;
	size_t header_size;
	uint8_t *sei;
	size_t sei_size;

	int height;
	bool first_packet;
	// Set once the codec is open and its buffers exist; free_encoder drains the codec only in that
	// case.
	bool initialized;
};

// Chooses the raw format for both the codec context and get_video_info, so that the two agree on
// the layout of the frames. The encoder's preferred format comes first, then the pipeline's, then
// NV12: with no usable preference an I444 pipeline stays I444, while one outside the three formats
// gets NV12.
enum video_format raw_format(zub_encoder_t *encoder, const struct video_output_info *voi)
{
	auto usable = [](enum video_format f) {
		return f == VIDEO_FORMAT_I420 || f == VIDEO_FORMAT_NV12 || f == VIDEO_FORMAT_I444;
	};
	const enum video_format preferred = zub_encoder_get_preferred_video_format(encoder);
	if (usable(preferred))
		return preferred;
	return usable(voi->format) ? voi->format : VIDEO_FORMAT_NV12;
}

// The default branch stands for NV12, the one other value raw_format returns.
AVPixelFormat pix_fmt_of(enum video_format format)
{
	switch (format) {
	case VIDEO_FORMAT_I420:
		return AV_PIX_FMT_YUV420P;
	case VIDEO_FORMAT_I444:
		return AV_PIX_FMT_YUV444P;
	default:
		return AV_PIX_FMT_NV12;
	}
}

void free_encoder(struct nvenc_encoder *enc)
{
	if (enc->initialized) {
		/* Whatever the codec still holds is discarded; no end of stream is sent. */
		AVPacket *pkt = av_packet_alloc();
		// As no end of stream was sent, the loop ends as soon as the codec has no finished packet
		// ready.
		while (pkt && avcodec_receive_packet(enc->context, pkt) >= 0)
			av_packet_unref(pkt);
		av_packet_free(&pkt);
	}
	av_packet_free(&enc->packet);
	avcodec_free_context(&enc->context);
	// The picture memory is released by hand, and before the frame that points to it, because
	// av_frame_free releases only reference-counted buffers and the frame itself.
	if (enc->vframe)
		av_freep(&enc->vframe->data[0]);
	av_frame_free(&enc->vframe);
	da_free(enc->buffer);
	bfree(enc->header);
	bfree(enc->sei);
	bfree(enc);
}

/* The last error for a failed open: the error text, then a hint at the likely cause. */
void set_open_error(struct nvenc_encoder *enc, int err, int64_t gpu)
{
	struct dstr text = {};
	dstr_copy(&text, ffmpeg_text("NVENC.Error"));
	dstr_replace(&text, "%1", ffmpeg_error_text(err).c_str());
	dstr_cat(&text, "\r\n\r\n");
	// An index of 1 or more gets the hint that names it. Index 0 and the unknown value -1 get a
	// general hint instead, chosen by whether FFmpeg reported an external error.
	if (gpu >= 1) {
		struct dstr hint = {};
		char index[32];
		snprintf(index, sizeof(index), "%lld", (long long)gpu);
		dstr_copy(&hint, ffmpeg_text("NVENC.BadGPUIndex"));
		dstr_replace(&hint, "%1", index);
		dstr_cat_dstr(&text, &hint);
		dstr_free(&hint);
	} else {
		dstr_cat(&text, ffmpeg_text(err == AVERROR_EXTERNAL ? "NVENC.GenericError"
								    : "NVENC.CheckDrivers"));
	}
	zub_encoder_set_last_error(enc->encoder, text.array);
	dstr_free(&text);
}

bool open_codec(struct nvenc_encoder *enc)
{
	/* Opening replaces the private options; keep the index for the error text. */
	int64_t gpu = -1;
	if (av_opt_get_int(enc->context->priv_data, "gpu", 0, &gpu) < 0)
		gpu = -1;

	const int ret = avcodec_open2(enc->context, enc->codec, nullptr);
	if (ret < 0) {
		// A text already set on the encoder is kept; the log line below is written either way.
		if (!zub_encoder_get_last_error(enc->encoder))
			set_open_error(enc, ret, gpu);
		warn("Failed to open NVENC codec: %s", ffmpeg_error_text(ret).c_str());
		return false;
	}

	// If this fails the codec is open but initialized is still false, so free_encoder skips the
	// draining and just frees the context.
	const std::string failure =
	    ffmpeg_alloc_encode_buffers(enc->context, &enc->vframe, &enc->packet);
	if (!failure.empty()) {
		warn("%s", failure.c_str());
		return false;
	}
	enc->initialized = true;
	return true;
}

void *create_internal(zub_data_t *settings, zub_encoder_t *encoder, bool psycho_aq)
{
	auto *enc = (struct nvenc_encoder *)bzalloc(sizeof(struct nvenc_encoder));
	enc->encoder = encoder;
	enc->codec = avcodec_find_encoder_by_name("h264_nvenc");
	if (!enc->codec)
		enc->codec = avcodec_find_encoder_by_name("nvenc_h264");
	enc->first_packet = true;
	info("---------------------------------");

	if (!enc->codec) {
		zub_encoder_set_last_error(encoder, "Couldn't find NVENC encoder");
		warn("Couldn't find encoder");
		free_encoder(enc);
		return nullptr;
	}

	enc->context = avcodec_alloc_context3(enc->codec);
	if (!enc->context) {
		warn("Failed to create codec context");
		free_encoder(enc);
		return nullptr;
	}

	// The settings must be in the context before open_codec, since private options such as the
	// preset are read when the codec opens.
	nvenc_apply_settings(enc->context, settings, encoder, psycho_aq);
	enc->height = enc->context->height;
	if (!open_codec(enc)) {
		free_encoder(enc);
		return nullptr;
	}
	return enc;
}

const char *nvenc_get_name(void *)
{
	return "NVIDIA NVENC H.264";
}

void ffmpeg_nvenc_destroy(void *data)
{
	if (data)
		free_encoder(static_cast<struct nvenc_encoder *>(data));
}

bool nvenc_encode(void *data, struct encoder_frame *frame, struct encoder_packet *packet,
		  bool *received_packet)
{
	auto *enc = static_cast<struct nvenc_encoder *>(data);

	// The one vframe is reused for every call: planes and timestamp are overwritten before it is
	// sent.
	ffmpeg_copy_planes(enc->vframe, frame->data, frame->linesize, enc->height);
	enc->vframe->pts = frame->pts;

	int ret = avcodec_send_frame(enc->context, enc->vframe);
	if (ret >= 0)
		ret = avcodec_receive_packet(enc->context, enc->packet);
	*received_packet = false;
	// The codec wants more input before it can give a packet, for example while it reorders
	// B-frames. That counts as success, with received_packet left false.
	if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
		av_packet_unref(enc->packet);
		return true;
	}
	if (ret < 0) {
		warn("nvenc_encode: Error encoding: %s", ffmpeg_error_text(ret).c_str());
		av_packet_unref(enc->packet);
		return false;
	}

	if (enc->packet->size) {
		// The first packet carries the stream headers and SEI. They are kept for the two getters
		// below, and only the remaining bytes go into the buffer; rest is a separate allocation,
		// freed once copied.
		if (enc->first_packet) {
			uint8_t *rest = nullptr;
			size_t rest_size = 0;
			zub_extract_avc_headers(enc->packet->data, (size_t)enc->packet->size, &rest,
						&rest_size, &enc->header, &enc->header_size,
						&enc->sei, &enc->sei_size);
			da_copy_array(enc->buffer, rest, rest_size);
			bfree(rest);
			enc->first_packet = false;
		} else {
			da_copy_array(enc->buffer, enc->packet->data, (size_t)enc->packet->size);
		}
		packet->data = enc->buffer.array;
		packet->size = enc->buffer.num;
		packet->pts = enc->packet->pts;
		packet->dts = enc->packet->dts;
		packet->type = ZUB_ENCODER_VIDEO;
		// The keyframe flag is worked out from the bytes given out, not taken from the codec's
		// packet flags.
		packet->keyframe = zub_avc_keyframe(packet->data, packet->size);
		*received_packet = true;
	}
	// The codec's packet can be released here because its bytes have been copied into enc->buffer.
	av_packet_unref(enc->packet);
	return true;
}

bool ffmpeg_nvenc_update(void *data, zub_data_t *settings)
{
	auto *enc = static_cast<struct nvenc_encoder *>(data);
	const char *rc = zub_data_get_string(settings, "rate_control");
	// The bit rate changes only in these two modes, compared without regard to case: a "bitrate"
	// of 6000 sets target and maximum to 6,000,000 bits per second. In other modes the context
	// stays as it is and the call still succeeds.
	if (astrcmpi(rc, "cbr") == 0 || astrcmpi(rc, "vbr") == 0) {
		const int64_t rate = zub_data_get_int(settings, "bitrate") * 1000;
		enc->context->bit_rate = rate;
		enc->context->rc_max_rate = rate;
	}
	return true;
}

void ffmpeg_nvenc_get_defaults(zub_data_t *settings)
{
	nvenc_defaults(settings);
}

zub_properties_t *ffmpeg_nvenc_get_properties(void *)
{
	return nvenc_properties_internal(false);
}

// The pointer stays owned by the instance and must not be freed by the caller. Before the first
// packet it is null with size 0, and the call returns true even then.
bool ffmpeg_nvenc_get_extra_data(void *data, uint8_t **extra_data, size_t *size)
{
	auto *enc = static_cast<struct nvenc_encoder *>(data);
	*extra_data = enc->header;
	*size = enc->header_size;
	return true;
}

// Ownership and timing are the same as for the extra data.
bool ffmpeg_nvenc_get_sei_data(void *data, uint8_t **sei, size_t *size)
{
	auto *enc = static_cast<struct nvenc_encoder *>(data);
	*sei = enc->sei;
	*size = enc->sei_size;
	return true;
}

// Changes only the format; the other fields of info keep what the caller put there.
void ffmpeg_nvenc_get_video_info(void *data, struct video_scale_info *info)
{
	auto *enc = static_cast<struct nvenc_encoder *>(data);
	const struct video_output_info *voi =
	    video_output_get_info(zub_encoder_video(enc->encoder));
	info->format = raw_format(enc->encoder, voi);
}

struct zub_encoder_info make_info()
{
	struct zub_encoder_info info = {};
	info.id = "ffmpeg_nvenc";
	info.type = ZUB_ENCODER_VIDEO;
	info.codec = "h264";
	info.get_name = nvenc_get_name;
	info.create = ffmpeg_nvenc_create;
	info.destroy = ffmpeg_nvenc_destroy;
	info.encode = nvenc_encode;
	info.update = ffmpeg_nvenc_update;
	info.get_defaults = ffmpeg_nvenc_get_defaults;
	info.get_properties = ffmpeg_nvenc_get_properties;
	info.get_extra_data = ffmpeg_nvenc_get_extra_data;
	info.get_sei_data = ffmpeg_nvenc_get_sei_data;
	info.get_video_info = ffmpeg_nvenc_get_video_info;
	info.caps = ZUB_ENCODER_CAP_DYN_BITRATE | ZUB_ENCODER_CAP_INTERNAL;
	return info;
}

} // namespace

// Private options go in by name, the rest into the context's own fields. Modes without a target
// rate set bitrate to 0 on the way, and the common assignments after the branches rely on that.
int nvenc_apply_settings(AVCodecContext *context, zub_data_t *settings, zub_encoder_t *encoder,
			 bool psycho_aq)
{
	const char *rc = zub_data_get_string(settings, "rate_control");
	int bitrate = (int)zub_data_get_int(settings, "bitrate");
	int cqp = (int)zub_data_get_int(settings, "cqp");
	const int keyint_sec = (int)zub_data_get_int(settings, "keyint_sec");
	const char *preset = zub_data_get_string(settings, "preset");
	const char *profile = zub_data_get_string(settings, "profile");
	const int gpu = (int)zub_data_get_int(settings, "gpu");
	const bool cbr_override = zub_data_get_bool(settings, "cbr");
	const int bf = (int)zub_data_get_int(settings, "bf");
	const struct video_output_info *voi = video_output_get_info(zub_encoder_video(encoder));
	const char *name = zub_encoder_get_name(encoder);

	if (cbr_override) {
		blog(LOG_WARNING,
		     "[NVENC encoder: '%s'] \"cbr\" setting has been deprecated for all encoders!  "
		     "Please set \"rate_control\" to \"CBR\" instead.  Forcing CBR mode.  "
		     "(Note to all: this is why you shouldn't use strings for common settings)",
		     name);
		rc = "CBR";
	}

	/* "mq" is the quality preset in two passes. */
	const bool two_pass = astrcmpi(preset, "mq") == 0;
	if (two_pass)
		preset = "hq";

	// The results of these option calls are not checked, so a name or value the codec refuses does
	// not stop the setup.
	void *priv = context->priv_data;
	av_opt_set_int(priv, "cbr", 0, 0);
	av_opt_set(priv, "profile", profile, 0);
	av_opt_set(priv, "preset", preset, 0);

	if (astrcmpi(rc, "cqp") == 0) {
		context->global_quality = cqp;
		// Constant quality has no target rate; 0 here makes bit_rate and rc_buffer_size 0 further
		// down.
		bitrate = 0;
	} else if (astrcmpi(rc, "lossless") == 0) {
		const bool hp = astrcmpi(preset, "hp") == 0 || astrcmpi(preset, "llhp") == 0;
		// Replaces the preset written above: "hp" and "llhp" become "losslesshp", any other preset
		// "lossless". The variable keeps the chosen name, which is what the log shows.
		av_opt_set(priv, "preset", hp ? "losslesshp" : "lossless", 0);
		bitrate = 0;
		cqp = 0;
	} else if (astrcmpi(rc, "vbr") != 0) {
		// Any mode not named in the branches, an empty one included, ends up as constant rate:
		// 2500 gives a minimum and a maximum of 2,500,000. VBR enters no branch and gets just the
		// target rate.
		av_opt_set_int(priv, "cbr", 1, 0);
		context->rc_max_rate = (int64_t)bitrate * 1000;
		context->rc_min_rate = (int64_t)bitrate * 1000;
		cqp = 0;
	}

	av_opt_set(priv, "level", "auto", 0);
	av_opt_set_int(priv, "2pass", two_pass, 0);
	av_opt_set_int(priv, "gpu", gpu, 0);
	av_opt_set_int(priv, "spatial-aq", psycho_aq, 0);
	av_opt_set_int(priv, "temporal-aq", psycho_aq, 0);

	const enum video_format format = raw_format(encoder, voi);
	context->bit_rate = (int64_t)bitrate * 1000;
	// The buffer holds one second of stream at the target rate.
	context->rc_buffer_size = bitrate * 1000;
	ffmpeg_set_context_picture(context, (int)zub_encoder_get_width(encoder),
				   (int)zub_encoder_get_height(encoder), voi);
	context->pix_fmt = pix_fmt_of(format);
	context->max_b_frames = bf;

	// An interval of 0 seconds selects the default of 250 frames instead of a GOP of 0.
	context->gop_size =
	    keyint_sec ? ffmpeg_keyint_frames(keyint_sec, voi->fps_num, voi->fps_den) : kDefaultGop;

	blog(LOG_INFO,
	     "[NVENC encoder: '%s'] settings:\n"
	     "\trate_control: %s\n"
	     "\tbitrate:      %d\n"
	     "\tcqp:          %d\n"
	     "\tkeyint:       %d\n"
	     "\tpreset:       %s\n"
	     "\tprofile:      %s\n"
	     "\twidth:        %d\n"
	     "\theight:       %d\n"
	     "\t2-pass:       %s\n"
	     "\tb-frames:     %d\n"
	     "\tpsycho-aq:    %d\n"
	     "\tGPU:          %d\n",
	     name, rc, bitrate, cqp, context->gop_size, preset, profile, context->width,
	     context->height, two_pass ? "true" : "false", bf, (int)psycho_aq, gpu);
	return gpu;
}

// psycho_aq is passed as an argument rather than read inside create_internal, so the second try
// can switch it off without touching the user's settings. The failed first instance has already
// been freed by then.
void *ffmpeg_nvenc_create(zub_data_t *settings, zub_encoder_t *encoder)
{
	const bool psycho_aq = zub_data_get_bool(settings, "psycho_aq");
	void *data = create_internal(settings, encoder, psycho_aq);
	if (!data && psycho_aq) {
		blog(LOG_WARNING,
		     "[NVENC encoder] nvenc_create_internal failed, trying again without Psycho "
		     "Visual Tuning");
		data = create_internal(settings, encoder, false);
	}
	return data;
}

// Filled by a function call, so a static initialiser in another source file must not count on its
// contents.
struct zub_encoder_info nvenc_encoder_info = make_info();
