/* The capture-card H.264 encoders: settings, the card's configuration, frames to the card
 * and packets back with the header split off, and the registration per card found. */
#include "dshow-encoder.h"
#include "dshow-input.h"

#include "media-io/video-io.h"
#include "util/base.h"
#include "zub-avc.h"
#include "zub-module.h"
#include "zub-properties.h"

#include <cmath>
#include <exception>

namespace
{

/* The first encoder device whose name holds word; both empty without one. */
DShow::DeviceId FindEncoderDevice(const wchar_t *word)
{
	std::vector<DShow::DeviceId> devices;
	DShow::VideoEncoder::EnumEncoders(devices);
	// The match is returned by value because the list it came from ends with this call.
	for (const DShow::DeviceId &device : devices)
		if (device.name.find(word) != std::wstring::npos)
			return device;
	return {};
}

const char *dshow_c985_encoder_name(void *)
{
	return zub_module_text("Encoder.C985");
}

const char *dshow_c353_encoder_name(void *)
{
	return zub_module_text("Encoder.C353");
}

// Both create callbacks end here, and word decides which card the instance looks for. The result
// of ApplySettings is not looked at, so an instance whose card could not be configured is still
// handed back and can be configured by a later update.
void *dshow_encoder_create(zub_data_t *settings, zub_encoder_t *context, const wchar_t *word)
{
	try {
		auto *encoder = new CaptureCardEncoder(context, word);
		if (!zub_encoder_active(context))
			encoder->ApplySettings(settings);
		return encoder;
	} catch (const std::exception &e) {
		// The exception must not leave through the core's callback, so it is logged and turned
		// into a null instance.
		blog(LOG_ERROR, "Could not create DirectShow encoder '%s': %s",
		     zub_encoder_get_name(context), e.what());
		return nullptr;
	}
}

void *dshow_c985_encoder_create(zub_data_t *settings, zub_encoder_t *context)
{
	return dshow_encoder_create(settings, context, L"C985");
}

void *dshow_c353_encoder_create(zub_data_t *settings, zub_encoder_t *context)
{
	return dshow_encoder_create(settings, context, L"C353");
}

void dshow_encoder_destroy(void *data)
{
	delete static_cast<CaptureCardEncoder *>(data);
}

bool dshow_encoder_encode(void *data, struct encoder_frame *frame, struct encoder_packet *packet,
			  bool *received)
{
	return static_cast<CaptureCardEncoder *>(data)->EncodeFrame(frame, packet, received);
}

bool dshow_encoder_update(void *data, zub_data_t *settings)
{
	auto *encoder = static_cast<CaptureCardEncoder *>(data);
	/* The card's graph cannot change under a running stream. */
	if (zub_encoder_active(encoder->context))
		return true;
	return encoder->ApplySettings(settings);
}

void dshow_encoder_get_defaults(zub_data_t *settings)
{
	// Also the lowest bitrate the property accepts. "keyint_sec" gets neither a default nor a
	// property here; ApplySettings replaces a zero.
	zub_data_set_default_int(settings, "bitrate", 1000);
}

zub_properties_t *dshow_encoder_get_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_int(props, "bitrate", zub_module_text("Bitrate"), 1000, 60000, 1);
	return props;
}

bool dshow_encoder_get_extra_data(void *data, uint8_t **extra, size_t *size)
{
	auto *encoder = static_cast<CaptureCardEncoder *>(data);
	// The acquire pairs with the release in SplitHeader: whoever reads true here also sees the
	// finished header bytes. The pointer handed out leads into the instance's own vector, so it
	// holds until ApplySettings clears that vector or the instance is destroyed.
	if (!encoder->headerReady.load(std::memory_order_acquire))
		return false;
	*extra = encoder->header.data();
	*size = encoder->header.size();
	// A first packet without SPS and PPS leaves the header empty, which is reported as no extra
	// data.
	return !encoder->header.empty();
}

void dshow_encoder_get_video_info(void *data, struct video_scale_info *info)
{
	auto *encoder = static_cast<CaptureCardEncoder *>(data);
	// EncodeFrame fills its plane pointers only for this format, so this callback has to run
	// before the first frame.
	encoder->format = VIDEO_FORMAT_I420;
	// A picture the card takes as it is keeps its range and colour space. Everything else is
	// rewritten below: 1920 x 1080 NV12, for example, becomes 1280 x 720 I420 with default range
	// and colour space.
	if (info->format == VIDEO_FORMAT_I420 &&
	    ((info->width == 1280 && info->height == 720) ||
	     (info->width == 1024 && info->height == 768)))
		return;
	int width, height;
	CardFrameSize(info->width, info->height, width, height);
	info->format = VIDEO_FORMAT_I420;
	info->range = VIDEO_RANGE_DEFAULT;
	info->colorspace = VIDEO_CS_DEFAULT;
	info->width = (uint32_t)width;
	info->height = (uint32_t)height;
}

