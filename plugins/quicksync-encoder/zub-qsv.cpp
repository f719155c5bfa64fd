/* The "zub_qsv11_soft" and "zub_qsv11" encoder types: create (with the texture type's
 * fall-back to the memory type), encode from memory or from a shared texture, update, and
 * the packets made from the runtime's bitstreams. */
#include "zub-qsv.h"
#include "qsv-form.h"
#include "qsv-platform.h"
#include "qsv-session.h"
#include "qsv-timestamps.h"

#include "d3d11-standin.h"
#include "graphics/graphics.h"
#include "media-io/video-io.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/darray.h"
#include "util/platform.h"
#include "zub-avc.h"
#include "zub-video.h"

#include <cstring>

// Connects the host's encoder callbacks to the QuickSync session. Creation reads the settings,
// opens a session and copies its headers; each encode call converts the frame time to 90 kHz,
// passes the frame to the session and turns a finished bitstream, if there is one, into a packet.
// Both encode paths take the module lock themselves and leave its release to finish_encode,
// because the bitstream belongs to the session and has to be copied out first. The texture type
// shares everything except its creation checks and its encode callback.
#define do_log(level, enc, format, ...)                                                            \
	blog(level, "[qsv encoder: '%s'] " format, zub_encoder_get_name((enc)->encoder),          \
	     ##__VA_ARGS__)

// One encoder instance, allocated zeroed in qsv_create and freed in qsv_destroy.
struct qsv_encoder {
	zub_encoder_t *encoder;
	struct qsv_param_t params;
	qsv_t context;
	// Storage behind the packet handed out last; the next finished packet overwrites it, so a
	// packet's data is valid only until then.
	DARRAY(uint8_t) packet_data;
	// Owned copy of SPS and PPS, replaced on every successful update.
	uint8_t *extra_data;
	size_t extra_data_size;
	// Points at the static zero_byte, so it is not freed with the encoder.
	uint8_t *sei;
	size_t sei_size;
	struct qsv_timestamps timestamps;
	void *performance_token;
};

// One-byte placeholder shared by all encoders as their SEI data.
static uint8_t zero_byte;

static const char *qsv_getname(void *)
{
	return "QuickSync H.264";
}

// Without video output info the frame rate stays 0/0, which the settings code turns into a
// lookahead depth of 0.
static struct qsv_video_setup video_setup(zub_encoder_t *encoder)
{
	struct qsv_video_setup video = {};
	video.width = zub_encoder_get_width(encoder);
	video.height = zub_encoder_get_height(encoder);
	const struct video_output_info *voi = video_output_get_info(zub_encoder_video(encoder));
	if (voi) {
		video.fps_num = voi->fps_num;
		video.fps_den = voi->fps_den;
	}
	return video;
}

/* Takes SPS followed by PPS from the open session as the extra data. */
static void load_headers(struct qsv_encoder *enc)
{
	uint8_t *sps, *pps;
	uint16_t sps_size, pps_size;
	qsv_encoder_headers(enc->context, &sps, &pps, &sps_size, &pps_size);
	// On an update the headers were loaded before, so the old copy is released here. Pointers
	// given out earlier by qsv_extra_data end with it.
	bfree(enc->extra_data);
	enc->extra_data = (uint8_t *)bmalloc((size_t)sps_size + pps_size);
	memcpy(enc->extra_data, sps, sps_size);
	memcpy(enc->extra_data + sps_size, pps, pps_size);
	enc->extra_data_size = (size_t)sps_size + pps_size;
}

static void qsv_destroy(void *data)
{
	auto *enc = (struct qsv_encoder *)data;
	if (!enc)
		return;
	os_end_high_performance(enc->performance_token);
	// Closing is a session call like the others and needs the lock.
	qsv_module_lock();
	qsv_encoder_close(enc->context);
	qsv_module_unlock();
	bfree(enc->extra_data);
	da_free(enc->packet_data);
	bfree(enc);
}

static void *qsv_create(zub_data_t *settings, zub_encoder_t *encoder)
{
	auto *enc = (struct qsv_encoder *)bzalloc(sizeof(struct qsv_encoder));
	enc->encoder = encoder;

	struct qsv_video_setup video = video_setup(encoder);
	qsv_settings_read(&enc->params, settings, &video, zub_encoder_get_name(encoder));

	qsv_module_lock();
	enc->context = qsv_encoder_open(&enc->params);
	// A failed open does not return at once: the version is still logged below, and the instance
	// is freed at the end.
	if (!enc->context) {
		do_log(LOG_WARNING, enc, "qsv failed to load");
	} else {
		load_headers(enc);
		enc->sei = &zero_byte;
		enc->sei_size = 1;
	}

	// The version is that of the session constructed last, so it is read before the lock is
	// released; otherwise another encoder could open in between.
	unsigned short major, minor;
	qsv_encoder_version(&major, &minor);
	qsv_module_unlock();
	blog(LOG_INFO, "\tmajor:          %d\n\tminor:          %d", major, minor);

	qsv_timestamps_init(&enc->timestamps, &enc->params, major, minor);
	if (enc->timestamps.shift >= 0)
		blog(LOG_INFO, "\tinterval:       %d\n\tGopPictSize:    %d\n\tg_pts2dtsShift: %d",
		     (int)enc->params.nbFrames + 1, (int)enc->timestamps.gop_size,
		     (int)enc->timestamps.shift);

	// Headers are loaded only with a context, so the instance itself is all there is to free here.
	if (!enc->context) {
		bfree(enc);
		return nullptr;
	}
	// Requested only after success, so the failure path has no token to give back.
	enc->performance_token = os_request_high_performance("qsv encoding");
	return enc;
}

/* Whether DXGI's first adapter is an Intel one; the failing step is logged. */
static bool first_adapter_is_intel()
{
	static const char *const library = "DXGI.dll";
	void *dxgi = os_dlopen(library);
	if (!dxgi) {
		blog(LOG_INFO, "Failed to load %s", library);
		return false;
	}
	auto create = (HRESULT(*)(REFIID, void **))os_dlsym(dxgi, "CreateDXGIFactory1");
	// Stays false unless each step of the chain below succeeds, so any failure counts as "not
	// Intel".
	bool intel = false;
	IDXGIFactory1 *factory = nullptr;
	IDXGIAdapter *adapter = nullptr;
	DXGI_ADAPTER_DESC desc;
	if (!create)
		blog(LOG_INFO, "Failed to load D3D11/DXGI procedures");
	else if (FAILED(create(IID_IDXGIFactory1, (void **)&factory)))
		blog(LOG_INFO, "CreateDXGIFactory1 failed");
	else if (FAILED(factory->EnumAdapters(0, &adapter)))
		blog(LOG_INFO, "EnumAdapters failed");
	else if (FAILED(adapter->GetDesc(&desc)))
		blog(LOG_INFO, "GetDesc failed");
	else
		intel = desc.VendorId == 0x8086;
	// The adapter and factory run code from the library, so both are released before it is closed.
	if (adapter)
		adapter->Release();
	if (factory)
		factory->Release();
	os_dlclose(dxgi);
	return intel;
}

// Texture encoding needs an Intel first adapter, active NV12 textures and no scaling. If one is
// missing, creation is rerouted to the memory type by its id, which has to match the one in
// make_info.
static void *qsv_create_tex(zub_data_t *settings, zub_encoder_t *encoder)
{
	if (!first_adapter_is_intel()) {
		blog(LOG_INFO, ">>> app not on intel GPU, fall back to old qsv encoder");
		return zub_encoder_create_rerouted(encoder, "zub_qsv11_soft");
	}
	if (!zub_nv12_tex_active()) {
		blog(LOG_INFO, ">>> nv12 tex not active, fall back to old qsv encoder");
		return zub_encoder_create_rerouted(encoder, "zub_qsv11_soft");
	}
	if (zub_encoder_scaling_enabled(encoder)) {
		blog(LOG_INFO, ">>> encoder scaling active, fall back to old qsv encoder");
		return zub_encoder_create_rerouted(encoder, "zub_qsv11_soft");
	}
	blog(LOG_INFO, ">>> new qsv encoder");
	return qsv_create(settings, encoder);
}

// The priorities are nal_ref_idc values and are written into the stream as they stand, so they
// must fit in two bits.
enum nal_priority { PRIORITY_DISPOSABLE = 0, PRIORITY_HIGH = 2, PRIORITY_HIGHEST = 3 };
enum nal_type { NAL_SLICE = 1, NAL_SLICE_IDR = 5 };

/* Priority of a frame type: I highest, then P or reference, else disposable. */
static int frame_priority(mfxU16 type)
{
	if (type & MFX_FRAMETYPE_I)
		return PRIORITY_HIGHEST;
	if (type & (MFX_FRAMETYPE_P | MFX_FRAMETYPE_REF))
		return PRIORITY_HIGH;
	return PRIORITY_DISPOSABLE;
}

/* Writes the packet's priority into nal_ref_idc of every slice NAL unit. */
static void rewrite_nal_priority(struct encoder_packet *packet)
{
	const uint8_t *start = packet->data;
	const uint8_t *end = start + packet->size;
	start = zub_avc_find_startcode(start, end);
	while (start < end) {
		// Skips the zeros of the start code and the 1 after them, which leaves start at the NAL
		// header byte.
		while (start < end && !*(start++))
			;
		// A start code at the very end has no header byte to read.
		if (start == end)
			break;
		// The low five bits hold the NAL type, bits 5 and 6 the priority. A header of 0x41 (type
		// 1, priority 2) becomes 0x01 with priority 0; the type is kept.
		int type = start[0] & 0x1F;
		if (type == NAL_SLICE_IDR || type == NAL_SLICE) {
			auto *header = (uint8_t *)start;
			*header = (uint8_t)((*header & ~0x60) | (packet->priority << 5));
		}
		start = zub_avc_find_startcode(start, end);
	}
}

/* Turns a finished bitstream into the packet; false when there was none. */
static bool fill_packet(struct qsv_encoder *enc, mfxBitstream *bs, uint32_t fps_num,
			uint32_t fps_den, struct encoder_packet *packet)
{
	if (!bs || !bs->DataLength)
		return false;
	// Emptied first, so the packet holds this bitstream alone.
	da_resize(enc->packet_data, 0);
	da_push_back_array(enc->packet_data, bs->Data + bs->DataOffset, bs->DataLength);

	packet->data = enc->packet_data.array;
	packet->size = enc->packet_data.num;
	packet->type = ZUB_ENCODER_VIDEO;
	// Converts 90 kHz back to frame-rate units: at 30000/1001 fps a time stamp of 3003 gives 1001,
	// one frame.
	packet->pts = (int64_t)bs->TimeStamp * fps_num / 90000;
	packet->keyframe = (bs->FrameType & MFX_FRAMETYPE_IDR) != 0;
	packet->priority = (uint32_t)frame_priority(bs->FrameType);
	// Needs data, size and priority already set, and changes the copy, not the session's buffer.
	rewrite_nal_priority(packet);
	packet->dts = qsv_timestamps_dts(&enc->timestamps, packet->pts, bs->DecodeTimeStamp,
					 bs->FrameType, fps_num, fps_den);
	// Marks the bitstream as consumed, which the session expects from its caller.
	bs->DataLength = 0;
	return true;
}

/* The part of both encode paths after the frame went to the session. */
static bool finish_encode(struct qsv_encoder *enc, int result, mfxBitstream *bs,
			  const struct video_output_info *voi, struct encoder_packet *packet,
			  bool *received_packet)
{
	// The caller holds the module lock and both ways out release it. A result of 1, more data
	// needed, is no error: the call succeeds, usually without a packet.
	if (result < 0) {
		do_log(LOG_WARNING, enc, "encode failed");
		qsv_module_unlock();
		return false;
	}
	*received_packet = fill_packet(enc, bs, voi->fps_num, voi->fps_den, packet);
	qsv_module_unlock();
	return true;
}

static bool qsv_encode(void *data, struct encoder_frame *frame, struct encoder_packet *packet,
		       bool *received_packet)
{
	auto *enc = (struct qsv_encoder *)data;
	// Checked before the lock is taken, so this return has nothing to release.
	if (!frame || !packet || !received_packet)
		return false;

	qsv_module_lock();
	const struct video_output_info *voi = video_output_get_info(zub_encoder_video(enc->encoder));
	// pts advances by fps_den per frame: at 30000/1001 fps, 1001 becomes 3003 ticks of 90 kHz.
	uint64_t ts = (uint64_t)(frame->pts * 90000 / voi->fps_num);
	mfxBitstream *bs = nullptr;
	int result = enc->context ? qsv_encoder_encode(enc->context, ts, frame->data[0],
						       frame->data[1], frame->linesize[0],
						       frame->linesize[1], &bs)
				  : -1;
	return finish_encode(enc, result, bs, voi, packet, received_packet);
}

// Does the same as qsv_encode with a shared texture as source. Where the session is not called,
// *next_key is set to lock_key, because the keyed mutex was not touched and its key is unchanged.
static bool qsv_encode_tex(void *data, uint32_t handle, int64_t pts, uint64_t lock_key,
			   uint64_t *next_key, struct encoder_packet *packet, bool *received_packet)
{
	auto *enc = (struct qsv_encoder *)data;
	if (handle == 0xFFFFFFFFu) {
		do_log(LOG_WARNING, enc, "Encode failed: bad texture handle");
		*next_key = lock_key;
		return false;
	}
	if (!packet || !received_packet)
		return false;

	qsv_module_lock();
	const struct video_output_info *voi = video_output_get_info(zub_encoder_video(enc->encoder));
	uint64_t ts = (uint64_t)(pts * 90000 / voi->fps_num);
	mfxBitstream *bs = nullptr;
	int result = -1;
	if (enc->context)
		result = qsv_encoder_encode_tex(enc->context, ts, handle, lock_key, next_key, &bs);
	else
		*next_key = lock_key;
	return finish_encode(enc, result, bs, voi, packet, received_packet);
}

// Re-reads all settings into the existing block and reopens the session with it; the timestamp
// state is not prepared again.
static bool qsv_update(void *data, zub_data_t *settings)
{
	auto *enc = (struct qsv_encoder *)data;
	struct qsv_video_setup video = video_setup(enc->encoder);
	qsv_settings_read(&enc->params, settings, &video, zub_encoder_get_name(enc->encoder));

	qsv_module_lock();
	int result = enc->context ? qsv_encoder_reconfig(enc->context, &enc->params) : -1;
	/* Every reconfigure reopens the session, maybe with another profile or size: outputs
	 * started later must get the new headers. */
	if (result == 0)
		load_headers(enc);
	qsv_module_unlock();

	if (result != 0) {
		do_log(LOG_WARNING, enc, "Failed to reconfigure: %d", result);
		return false;
	}
	return true;
}

// Hands out the encoder's own buffer, not a copy; the next successful update frees it.
static bool qsv_extra_data(void *data, uint8_t **extra_data, size_t *size)
{
	auto *enc = (struct qsv_encoder *)data;
	if (!enc->context)
		return false;
	*extra_data = enc->extra_data;
	*size = enc->extra_data_size;
	return true;
}

static bool qsv_sei_data(void *data, uint8_t **sei, size_t *size)
{
	auto *enc = (struct qsv_encoder *)data;
	if (!enc->context)
		return false;
	*sei = enc->sei;
	*size = enc->sei_size;
	return true;
}

static void qsv_video_info(void *data, struct video_scale_info *info)
{
	auto *enc = (struct qsv_encoder *)data;
	info->format = VIDEO_FORMAT_NV12;
	info->width = zub_encoder_get_width(enc->encoder);
	info->height = zub_encoder_get_height(enc->encoder);
	// Up to IVB the size is capped, each side on its own: 2560x1440 becomes 1920x1200, so the
	// aspect ratio may change.
	if (qsv_get_cpu_platform() <= QSV_CPU_PLATFORM_IVB) {
		if (info->width > 1920)
			info->width = 1920;
		if (info->height > 1200)
			info->height = 1200;
	}
}

// Builds both encoder types from one description, so they differ only in id, creation, encode
// callback and capabilities.
static struct zub_encoder_info make_info(bool texture)
{
	struct zub_encoder_info info = {};
	info.id = texture ? "zub_qsv11" : "zub_qsv11_soft";
	info.type = ZUB_ENCODER_VIDEO;
	info.codec = "h264";
	info.get_name = qsv_getname;
	info.create = texture ? qsv_create_tex : qsv_create;
	info.destroy = qsv_destroy;
	// Exactly one of the two encode callbacks is set; the other stays null from the zeroed struct.
	if (texture)
		info.encode_texture = qsv_encode_tex;
	else
		info.encode = qsv_encode;
	info.get_defaults = qsv_settings_defaults;
	info.get_properties = qsv_get_properties;
	info.update = qsv_update;
	info.get_extra_data = qsv_extra_data;
	info.get_sei_data = qsv_sei_data;
	info.get_video_info = qsv_video_info;
	info.caps = texture ? ZUB_ENCODER_CAP_PASS_TEXTURE | ZUB_ENCODER_CAP_DYN_BITRATE
			    : ZUB_ENCODER_CAP_DYN_BITRATE | ZUB_ENCODER_CAP_INTERNAL;
	return info;
}

const struct zub_encoder_info qsv_soft_encoder_info = make_info(false);
const struct zub_encoder_info qsv_texture_encoder_info = make_info(true);
