// The FLV reader and the replay encoder types.
#include "flv-replay.h"

#include "zub-encoder.h"

#include <fstream>
#include <iterator>

namespace
{

// Reads n bytes, most significant first, so 00 01 2C with n = 3 gives 300. The caller makes sure
// the bytes exist, and n must not exceed 4 or the top bytes are shifted out.
uint32_t be(const uint8_t *p, int n)
{
	uint32_t v = 0;
	for (int i = 0; i < n; i++)
		v = v << 8 | p[i];
	return v;
}

/* AVCC units (4-byte lengths) as Annex B; empty when a length runs past the end. */
std::vector<uint8_t> annex_b(const uint8_t *p, size_t size)
{
	std::vector<uint8_t> out;
	size_t pos = 0;
	while (pos + 4 <= size) {
		const uint32_t len = be(p + pos, 4);
		pos += 4;
		// The loop condition keeps pos within size, so this subtraction cannot wrap, whereas a
		// huge len could overflow a sum.
		if (len > size - pos)
			return {};
		out.insert(out.end(), {0, 0, 0, 1});
		out.insert(out.end(), p + pos, p + pos + len);
		pos += len;
	}
	return out;
}

// Each encoder instance keeps its own read position, while the packets are borrowed from the
// registered replay and not freed here.
struct ReplayEncoder {
	const FlvReplay *replay;
	bool video;
	size_t next = 0;
};

const char *replay_name(void *)
{
	return "FLV replay";
}

void *replay_create(bool video, zub_encoder_t *encoder)
{
	const FlvReplay *replay =
	    static_cast<const FlvReplay *>(zub_encoder_get_type_data(encoder));
	if (!replay)
		return nullptr;
	return new ReplayEncoder{replay, video};
}

void replay_destroy(void *data)
{
	delete static_cast<ReplayEncoder *>(data);
}

bool replay_encode(void *data, struct encoder_frame *frame, struct encoder_packet *packet,
		   bool *received)
{
	ReplayEncoder *enc = static_cast<ReplayEncoder *>(data);
	const auto &list = enc->video ? enc->replay->video : enc->replay->audio;
	if (list.empty())
		return false;
	// The modulo starts the file again after its last packet: with 1800 packets, call 1801 returns
	// the first one.
	const ReplayPacket &p = list[enc->next++ % list.size()];
	// The packet points into the replay's own storage, so those vectors must not change while
	// packets are in use.
	packet->data = const_cast<uint8_t *>(p.data.data());
	packet->size = p.data.size();
	if (enc->video) {
		/* The file is 30 fps, the core's time base 1/30 s. */
		packet->type = ZUB_ENCODER_VIDEO;
		packet->dts = frame->pts;
		// Rounds the millisecond offset to whole frames: 67 ms gives (2010 + 500) / 1000 = 2.
		packet->pts = frame->pts + (p.cts_ms * 30 + 500) / 1000;
		packet->tb_num = 1;
		packet->tb_den = 30;
		packet->keyframe = p.keyframe;
	} else {
		/* The core counts samples at 48 kHz. */
		packet->type = ZUB_ENCODER_AUDIO;
		packet->dts = packet->pts = frame->pts;
		packet->tb_num = 1;
		packet->tb_den = 48000;
	}
	*received = true;
	return true;
}

bool replay_extra(void *data, uint8_t **extra, size_t *size)
{
	ReplayEncoder *enc = static_cast<ReplayEncoder *>(data);
	const auto &config = enc->video ? enc->replay->avc_config : enc->replay->aac_config;
	*extra = const_cast<uint8_t *>(config.data());
	*size = config.size();
	return true;
}

// One AAC packet covers 1024 samples, so the core must hand over that many per encode call.
size_t replay_frame_size(void *)
{
	return 1024;
}

} // namespace

bool load_flv_replay(const std::string &path, FlvReplay *replay)
{
	std::ifstream in(path, std::ios::binary);
	const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
	// Skips the 9-byte FLV header and the 4-byte size field before the first tag.
	size_t pos = 13;
	while (pos + 11 <= file.size()) {
		const uint8_t type = file[pos];
		const uint32_t size = be(&file[pos + 1], 3);
		// A tag cut off at the end of the file stops the reading, and the packets before it are
		// kept.
		if (pos + 11 + size + 4 > file.size())
			break;
		const uint8_t *d = &file[pos + 11];
		// Takes H.264 video tags only; size > 5 covers the codec byte, packet type and 24-bit
		// composition offset read below.
		if (type == 9 && size > 5 && (d[0] & 0x0f) == 7) {
			if (d[1] == 0) {
				replay->avc_config.assign(d + 5, d + size);
			} else if (d[1] == 1) {
				int32_t cts = (int32_t)be(d + 2, 3);
				// Sign-extends the 24-bit offset: FFFFDF is 16777183, less 16777216 gives -33 ms.
				if (cts & 0x800000)
					cts -= 0x1000000;
				ReplayPacket p;
				p.data = annex_b(d + 5, size - 5);
				p.cts_ms = cts;
				p.keyframe = (d[0] >> 4) == 1;
				// annex_b returns nothing for a damaged packet, which is left out.
				if (!p.data.empty())
					replay->video.push_back(std::move(p));
			}
		} else if (type == 8 && size > 2 && (d[0] >> 4) == 10) {
			if (d[1] == 0)
				replay->aac_config.assign(d + 2, d + size);
			else
				replay->audio.push_back({std::vector<uint8_t>(d + 2, d + size)});
		}
		pos += 11 + size + 4;
	}
	return !replay->avc_config.empty() && !replay->aac_config.empty() &&
	       !replay->video.empty() && !replay->audio.empty();
}

void register_replay_encoders(const FlvReplay *replay)
{
	for (bool video : {true, false}) {
		const char *id = video ? "replay_h264" : "replay_aac";
		// A second call keeps the first registration and its replay pointer.
		if (zub_get_encoder_codec(id))
			continue;
		struct zub_encoder_info info = {};
		info.id = id;
		info.type = video ? ZUB_ENCODER_VIDEO : ZUB_ENCODER_AUDIO;
		info.codec = video ? "h264" : "aac";
		info.get_name = replay_name;
		// The create callback has no argument for the stream kind, so each lambda fixes the flag
		// itself.
		info.create =
		    video ? [](zub_data_t *, zub_encoder_t *e) { return replay_create(true, e); }
			  : [](zub_data_t *, zub_encoder_t *e) { return replay_create(false, e); };
		info.destroy = replay_destroy;
		info.encode = replay_encode;
		info.get_extra_data = replay_extra;
		if (!video)
			info.get_frame_size = replay_frame_size;
		info.type_data = const_cast<FlvReplay *>(replay);
		zub_register_encoder(&info);
	}
}
