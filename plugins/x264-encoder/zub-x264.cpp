/* The "zub_x264" encoder type: the core's callbacks over an x264 session, the settings
 * form, and the raw format the encoder asks the core for. */
#include "zub-x264.h"
#include "zub-encoder.h"
#include "zub-properties.h"
#include "media-io/video-io.h"
#include "x264-session.h"

#include "graphics/graphics.h"
#include "util/bmem.h"
#include "util/dstr.h"

#include <cstring>

// Connects the core's encoder callbacks to one x264 session per instance. Creation reads the
// settings and the video's properties, opens the session and then asks for high performance;
// destruction undoes this. Encoding passes the frame's planes to the session and copies the
// result's fields into the core's packet, while an update repeats the two reads and reconfigures
// the open session. The settings form is built separately and needs no instance; its callbacks
// only show or hide controls. A constant record at the end gathers all the callbacks under the
// encoder's id.
struct x264_encoder {
	zub_encoder_t *encoder;
	struct x264_session session;
	void *performance_token;
};

/* Fills what the encoder knows of its picture; false when it has no video. */
static bool read_video_setup(zub_encoder_t *encoder, struct x264_video_setup *video)
{
	// Format, frame rate and colour come from the video output, but the size comes from the
	// encoder, which can have its own.
	const struct video_output_info *info = video_output_get_info(zub_encoder_video(encoder));
	if (!info)
		return false;
	video->format =
	    x264_choose_format(zub_encoder_get_preferred_video_format(encoder), info->format);
	video->width = zub_encoder_get_width(encoder);
	video->height = zub_encoder_get_height(encoder);
	video->fps_num = info->fps_num;
	video->fps_den = info->fps_den;
	video->colorspace = info->colorspace;
	video->range = info->range;
	return true;
}

static const char *zub_x264_get_name(void *type_data)
{
	return "x264";
}

static void *zub_x264_create(zub_data_t *settings, zub_encoder_t *encoder)
{
	auto *enc = (struct x264_encoder *)bzalloc(sizeof(struct x264_encoder));
	enc->encoder = encoder;

	struct x264_settings parsed;
	struct x264_video_setup video;
	x264_settings_read(&parsed, settings);
	// The parsed texts are borrowed from the settings tree, which is enough because they are used
	// only during this call.
	if (!read_video_setup(encoder, &video) ||
	    !x264_session_open(&enc->session, zub_encoder_get_name(encoder), &parsed, &video)) {
		// When the video setup failed, the session was never opened but is still zeroed by the
		// allocation; when opening failed, it has already closed itself. Closing is valid in both
		// cases.
		x264_session_close(&enc->session);
		bfree(enc);
		return nullptr;
	}

	// Requested only once nothing can fail any more, so the failure path above has no token to
	// give back.
	enc->performance_token = os_request_high_performance("x264 encoding");
	return enc;
}

static void zub_x264_destroy(void *data)
{
	auto *enc = (struct x264_encoder *)data;
	if (!enc)
		return;
	os_end_high_performance(enc->performance_token);
	x264_session_close(&enc->session);
	bfree(enc);
}

static bool zub_x264_encode(void *data, struct encoder_frame *frame, struct encoder_packet *packet,
			    bool *received_packet)
{
	auto *enc = (struct x264_encoder *)data;
	if (!frame || !packet || !received_packet)
		return false;

	struct x264_session_packet out = {};
	if (!x264_session_encode(&enc->session, frame->data, frame->linesize, frame->pts, &out,
				 received_packet))
		return false;
	// No packet yet is still a success; the core's packet is left as it was, and only the flag
	// tells the caller so.
	if (!*received_packet)
		return true;

	// The bytes are not copied. They belong to the session's buffer, which the next encode
	// refills, so the packet's data must be used or copied before then.
	packet->data = (uint8_t *)out.data;
	packet->size = out.size;
	packet->type = ZUB_ENCODER_VIDEO;
	packet->pts = out.pts;
	packet->dts = out.dts;
	packet->keyframe = out.keyframe;
	return true;
}

static bool zub_x264_update(void *data, zub_data_t *settings)
{
	auto *enc = (struct x264_encoder *)data;
	struct x264_settings parsed;
	struct x264_video_setup video;
	x264_settings_read(&parsed, settings);
	// The whole setup is read again because the pass rewrites size, rate, colour and format along
	// with the changed settings. Without a video the running encoder is left alone.
	if (!read_video_setup(enc->encoder, &video))
		return false;
	return x264_session_reconfigure(&enc->session, &parsed, &video);
}

// Hands out the session's own array, which is filled once at opening and freed on destroy; the
// caller must not free it. If x264 gave no such units, the size is 0 and the call still succeeds.
static bool zub_x264_get_extra_data(void *data, uint8_t **extra_data, size_t *size)
{
	auto *enc = (struct x264_encoder *)data;
	if (!enc->session.context)
		return false;
	*extra_data = enc->session.extra_data.array;
	*size = enc->session.extra_data.num;
	return true;
}

static bool zub_x264_get_sei_data(void *data, uint8_t **sei, size_t *size)
{
	auto *enc = (struct x264_encoder *)data;
	if (!enc->session.context)
		return false;
	*sei = enc->session.sei.array;
	*size = enc->session.sei.num;
	return true;
}