// The two types differ only in id, name and create callback. Fields not set here stay zero.
zub_encoder_info MakeInfo(const char *id, const char *(*name)(void *),
			  void *(*create)(zub_data_t *, zub_encoder_t *))
{
	zub_encoder_info info = {};
	info.id = id;
	info.type = ZUB_ENCODER_VIDEO;
	info.codec = "h264";
	info.get_name = name;
	info.create = create;
	info.destroy = dshow_encoder_destroy;
	info.encode = dshow_encoder_encode;
	info.update = dshow_encoder_update;
	info.get_defaults = dshow_encoder_get_defaults;
	info.get_properties = dshow_encoder_get_properties;
	info.get_extra_data = dshow_encoder_get_extra_data;
	info.get_video_info = dshow_encoder_get_video_info;
	return info;
}

} // namespace

const struct zub_encoder_info dshow_c985_encoder_info =
    MakeInfo("dshow_c985_h264", dshow_c985_encoder_name, dshow_c985_encoder_create);
const struct zub_encoder_info dshow_c353_encoder_info =
    MakeInfo("dshow_c353_h264", dshow_c353_encoder_name, dshow_c353_encoder_create);

void CardFrameSize(uint32_t width, uint32_t height, int &cardWidth, int &cardHeight)
{
	// A height of zero gives aspect 0, which is nearer to 4:3, so the result is 1024 x 768 and
	// nothing is divided by zero.
	const double aspect = height ? (double)width / (double)height : 0.0;
	// 1920 x 1200 has aspect 1.6, which is 0.18 from 16:9 and 0.27 from 4:3, so it is wide. 1280 x
	// 1024 has 1.25, 0.53 against 0.08, and is not.
	const bool wide = std::fabs(aspect - 16.0 / 9.0) <= std::fabs(aspect - 4.0 / 3.0);
	cardWidth = wide ? 1280 : 1024;
	cardHeight = wide ? 720 : 768;
}

CaptureCardEncoder::CaptureCardEncoder(zub_encoder_t *context_, const wchar_t *cardWord_)
    : context(context_), cardWord(cardWord_)
{
}

bool CaptureCardEncoder::ApplySettings(zub_data_t *settings)
{
	// The card is looked up again at every call. If none is found, name and path are empty and the
	// outcome rests with SetConfig at the end.
	const DShow::DeviceId device = FindEncoderDevice(cardWord);

	const struct video_output_info *voi = video_output_get_info(zub_encoder_video(context));
	/* Without the core's video there is no frame rate to give the card. */
	if (!voi || !voi->fps_num || !voi->fps_den)
		return false;
	const int fpsNum = (int)voi->fps_num;
	const int fpsDen = (int)voi->fps_den;
	const int bitrate = (int)zub_data_get_int(settings, "bitrate");
	int seconds = (int)zub_data_get_int(settings, "keyint_sec");
	if (!seconds)
		seconds = 2;

	int width, height;
	CardFrameSize(zub_encoder_get_width(context), zub_encoder_get_height(context), width,
		      height);
	// The multiplication comes first and in 64 bits, then the result is rounded down: 30000/1001
	// frames per second gives 333666 units of 100 ns.
	frameInterval = (long long)fpsDen * 10000000LL / fpsNum;

	config.fpsNumerator = fpsNum;
	config.fpsDenominator = fpsDen;
	config.bitrate = bitrate;
	// Counted in frames and rounded down: 2 seconds at 30000/1001 gives 60000 / 1001 = 59.
	config.keyframeInterval = seconds * fpsNum / fpsDen;
	config.width = width;
	config.height = height;
	config.name = device.name;
	config.path = device.path;

	// After a new configuration the next packet counts as the first again, so the header and bytes
	// collected from the earlier stream are dropped.
	firstPacket = true;
	headerReady.store(false, std::memory_order_relaxed);
	firstPacketBytes.clear();
	header.clear();

	blog(LOG_DEBUG,
	     "directshow-capture-encoder:\n"
	     "\tencoder: %s\n"
	     "\twidth:   %d\n"
	     "\theight:  %d\n"
	     "\tfps_num: %d\n"
	     "\tfps_den: %d",
	     WideToUtf8(config.name).c_str(), width, height, fpsNum, fpsDen);

	return encoder.SetConfig(config);
}

