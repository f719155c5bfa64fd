/* The AV1 encoders over FFmpeg: settings to codec context, the encode loop with its
 * queue-duration check, and the sequence header taken from the first packet. */
#include "ffmpeg-av1.h"
#include "ffmpeg-media.h"
#include "ffmpeg-options.h"
#include "ffmpeg-video-common.h"

#include "media-io/video-io.h"
#include "util/base.h"
#include "util/darray.h"
#include "util/dstr.h"
#include "util/platform.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <initializer_list>

// Expects a local named `enc` in the calling function, so it only works where the encoder record
// is in scope.
#define do_log(level, format, ...)                                                                 \
	blog(level, "[AV1 encoder: '%s'] " format, zub_encoder_get_name(enc->encoder),             \
	     ##__VA_ARGS__)
#define warn(format, ...) do_log(LOG_WARNING, format, ##__VA_ARGS__)
#define info(format, ...) do_log(LOG_INFO, format, ##__VA_ARGS__)

namespace
{

/* The encoder may lag real time by at most this much before it ends itself. */
constexpr int kMaxQueueSeconds = 5;

// One clock shared by both encoder types and all their instances, read once per av1_encode call.
uint64_t (*av1_clock)(void) = os_gettime_ns;

// State of one encoder instance. It is allocated zeroed, and free_encoder relies on that: a
// pointer that is still null marks a part that was not built yet.
struct av1_encoder {
	zub_encoder_t *encoder;
	const char *display_name;
	// Chosen once from the FFmpeg name. It decides the option names, where the sequence header is
	// found and how the codec has to be closed.
	bool svt;

	const AVCodec *codec;
	AVCodecContext *context;
	AVFrame *vframe;
	AVPacket *packet;

	// Holds the bytes of the last packet handed to the core. The next packet overwrites them, so
	// they stay valid only until then or until the encoder is destroyed.
	DARRAY(uint8_t) buffer;
	// Own copy of the sequence header. av1_get_extra_data hands out this pointer without copying,
	// so it must live as long as the encoder.
	uint8_t *header;
	size_t header_size;

	// Kept for ffmpeg_copy_planes, which needs the picture height for every frame.
	int height;
	bool first_packet;
	// True only once the codec is open and the frame and packet exist. Draining is tied to it
	// because an unopened codec must not be sent frames.
	bool initialized;
	// Clock value at the first encode call, the zero point for the lag check. Zero also means that
	// no picture was ever submitted, which free_encoder tests.
	uint64_t start_ts;
};

bool is_10bit(enum video_format format)
{
	return format == VIDEO_FORMAT_I010 || format == VIDEO_FORMAT_P010;
}

/* Empties the codec: an end-of-stream frame, then every packet it still returns. */
void drain(struct av1_encoder *enc)
{
	// A null frame switches the codec to draining. After that avcodec_receive_packet returns the
	// remaining packets and then fails with end of stream, which ends the loop below.
	if (avcodec_send_frame(enc->context, nullptr) < 0)
		return;
	AVPacket *pkt = av_packet_alloc();
	while (pkt && avcodec_receive_packet(enc->context, pkt) >= 0)
		av_packet_unref(pkt);
	av_packet_free(&pkt);
}

// Also cleans up after a failed av1_create, so each part may be missing. The codec is drained
// first, while its context and frame still exist.
void free_encoder(struct av1_encoder *enc)
{
	if (enc->initialized) {
		/* SVT-AV1 never finishes closing when it was given no picture at all (its
		 * close waits for output that never comes): it gets one to discard. */
		if (enc->svt && !enc->start_ts) {
			// The content of this picture does not matter, since drain throws away whatever comes
			// out. It only has to reach the encoder before the end-of-stream frame does.
			enc->vframe->pts = 0;
			avcodec_send_frame(enc->context, enc->vframe);
		}
		drain(enc);
	}
	avcodec_free_context(&enc->context);
	// av_frame_free releases only reference-counted buffers, so the pixel memory is freed through
	// the first plane before the frame itself goes.
	if (enc->vframe)
		av_freep(&enc->vframe->data[0]);
	av_frame_free(&enc->vframe);
	av_packet_free(&enc->packet);
	da_free(enc->buffer);
	bfree(enc->header);
	bfree(enc);
}

// Fills the codec context from the settings and must run before avcodec_open2, which reads these
// fields. The order inside matters too: the free-form options come last so that they can override
// the private options set here.
void update_params(struct av1_encoder *enc, zub_data_t *settings)
{
	const char *rc = zub_data_get_string(settings, "rate_control");
	int bitrate = (int)zub_data_get_int(settings, "bitrate");
	const int cqp = (int)zub_data_get_int(settings, "cqp");
	const int keyint_sec = (int)zub_data_get_int(settings, "keyint_sec");
	const int preset = (int)zub_data_get_int(settings, "preset");
	const char *ffmpeg_opts = zub_data_get_string(settings, "ffmpeg_opts");
	const struct video_output_info *voi =
	    video_output_get_info(zub_encoder_video(enc->encoder));

	// Zero leaves the number of threads to FFmpeg or the encoder library.
	enc->context->thread_count = 0;

	const bool ten_bit = is_10bit(voi->format);
	// The two libraries name their speed setting differently: the same "preset" value goes to SVT
	// as "preset" and to AOM as "cpu-used". VBR is only the starting mode for SVT; the branches
	// below replace it for CQP and constant rate.
	if (enc->svt) {
		av_opt_set_int(enc->context->priv_data, "preset", preset, 0);
		av_opt_set(enc->context->priv_data, "rc", "vbr", 0);
	} else {
		av_opt_set_int(enc->context->priv_data, "cpu-used", preset, 0);
		av_opt_set(enc->context->priv_data, "usage", "realtime", 0);
		// AOM takes tile counts as powers of two, so 2 asks for up to four columns and four rows.
		// Together with row-mt this gives its threads more work to do in parallel.
		av_opt_set_int(enc->context->priv_data, "tile-columns", 2, 0);
		av_opt_set_int(enc->context->priv_data, "tile-rows", 2, 0);
		av_opt_set_int(enc->context->priv_data, "row-mt", 1, 0);
	}

	int reported_cqp = cqp;
	// Constant quality. The bitrate is cleared so that the rate and buffer fields set further down
	// become 0 and put no target beside the quality value.
	if (astrcmpi(rc, "cqp") == 0) {
		enc->context->global_quality = cqp;
		if (enc->svt)
			av_opt_set(enc->context->priv_data, "rc", "cqp", 0);
		bitrate = 0;
	} else if (astrcmpi(rc, "vbr") != 0) {
		/* SVT-AV1 refuses to open when its cap equals the target; its constrained
		 * mode takes the cap from the target itself. */
		if (!enc->svt)
			enc->context->rc_max_rate = (int64_t)bitrate * 1000;
		// Reached for any mode other than CQP and VBR, so an unknown name is treated as constant
		// rate. A bitrate of 2500 gives a minimum of 2500000 bit/s, and for AOM the same maximum.
		enc->context->rc_min_rate = (int64_t)bitrate * 1000;
		if (enc->svt)
			av_opt_set(enc->context->priv_data, "rc", "cvbr", 0);
		reported_cqp = 0;
	}

	// Settings hold kbit/s and FFmpeg wants bit/s: 2500 becomes 2500000. The buffer below gets the
	// same number in bits, which is one second of video at the target rate.
	enc->context->bit_rate = (int64_t)bitrate * 1000;
	enc->context->rc_buffer_size = bitrate * 1000;
	ffmpeg_set_context_picture(enc->context, (int)zub_encoder_get_width(enc->encoder),
				   (int)zub_encoder_get_height(enc->encoder), voi);
	// Must agree with av1_get_video_info, which asks the core for planar I420 or I010. av1_encode
	// copies the planes without converting them.
	enc->context->pix_fmt = ten_bit ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;

	// With 0 seconds the group length stays at the default that the context already has.
	if (keyint_sec)
		enc->context->gop_size =
		    ffmpeg_keyint_frames(keyint_sec, voi->fps_num, voi->fps_den);

	enc->height = enc->context->height;

	// Only the encoder's private options can be reached this way, not the general context fields
	// such as bit_rate. Results are not checked, so a name the encoder does not know changes
	// nothing.
	struct ffmpeg_options opts = ffmpeg_parse_options(ffmpeg_opts);
	for (size_t i = 0; i < opts.count; i++)
		av_opt_set(enc->context->priv_data, opts.options[i].name, opts.options[i].value, 0);
	ffmpeg_free_options(&opts);

	info("settings:\n"
	     "\tencoder:      %s\n"
	     "\trate_control: %s\n"
	     "\tbitrate:      %d\n"
	     "\tcqp:          %d\n"
	     "\tkeyint:       %d\n"
	     "\tpreset:       %d\n"
	     "\twidth:        %d\n"
	     "\theight:       %d\n"
	     "\tffmpeg opts:  %s\n",
	     enc->display_name, rc, bitrate, reported_cqp, enc->context->gop_size, preset,
	     enc->context->width, enc->context->height, ffmpeg_opts);
}

/* Text of a locale key with "%1" and "%2" replaced. */
void set_error_text(struct av1_encoder *enc, const char *key, const char *one, const char *two)
{
	// Placeholders are replaced in turn, so a "%2" inside the first value would be replaced as
	// well.
	struct dstr text = {};
	dstr_copy(&text, ffmpeg_text(key));
	dstr_replace(&text, "%1", one);
	dstr_replace(&text, "%2", two);
	if (strcmp(key, "Encoder.Error") == 0)
		dstr_cat(&text, "\r\n\r\n");
	zub_encoder_set_last_error(enc->encoder, text.array);
	dstr_free(&text);
}

// Opens the configured codec and then allocates the frame and packet that every encode call
// reuses. On failure it frees nothing; av1_create passes the record to free_encoder.
bool open_codec(struct av1_encoder *enc)
{
	// Asks for the sequence header outside the packets, which is where take_header looks for it.
	enc->context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

	const int ret = avcodec_open2(enc->context, enc->codec, nullptr);
	if (ret < 0) {
		// An error text that is already set is kept, so a more specific message is not replaced by
		// the general one.
		if (!zub_encoder_get_last_error(enc->encoder))
			set_error_text(enc, "Encoder.Error", enc->display_name,
				       ffmpeg_error_text(ret).c_str());
		warn("Failed to open %s: %s", enc->display_name, ffmpeg_error_text(ret).c_str());
		return false;
	}

	const std::string failure =
	    ffmpeg_alloc_encode_buffers(enc->context, &enc->vframe, &enc->packet);
	if (!failure.empty()) {
		warn("%s", failure.c_str());
		return false;
	}
	enc->initialized = true;
	return true;
}

// Shared constructor of both types. Every failure after the allocation goes through free_encoder,
// which copes with a partly built record. display_name is stored as a pointer and must outlive the
// encoder; both callers pass literals.
void *av1_create(zub_data_t *settings, zub_encoder_t *encoder, const char *ffmpeg_name,
		 const char *display_name)
{
	auto *enc = (struct av1_encoder *)bzalloc(sizeof(struct av1_encoder));
	enc->encoder = encoder;
	enc->codec = avcodec_find_encoder_by_name(ffmpeg_name);
	enc->display_name = display_name;
	enc->svt = strcmp(ffmpeg_name, "libsvtav1") == 0;
	enc->first_packet = true;
	info("---------------------------------");

	if (!enc->codec) {
		zub_encoder_set_last_error(encoder, "Couldn't find AV1 encoder");
		warn("Couldn't find AV1 encoder");
		free_encoder(enc);
		return nullptr;
	}

	enc->context = avcodec_alloc_context3(enc->codec);
	if (!enc->context) {
		warn("Failed to create codec context");
		free_encoder(enc);
		return nullptr;
	}

	update_params(enc, settings);
	if (!open_codec(enc)) {
		free_encoder(enc);
		return nullptr;
	}
	return enc;
}

/* The first packet's header: SVT keeps it in the context, AOM sends it as side data. */
void take_header(struct av1_encoder *enc)
{
	// The bytes belong to the context or to the packet. They are duplicated because av1_encode
	// unreferences the packet soon after, which would free the side data.
	const uint8_t *data = nullptr;
	size_t size = 0;
	if (enc->svt) {
		data = enc->context->extradata;
		size = (size_t)enc->context->extradata_size;
	} else {
		data = av_packet_get_side_data(enc->packet, AV_PKT_DATA_NEW_EXTRADATA, &size);
	}
	// Without data the header stays null with size 0, and no later packet is examined, because
	// av1_encode clears first_packet either way.
	if (data && size) {
		enc->header = (uint8_t *)bmemdup(data, size);
		enc->header_size = size;
	}
}

const char *svt_get_name(void *)
{
	return "SVT-AV1";
}

const char *aom_get_name(void *)
{
	return "AOM AV1";
}

// Shows the value that update_params will use: the bitrate is hidden for CQP, where it is forced
// to 0, and the quality level is shown for CQP only.
bool rate_control_modified(zub_properties_t *ppts, zub_property_t *, zub_data_t *settings)
{
	const char *rc = zub_data_get_string(settings, "rate_control");
	const bool cqp = astrcmpi(rc, "CQP") == 0;
	const bool vbr = astrcmpi(rc, "VBR") == 0;
	zub_property_set_visible(zub_properties_get(ppts, "bitrate"), !cqp);
	zub_property_set_visible(zub_properties_get(ppts, "max_bitrate"), vbr);
	zub_property_set_visible(zub_properties_get(ppts, "cqp"), cqp);
	return true;
}

// Builds the settings page for both types; only the preset list depends on `svt`. The keys must
// match those read in update_params.
zub_properties_t *av1_properties(bool svt)
{
	zub_properties_t *props = zub_properties_create();

	zub_property_t *p =
	    zub_properties_add_list(props, "rate_control", ffmpeg_text("RateControl"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	// The label is also the stored value. The upper-case spelling is fine because update_params
	// compares without regard to case.
	for (const char *mode : {"CBR", "CQP", "VBR"})
		zub_property_list_add_string(p, mode, mode);
	zub_property_set_modified_callback(p, rate_control_modified);

	p = zub_properties_add_int(props, "bitrate", ffmpeg_text("Bitrate"), 50, 300000, 50);
	zub_property_int_set_suffix(p, " Kbps");
	zub_properties_add_int(props, "cqp", ffmpeg_text("NVENC.CQLevel"), 1, 63, 1);
	zub_properties_add_int(props, "keyint_sec", ffmpeg_text("KeyframeIntervalSec"), 0, 10, 1);

	p = zub_properties_add_list(props, "preset", ffmpeg_text("Preset"), ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_INT);
	// The ranges differ because the number is passed on unchanged to a different option in each
	// library. The default of 8 is present in both lists.
	if (svt) {
		zub_property_list_add_int(p, "Very likely too slow (6)", 6);
		zub_property_list_add_int(p, "Probably too slow (7)", 7);
		zub_property_list_add_int(p, "Seems okay (8)", 8);
		zub_property_list_add_int(p, "Might be better (9)", 9);
		zub_property_list_add_int(p, "A little bit faster? (10)", 10);
		zub_property_list_add_int(p, "Hmm, not bad speed (11)", 11);
		zub_property_list_add_int(p, "Whoa, although quality might be not so great (12)",
					  12);
	} else {
		zub_property_list_add_int(p, "Probably too slow (7)", 7);
		zub_property_list_add_int(p, "Okay (8)", 8);
		zub_property_list_add_int(p, "Fast (9)", 9);
		zub_property_list_add_int(p, "Fastest (10)", 10);
	}

	zub_properties_add_text(props, "ffmpeg_opts", ffmpeg_text("FFmpegOpts"), ZUB_TEXT_DEFAULT);
	return props;
}

// Both types share every callback except the name, constructor and properties. A callback added
// here therefore serves SVT and AOM alike and has to handle both.
struct zub_encoder_info make_info(const char *id, const char *(*get_name)(void *),
				  void *(*create)(zub_data_t *, zub_encoder_t *),
				  zub_properties_t *(*get_properties)(void *))
{
	struct zub_encoder_info info = {};
	info.id = id;
	info.type = ZUB_ENCODER_VIDEO;
	info.codec = "av1";
	info.get_name = get_name;
	info.create = create;
	info.destroy = av1_destroy;
	info.encode = av1_encode;
	info.get_defaults = av1_get_defaults;
	info.get_properties = get_properties;
	info.get_extra_data = av1_get_extra_data;
	info.get_video_info = av1_get_video_info;
	return info;
}

} // namespace

void av1_set_clock(uint64_t (*clock)(void))
{
	av1_clock = clock ? clock : os_gettime_ns;
}

void *svt_av1_create(zub_data_t *settings, zub_encoder_t *encoder)
{
	return av1_create(settings, encoder, "libsvtav1", "SVT-AV1");
}

void *aom_av1_create(zub_data_t *settings, zub_encoder_t *encoder)
{
	return av1_create(settings, encoder, "libaom-av1", "AOM AV1");
}

void av1_destroy(void *data)
{
	if (data)
		free_encoder(static_cast<struct av1_encoder *>(data));
}

// Submits one picture and fetches at most one packet. The packet may belong to an earlier picture,
// so its timestamps come from the codec and not from `frame`.
bool av1_encode(void *data, struct encoder_frame *frame, struct encoder_packet *packet,
		bool *received_packet)
{
	auto *enc = static_cast<struct av1_encoder *>(data);
	// Read before the picture is encoded, so the time spent in this call shows up only in the lag
	// measured by the next one.
	const uint64_t now = av1_clock();
	if (!enc->start_ts)
		enc->start_ts = now;

	// The one frame is reused for all pictures, so both its planes and its pts must be set before
	// each send.
	ffmpeg_copy_planes(enc->vframe, frame->data, frame->linesize, enc->height);
	enc->vframe->pts = frame->pts;

	int ret = avcodec_send_frame(enc->context, enc->vframe);
	if (ret >= 0)
		ret = avcodec_receive_packet(enc->context, enc->packet);
	*received_packet = false;
	// The encoder wants more pictures before it can give a packet, or it has ended. Neither is an
	// error: the call succeeds with *received_packet false.
	if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
		return true;
	if (ret < 0) {
		warn("av1_encode: Error encoding: %s", ffmpeg_error_text(ret).c_str());
		return false;
	}

	if (enc->packet->size) {
		// Taken here and not at creation because AOM delivers its header with a packet. It happens
		// before the unreference below.
		if (enc->first_packet) {
			take_header(enc);
			enc->first_packet = false;
		}
		// Copied because av_packet_unref further down releases the codec's memory, while the
		// caller still reads packet->data after this function returns.
		da_copy_array(enc->buffer, enc->packet->data, (size_t)enc->packet->size);
		packet->data = enc->buffer.array;
		packet->size = enc->buffer.num;
		packet->pts = enc->packet->pts;
		packet->dts = enc->packet->dts;
		packet->type = ZUB_ENCODER_VIDEO;
		packet->keyframe = (enc->packet->flags & AV_PKT_FLAG_KEY) != 0;
		*received_packet = true;
	}

	/* Software AV1 can fall behind real time; end the encoder rather than let its
	 * queue grow without bound. */
	const __int128 dts_ns = (__int128)enc->packet->dts * 1000000000 *
				enc->context->time_base.num / enc->context->time_base.den;
	// Elapsed clock time minus the packet's dts in time. With a time base of 1/60, dts 300 is 5 s;
	// if 10.5 s have passed since the first picture, the lag is 5.5 s and the encoder ends. A dts
	// more than 5 s ahead of the clock ends it too. The 128-bit type keeps the product from
	// overflowing before the division.
	const __int128 lag = (__int128)(now - enc->start_ts) - dts_ns;
	if (lag > (__int128)kMaxQueueSeconds * 1000000000 ||
	    lag < -(__int128)kMaxQueueSeconds * 1000000000) {
		char seconds[16];
		snprintf(seconds, sizeof(seconds), "%d", kMaxQueueSeconds);
		set_error_text(enc, "Encoder.Timeout", enc->display_name, seconds);
		blog(LOG_ERROR,
		     "[AV1 encoder: '%s'] Encoding queue duration surpassed %d seconds, "
		     "terminating encoder",
		     zub_encoder_get_name(enc->encoder), kMaxQueueSeconds);
		// Both ways out after a received packet must unreference it, as enc->packet is reused by
		// the next call.
		av_packet_unref(enc->packet);
		return false;
	}

	av_packet_unref(enc->packet);
	return true;
}

void av1_get_video_info(void *, struct video_scale_info *info)
{
	// The semi-planar P010 also becomes I010, because update_params picks a pixel format with
	// three separate planes.
	info->format = is_10bit(info->format) ? VIDEO_FORMAT_I010 : VIDEO_FORMAT_I420;
}

bool av1_get_extra_data(void *data, uint8_t **extra_data, size_t *size)
{
	auto *enc = static_cast<struct av1_encoder *>(data);
	*extra_data = enc->header;
	*size = enc->header_size;
	return true;
}

// The rate is in kbit/s. A keyframe interval of 0 leaves gop_size alone, and the quality level is
// used only once CQP is chosen.
void av1_get_defaults(zub_data_t *settings)
{
	zub_data_set_default_string(settings, "rate_control", "CBR");
	zub_data_set_default_int(settings, "bitrate", 2500);
	zub_data_set_default_int(settings, "cqp", 50);
	zub_data_set_default_int(settings, "keyint_sec", 0);
	zub_data_set_default_int(settings, "preset", 8);
}

zub_properties_t *svt_av1_get_properties(void *)
{
	return av1_properties(true);
}

zub_properties_t *aom_av1_get_properties(void *)
{
	return av1_properties(false);
}

const struct zub_encoder_info svt_av1_encoder_info =
    make_info("ffmpeg_svt_av1", svt_get_name, svt_av1_create, svt_av1_get_properties);
const struct zub_encoder_info aom_av1_encoder_info =
    make_info("ffmpeg_aom_av1", aom_get_name, aom_av1_create, aom_av1_get_properties);
