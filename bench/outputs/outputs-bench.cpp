/* Packets per second from an encoder's delivery to an output's type (a null encoder and a
 * null output: receivers, timestamps and the output's packet path), next to a plain
 * std::vector copy of the same packets in the same run. */
#include "zub-encoder-internal.h"
#include "zub-output-internal.h"
#include "util/platform.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// 2,000,000 packets of 1500 bytes make 3,000,000,000 bytes, more than a signed 32-bit int holds,
// so the byte totals are 64-bit.
constexpr int kPackets = 2000000;
constexpr size_t kPacketSize = 1500;

uint64_t delivered = 0;

const char *bench_name(void *)
{
	return "bench";
}

// The encoder pointer itself serves as the instance data, so nothing is allocated and
// bench_destroy has nothing to free.
void *bench_encoder_create(zub_data_t *, zub_encoder_t *encoder)
{
	return encoder;
}

void bench_destroy(void *) {}

// Succeeds without ever producing a packet; the measured packets come from main, which hands them
// to encoder_deliver_packet directly.
bool bench_encode(void *, struct encoder_frame *, struct encoder_packet *, bool *received)
{
	*received = false;
	return true;
}

// Keeps the output's handle for the start and stop callbacks, which receive only this data
// pointer. Allocated in create and deleted in destroy.
struct Null {
	zub_output_t *output;
};

void *bench_output_create(zub_data_t *, zub_output_t *output)
{
	return new Null{output};
}

void bench_output_destroy(void *data)
{
	delete static_cast<Null *>(data);
}

// Capture begins only if the encoders initialised, because && stops at the first failure.
bool bench_start(void *data)
{
	zub_output_t *output = static_cast<Null *>(data)->output;
	return zub_output_initialize_encoders(output, 0) &&
	       zub_output_begin_data_capture(output, 0);
}

void bench_stop(void *data, uint64_t)
{
	zub_output_end_data_capture(static_cast<Null *>(data)->output);
}

// Adds up sizes without reading the payload, so the type itself costs next to nothing per packet.
void bench_packet(void *, struct encoder_packet *packet)
{
	delivered += packet->size;
}

// The two ids must match the strings main passes when it creates the encoder and the output.
void register_types()
{
	struct zub_encoder_info encoder = {};
	encoder.id = "bench_null";
	encoder.type = ZUB_ENCODER_VIDEO;
	encoder.codec = "h264";
	encoder.get_name = bench_name;
	encoder.create = bench_encoder_create;
	encoder.destroy = bench_destroy;
	encoder.encode = bench_encode;
	zub_register_encoder(&encoder);

	struct zub_output_info output = {};
	output.id = "bench_null_output";
	output.flags = ZUB_OUTPUT_VIDEO | ZUB_OUTPUT_ENCODED;
	output.get_name = bench_name;
	output.create = bench_output_create;
	output.destroy = bench_output_destroy;
	output.start = bench_start;
	output.stop = bench_stop;
	output.encoded_packet = bench_packet;
	zub_register_output(&output);
}

// The packet borrows `bytes` rather than owning it, so the buffer must outlive its use. In the
// 1/30 time base, i = 90 stands for 3 seconds. Only packet 0 is a keyframe.
struct encoder_packet make_packet(uint8_t *bytes, int64_t i)
{
	struct encoder_packet packet = {};
	packet.data = bytes;
	packet.size = kPacketSize;
	packet.pts = packet.dts = i;
	packet.tb_num = 1;
	packet.tb_den = 30;
	packet.type = ZUB_ENCODER_VIDEO;
	packet.keyframe = i == 0;
	return packet;
}

} // namespace

int main()
{
	if (!zub_startup("en-US", nullptr, nullptr))
		return 1;
	register_types();

	struct video_output_info info = {};
	info.name = "bench";
	info.format = VIDEO_FORMAT_I420;
	info.fps_num = 30;
	info.fps_den = 1;
	info.width = 64;
	info.height = 36;
	info.cache_size = 2;
	video_t *video = nullptr;
	video_output_open(&video, &info);

	zub_encoder_t *encoder = zub_video_encoder_create("bench_null", "bench", nullptr, nullptr);
	zub_encoder_set_video(encoder, video);
	zub_output_t *output = zub_output_create("bench_null_output", "bench", nullptr, nullptr);
	zub_output_set_video_encoder(output, encoder);
	if (!zub_output_start(output)) {
		fprintf(stderr, "output did not start\n");
		return 1;
	}

	std::vector<uint8_t> bytes(kPacketSize, 0x41);

	const uint64_t core_start = os_gettime_ns();
	for (int64_t i = 0; i < kPackets; i++) {
		struct encoder_packet packet = make_packet(bytes.data(), i);
		encoder_deliver_packet(encoder, true, true, &packet);
	}
	const double core_s = (double)(os_gettime_ns() - core_start) / 1e9;

	/* The plain path: each packet's record and bytes copied into a vector. */
	std::vector<std::pair<struct encoder_packet, std::vector<uint8_t>>> kept;
	// Room for 1024 entries up front, and clear() keeps that capacity, so the outer vector never
	// regrows while timed. Each packet's own byte vector is still allocated and freed.
	kept.reserve(1024);
	uint64_t copied = 0;
	const uint64_t copy_start = os_gettime_ns();
	for (int64_t i = 0; i < kPackets; i++) {
		struct encoder_packet packet = make_packet(bytes.data(), i);
		kept.emplace_back(packet,
				  std::vector<uint8_t>(packet.data, packet.data + packet.size));
		copied += kept.back().second.size();
		if (kept.size() == 1024)
			kept.clear();
	}
	const double copy_s = (double)(os_gettime_ns() - copy_start) / 1e9;

	zub_output_stop(output);
	// Stopping may finish later than the call returns, so the output is released only once it
	// reports itself inactive.
	while (zub_output_active(output))
		os_sleep_ms(1);
	zub_output_release(output);
	zub_encoder_release(encoder);
	zub_shutdown();
	// The encoder was bound to this video, so it is closed only after the encoder's release and
	// the core's shutdown.
	video_output_close(video);

	const double core_pps = kPackets / core_s;
	const double copy_pps = kPackets / copy_s;
	printf("packets: %d of %zu bytes (delivered %llu bytes, copied %llu bytes)\n", kPackets,
	       kPacketSize, (unsigned long long)delivered, (unsigned long long)copied);
	printf("encoder to output: %.0f packets/s\n", core_pps);
	printf("std::vector copy:  %.0f packets/s\n", copy_pps);
	// Above 1 means the core delivered packets faster than the plain copy took them.
	printf("ratio (encoder to output / vector copy): %.2f\n", core_pps / copy_pps);
	return 0;
}