static void zub_x264_get_video_info(void *data, struct video_scale_info *info)
{
	auto *enc = (struct x264_encoder *)data;
	const struct video_output_info *voi =
	    video_output_get_info(zub_encoder_video(enc->encoder));
	// Uses the same choice as read_video_setup, so the format asked of the core matches the plane
	// layout x264 was opened with. With no video the pipeline format counts as unusable, leaving
	// the preferred format or NV12.
	info->format = x264_choose_format(zub_encoder_get_preferred_video_format(enc->encoder),
					  voi ? voi->format : VIDEO_FORMAT_NONE);
}

/* ---- settings form ---- */

static void apply_visibility(zub_properties_t *props, zub_data_t *settings, bool all)
{
	struct x264_form_visibility v =
	    x264_form_visibility_for(zub_data_get_string(settings, "rate_control"),
				     zub_data_get_bool(settings, "use_bufsize"));
	zub_property_set_visible(zub_properties_get(props, "buffer_size"), v.buffer_size);
	// The custom buffer switch influences only the buffer size control, so its callback stops
	// here; a change of mode affects the other three as well.
	if (!all)
		return;
	zub_property_set_visible(zub_properties_get(props, "crf"), v.crf);
	zub_property_set_visible(zub_properties_get(props, "bitrate"), v.bitrate);
	zub_property_set_visible(zub_properties_get(props, "use_bufsize"), v.use_bufsize);
}

static bool rate_control_modified(zub_properties_t *props, zub_property_t *p, zub_data_t *settings)
{
	apply_visibility(props, settings, true);
	return true;
}

static bool use_bufsize_modified(zub_properties_t *props, zub_property_t *p, zub_data_t *settings)
{
	apply_visibility(props, settings, false);
	return true;
}

/* A list of x264's names with, first, the "None" item when `none` is set. */
static void add_name_list(zub_properties_t *props, const char *name, const char *label,
			  const char *const *names, bool none)
{
	zub_property_t *list = zub_properties_add_list(
	    props, name, module_text(label), ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	// "None" stores an empty text, which the settings pass takes as no profile or tune.
	if (none)
		zub_property_list_add_string(list, module_text("None"), "");
	for (const char *const *n = names; *n; n++)
		zub_property_list_add_string(list, *n, *n);
}

static zub_properties_t *zub_x264_get_properties(void *data)
{
	static const char *const rate_controls[] = {"CBR", "ABR", "VBR", "CRF", nullptr};
	// A shorter list than x264's own; other profiles x264 knows can still be given as "profile="
	// in the option text.
	static const char *const profiles[] = {"baseline", "main", "high", nullptr};

	zub_properties_t *props = zub_properties_create();

	zub_property_t *p =
	    zub_properties_add_list(props, "rate_control", module_text("RateControl"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	for (const char *const *rc = rate_controls; *rc; rc++)
		zub_property_list_add_string(p, *rc, *rc);
	// Shown controls depend on the current values, so both the mode list and the buffer switch
	// need a callback.
	zub_property_set_modified_callback(p, rate_control_modified);

	p = zub_properties_add_int(props, "bitrate", module_text("Bitrate"), 50, 10000000, 50);
	zub_property_int_set_suffix(p, " Kbps");

	p = zub_properties_add_bool(props, "use_bufsize", module_text("CustomBufsize"));
	zub_property_set_modified_callback(p, use_bufsize_modified);
	zub_properties_add_int(props, "buffer_size", module_text("BufferSize"), 0, 10000000, 1);
	zub_properties_add_int(props, "crf", module_text("CRF"), 0, 51, 1);
	// The lowest value, 0, writes no interval, so it does not mean a keyframe on every frame.
	zub_properties_add_int(props, "keyint_sec", module_text("KeyframeIntervalSec"), 0, 20, 1);

	// No "None" item here: x264 is always opened with some preset, "veryfast" when the value is
	// empty.
	add_name_list(props, "preset", "CPUPreset", x264_preset_names, false);
	add_name_list(props, "profile", "Profile", profiles, true);
	add_name_list(props, "tune", "Tune", x264_tune_names, true);

	zub_properties_add_text(props, "x264opts", module_text("EncoderOptions"), ZUB_TEXT_DEFAULT);

	// Kept in the form but hidden, so it is changed through the settings data and its label needs
	// no translation.
	p = zub_properties_add_bool(props, "repeat_headers", "repeat_headers");
	zub_property_set_visible(p, false);
	return props;
}

static struct zub_encoder_info make_info()
{
	// Zeroed first, so every callback or field not assigned below stays null or 0.
	struct zub_encoder_info info = {};
	info.id = "zub_x264";
	info.type = ZUB_ENCODER_VIDEO;
	info.codec = "h264";
	info.get_name = zub_x264_get_name;
	info.create = zub_x264_create;
	info.destroy = zub_x264_destroy;
	info.encode = zub_x264_encode;
	info.get_defaults = zub_x264_get_defaults;
	info.get_properties = zub_x264_get_properties;
	info.update = zub_x264_update;
	info.get_extra_data = zub_x264_get_extra_data;
	info.get_sei_data = zub_x264_get_sei_data;
	info.get_video_info = zub_x264_get_video_info;
	// Announces that the bitrate can change while encoding, which zub_x264_update carries out by
	// reconfiguring the open session.
	info.caps = ZUB_ENCODER_CAP_DYN_BITRATE;
	return info;
}

// A const object at file scope is local to its file in C++; the extern declaration in the included
// header is what makes this one visible to the module.
const struct zub_encoder_info x264_encoder_info = make_info();
