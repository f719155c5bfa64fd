// A small H.264 encoder type over x264 for the recording probe: I420 in, Annex-B out,
// headers as extra data, a keyframe every second.
#include "outputs-test.h"

#include <x264.h>

#include <cstring>
#include <vector>

namespace
{

// Turns I420 frames into H.264 packets through libx264. Creation takes the size and rate from the
// zub encoder and its video output, and stores the stream headers once for the extra-data
// callback. Each encode joins the NAL units in a buffer of the encoder, so a packet's data lasts
// only until the next encode or destroy.
struct X264Encoder {
	zub_encoder_t *encoder = nullptr;
	x264_t *context = nullptr;
	std::vector<uint8_t> headers;
	std::vector<uint8_t> packet;
};

void x264_destroy(void *data)
{
	X264Encoder *enc = static_cast<X264Encoder *>(data);
	// Null when x264_encoder_open failed: x264_create cleans up through this function.
	if (enc->context)
		x264_encoder_close(enc->context);
	delete enc;
}

void *x264_create(zub_data_t *, zub_encoder_t *encoder)
{
	const struct video_output_info *voi = video_output_get_info(zub_encoder_video(encoder));
	if (!voi)
		return nullptr;

	x264_param_t param;
	// The zerolatency tune turns off B-frames and lookahead, so frames are not held back.
	if (x264_param_default_preset(&param, "ultrafast", "zerolatency") != 0)
		return nullptr;
	param.i_width = (int)zub_encoder_get_width(encoder);
	param.i_height = (int)zub_encoder_get_height(encoder);
	param.i_fps_num = voi->fps_num;
	param.i_fps_den = voi->fps_den;
	// The time base is the inverse of the rate, so a pts step of 1 is one frame: at 30000/1001 a
	// tick lasts 1001/30000 s.
	param.i_timebase_num = voi->fps_den;
	param.i_timebase_den = voi->fps_num;
	// Whole frames per second, rounded down: 30000/1001 gives 29.
	param.i_keyint_max = (int)(voi->fps_num / voi->fps_den);
	param.i_keyint_min = param.i_keyint_max;
	// Keeps the parameter sets out of the keyframes; they are fetched below.
	param.b_repeat_headers = 0;
	param.b_annexb = 1;
	param.i_csp = X264_CSP_I420;
	param.i_threads = 1;
	param.i_log_level = X264_LOG_NONE;
	if (x264_param_apply_profile(&param, "baseline") != 0)
		return nullptr;

	X264Encoder *enc = new X264Encoder();
	enc->encoder = encoder;
	enc->context = x264_encoder_open(&param);
	if (!enc->context) {
		x264_destroy(enc);
		return nullptr;
	}

	x264_nal_t *nals = nullptr;
	int count = 0;
	if (x264_encoder_headers(enc->context, &nals, &count) < 0) {
		x264_destroy(enc);
		return nullptr;
	}
	// The payloads are x264's own memory, so they are copied before another call can reuse it.
	for (int i = 0; i < count; i++)
		enc->headers.insert(enc->headers.end(), nals[i].p_payload,
				    nals[i].p_payload + nals[i].i_payload);
	return enc;
}

bool x264_encode(void *data, struct encoder_frame *frame, struct encoder_packet *packet,
		 bool *received)
{
	X264Encoder *enc = static_cast<X264Encoder *>(data);

	x264_picture_t pic_in, pic_out;
	// Only sets defaults. The planes below point into the caller's frame, so there is no picture
	// to free.
	x264_picture_init(&pic_in);
	pic_in.img.i_csp = X264_CSP_I420;
	pic_in.img.i_plane = 3;
	for (int i = 0; i < 3; i++) {
		pic_in.img.plane[i] = frame->data[i];
		pic_in.img.i_stride[i] = (int)frame->linesize[i];
	}
	pic_in.i_pts = frame->pts;

	x264_nal_t *nals = nullptr;
	int count = 0;
	const int size = x264_encoder_encode(enc->context, &nals, &count, &pic_in, &pic_out);
	if (size < 0)
		return false;
	// No output is not a failure: the call succeeds and reports that no packet came.
	if (!count) {
		*received = false;
		return true;
	}

	enc->packet.clear();
	for (int i = 0; i < count; i++)
		enc->packet.insert(enc->packet.end(), nals[i].p_payload,
				   nals[i].p_payload + nals[i].i_payload);

	packet->data = enc->packet.data();
	packet->size = enc->packet.size();
	packet->pts = pic_out.i_pts;
	packet->dts = pic_out.i_dts;
	packet->type = ZUB_ENCODER_VIDEO;
	packet->keyframe = pic_out.b_keyframe != 0;
	*received = true;
	return true;
}

bool x264_extra_data(void *data, uint8_t **extra, size_t *size)
{
	X264Encoder *enc = static_cast<X264Encoder *>(data);
	*extra = enc->headers.data();
	*size = enc->headers.size();
	return true;
}

void x264_video_info(void *, struct video_scale_info *info)
{
	// Asks for the three-plane layout that x264_encode relies on.
	info->format = VIDEO_FORMAT_I420;
}

const char *x264_name(void *)
{
	return "Test x264";
}

} // namespace

void register_test_x264(void)
{
	struct zub_encoder_info info = {};
	info.id = "test_x264";
	info.type = ZUB_ENCODER_VIDEO;
	info.codec = "h264";
	info.get_name = x264_name;
	info.create = x264_create;
	info.destroy = x264_destroy;
	info.encode = x264_encode;
	info.get_extra_data = x264_extra_data;
	info.get_video_info = x264_video_info;
	zub_register_encoder(&info);
}