bool CaptureCardEncoder::EncodeFrame(struct encoder_frame *frame, struct encoder_packet *packet,
				     bool *received)
{
	// Planes that are not filled below stay null with size zero.
	unsigned char *planes[MAX_AV_PLANES] = {};
	size_t sizes[MAX_AV_PLANES] = {};
	if (format == VIDEO_FORMAT_I420) {
		/* The card takes YV12: the chroma planes change places. */
		const size_t height = (size_t)config.height;
		planes[0] = frame->data[0];
		planes[1] = frame->data[2];
		planes[2] = frame->data[1];
		// Sizes follow the line size, not the width, so row padding is counted. With line sizes
		// 1280 and 640 at 720 rows, luma is 921600 bytes and each chroma plane 230400.
		sizes[0] = frame->linesize[0] * height;
		sizes[1] = frame->linesize[2] * height / 2;
		sizes[2] = frame->linesize[1] * height / 2;
	}

	// The frame's pts counts frames and the card wants 100 ns units: pts 30 at 333333 runs from
	// 9999990 to 10333323.
	const long long start = frame->pts * frameInterval;
	const long long stop = start + frameInterval;
	DShow::EncoderPacket cardPacket;
	bool newPacket = false;
	if (!encoder.Encode(planes, sizes, start, stop, cardPacket, newPacket))
		return false;
	// The card may take a frame without giving a packet yet. That is a success, and *received
	// stays as the caller set it, so the caller must start it at false.
	if (!newPacket || !cardPacket.data || !cardPacket.size)
		return true;

	// The packet borrows the card's bytes; nothing is copied here.
	packet->data = cardPacket.data;
	packet->size = cardPacket.size;
	packet->type = ZUB_ENCODER_VIDEO;
	// Back from 100 ns units to frame counts, the reverse of the start time above: 9999990 /
	// 333333 = 30. The interval is zero until ApplySettings has got as far as computing it.
	packet->pts = frameInterval ? cardPacket.pts / frameInterval : 0;
	packet->dts = frameInterval ? cardPacket.dts / frameInterval : 0;
	// Judged on the card's whole packet, before the first one loses its SPS and PPS.
	packet->keyframe = zub_avc_keyframe(packet->data, packet->size);

	// Only the first packet after a configuration is split. What remains of it lives in the
	// instance, so the pointer outlasts this call; later packets go out as the card made them.
	if (firstPacket) {
		firstPacket = false;
		SplitHeader(packet->data, packet->size);
		packet->data = firstPacketBytes.data();
		packet->size = firstPacketBytes.size();
	}
	*received = true;
	return true;
}

void CaptureCardEncoder::SplitHeader(const uint8_t *data, size_t size)
{
	const uint8_t *end = data + size;
	// Bytes ahead of the first start code belong to no unit and are dropped.
	const uint8_t *unit = zub_avc_find_startcode(data, end);
	while (unit < end) {
		const uint8_t *p = unit;
		// Steps over the zeros and then the 1 of the start code, so p lands on the unit's header
		// byte: for 00 00 00 01 67 that is 67. A start code with nothing after it ends the loop.
		while (p < end && !*p)
			p++;
		if (p == end || ++p == end)
			break;
		// The low five bits are the unit type: 0x67 gives 7 (SPS), 0x68 gives 8 (PPS), 0x65 gives
		// 5 and stays with the picture data.
		const int type = *p & 0x1F;
		// The search starts at the header byte because starting at unit would find the same start
		// code again and never advance. For the last unit the loop relies on getting end back.
		const uint8_t *next = zub_avc_find_startcode(p, end);
		std::vector<uint8_t> &to = type == 7 || type == 8 ? header : firstPacketBytes;
		to.insert(to.end(), unit, next);
		unit = next;
	}
	// Must come after the last insert: the release publishes the header bytes to the acquire in
	// dshow_encoder_get_extra_data.
	headerReady.store(true, std::memory_order_release);
}

void RegisterCaptureCardEncoders()
{
	std::vector<DShow::DeviceId> devices;
	// Only cards present at this moment get an encoder type.
	DShow::VideoEncoder::EnumEncoders(devices);
	bool c985 = false;
	for (const DShow::DeviceId &device : devices) {
		// The flag keeps the C985 id from being registered twice; further C985 devices fall
		// through to the C353 test.
		if (!c985 && device.name.find(L"C985") != std::wstring::npos) {
			zub_register_encoder_s(&dshow_c985_encoder_info,
					       sizeof(dshow_c985_encoder_info));
			c985 = true;
		} else if (device.name.find(L"C353") != std::wstring::npos) {
			zub_register_encoder_s(&dshow_c353_encoder_info,
					       sizeof(dshow_c353_encoder_info));
		}
	}
}
