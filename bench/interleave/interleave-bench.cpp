/* Packets per second through the interleaver: two outputs (a stream and a recording),
 * each with its own video track and the same six audio tracks, fed one timeline in
 * arrival order with video 50 ms behind audio; next to a std::priority_queue ordering
 * the same packets (shared copies, video first on equal times) in the same run. */
#include "zub-encoder-internal.h"
#include "zub-output-internal.h"
#include "util/platform.h"

#include <algorithm>
#include <cstdio>
#include <queue>
#include <vector>

namespace
{

// Stream time, not running time: 600 s make 18000 frames per video track and 28125 blocks per
// audio track.
constexpr int kSeconds = 600;
constexpr size_t kTracks = 6;
constexpr size_t kVideoSize = 1500;
constexpr size_t kAudioSize = 400;
// Delays only the arrival of a video packet; its clock_dts_us stays unshifted, so the queues have
// to put it back before audio that arrived earlier.
constexpr int64_t kVideoLatencyUs = 50000;

uint64_t handed = 0;

const char *bench_name(void *)
{
	return "bench";
}

void *bench_encoder_create(zub_data_t *, zub_encoder_t *encoder)
{
	return encoder;
}

void bench_destroy(void *) {}

// Never yields a packet: all packets come from make_timeline.
bool bench_encode(void *, struct encoder_frame *, struct encoder_packet *, bool *received)
{
	*received = false;
	return true;
}

// Matches the 1024-sample steps of the audio packets in make_timeline.
size_t bench_frame_size(void *)
{
	return 1024;
}

void *bench_output_create(zub_data_t *, zub_output_t *output)
{
	return output;
}

// The outputs are never started; main raises data_active itself instead.
bool bench_start(void *)
{
	return false;
}

void bench_stop(void *, uint64_t) {}

// Only counts, so the measured time holds next to nothing of the output's own work.
void bench_packet(void *, struct encoder_packet *)
{
	handed++;
}

void register_types()
{
	struct zub_encoder_info encoder = {};
	encoder.get_name = bench_name;
	encoder.create = bench_encoder_create;
	encoder.destroy = bench_destroy;
	encoder.encode = bench_encode;
	encoder.id = "bench_video";
	encoder.type = ZUB_ENCODER_VIDEO;
	encoder.codec = "h264";
	zub_register_encoder(&encoder);
	// The struct is reused for the second type: id, type and codec are replaced, the callbacks
	// stay, and only the audio type gets a frame size.
	encoder.id = "bench_audio";
	encoder.type = ZUB_ENCODER_AUDIO;
	encoder.codec = "aac";
	encoder.get_frame_size = bench_frame_size;
	zub_register_encoder(&encoder);

	struct zub_output_info output = {};
	output.id = "bench_av";
	output.flags = ZUB_OUTPUT_AV | ZUB_OUTPUT_ENCODED | ZUB_OUTPUT_MULTI_TRACK;
	output.get_name = bench_name;
	output.create = bench_output_create;
	output.destroy = bench_destroy;
	output.start = bench_start;
	output.stop = bench_stop;
	output.encoded_packet = bench_packet;
	zub_register_output(&output);
}

struct Arrival {
	// Arrival time, the sort key; for video it is 50 ms later than the packet's own clock time.
	int64_t at_us;
	size_t output; /* which output's video, or every output for audio */
	struct encoder_packet packet;
};

/* Video frames at 30 fps for each output and 1024-sample blocks at 48 kHz for each
 * audio track, in arrival order. */
std::vector<Arrival> make_timeline(zub_encoder_t *video[2], zub_encoder_t *audio[kTracks],
				   uint8_t *bytes)
{
	std::vector<Arrival> timeline;
	const int64_t base = 10000000;
	for (size_t o = 0; o < 2; o++) {
		for (int64_t n = 0; n < kSeconds * 30; n++) {
			struct encoder_packet p = {};
			// All packets point into the same buffer, which must outlive the timeline; audio uses
			// its first 400 bytes.
			p.data = bytes;
			p.size = kVideoSize;
			p.type = ZUB_ENCODER_VIDEO;
			p.pts = p.dts = n;
			p.tb_num = 1;
			p.tb_den = 30;
			p.keyframe = n % 60 == 0;
			// Multiplying before dividing keeps the rounding under a microsecond without
			// accumulating it: frame 1 is at base + 33333 and arrives at base + 83333.
			p.clock_dts_us = base + n * 1000000 / 30;
			p.encoder = video[o];
			timeline.push_back({p.clock_dts_us + kVideoLatencyUs, o, p});
		}
	}
	for (size_t t = 0; t < kTracks; t++) {
		for (int64_t k = 0; k < (int64_t)kSeconds * 48000 / 1024; k++) {
			struct encoder_packet p = {};
			p.data = bytes;
			p.size = kAudioSize;
			p.type = ZUB_ENCODER_AUDIO;
			p.pts = p.dts = k * 1024;
			p.tb_num = 1;
			p.tb_den = 48000;
			p.clock_dts_us = base + k * 1024 * 1000000 / 48000;
			p.encoder = audio[t];
			// Output 2 is no index but the mark for both outputs, which the feeding loops test
			// for.
			timeline.push_back({p.clock_dts_us, 2, p});
		}
	}
	// The two video tracks have identical times, so ties are certain; a stable sort keeps them in
	// the order built, output 0 first, then output 1, then audio by track.
	std::stable_sort(timeline.begin(), timeline.end(),
			 [](const Arrival &a, const Arrival &b) { return a.at_us < b.at_us; });
	return timeline;
}

// std::priority_queue keeps its greatest element on top, so ordering by "later" brings the
// earliest packet up. At equal times audio counts as later than video, so video leaves first.
struct Later {
	bool operator()(const encoder_packet &a, const encoder_packet &b) const
	{
		if (a.clock_dts_us != b.clock_dts_us)
			return a.clock_dts_us > b.clock_dts_us;
		return a.type != ZUB_ENCODER_VIDEO && b.type == ZUB_ENCODER_VIDEO;
	}
};

using packet_heap = std::priority_queue<encoder_packet, std::vector<encoder_packet>, Later>;

/* Keeps the heap at the backlog the interleaver holds, releasing what it pops. */
void heap_push(packet_heap &heap, const struct encoder_packet &packet, size_t backlog,
	       uint64_t *popped)
{
	// The heap owns this duplicate; each one is released once, after it has been popped.
	struct encoder_packet copy;
	zub_duplicate_encoder_packet(&copy, &packet);
	heap.push(copy);
	while (heap.size() > backlog) {
		// Copied out before pop, which destroys the element top() refers to.
		struct encoder_packet top = heap.top();
		heap.pop();
		zub_encoder_packet_release(&top);
		(*popped)++;
	}
}

} // namespace

int main()
{
	if (!zub_startup("en-US", nullptr, nullptr))
		return 1;
	register_types();

	zub_encoder_t *video[2];
	zub_encoder_t *audio[kTracks];
	zub_output_t *outputs[2];
	for (size_t o = 0; o < 2; o++) {
		video[o] = zub_video_encoder_create("bench_video", "v", nullptr, nullptr);
		outputs[o] =
		    zub_output_create("bench_av", o ? "recording" : "stream", nullptr, nullptr);
	}
	// The six audio encoders are shared by both outputs, while each output has its own video
	// encoder.
	for (size_t t = 0; t < kTracks; t++)
		audio[t] = zub_audio_encoder_create("bench_audio", "a", nullptr, t, nullptr);
	for (size_t o = 0; o < 2; o++) {
		zub_output_set_video_encoder(outputs[o], video[o]);
		for (size_t t = 0; t < kTracks; t++)
			zub_output_set_audio_encoder(outputs[o], audio[t], t);
		/* Packets are handed in directly, as the encoders would. */
		__atomic_store_n(&outputs[o]->data_active, true, __ATOMIC_RELEASE);
	}

	std::vector<uint8_t> bytes(kVideoSize, 0x41);
	std::vector<Arrival> timeline = make_timeline(video, audio, bytes.data());

	// Video goes to one output and audio to both: 2 x 18000 + 2 x 6 x 28125 = 373500 packets fed.
	uint64_t fed = 0;
	const uint64_t core_start = os_gettime_ns();
	for (Arrival &a : timeline) {
		for (size_t o = 0; o < 2; o++) {
			if (a.output == o || a.output == 2) {
				output_on_interleaved_packet(outputs[o], &a.packet);
				fed++;
			}
		}
	}
	const double core_s = (double)(os_gettime_ns() - core_start) / 1e9;
	// What the interleaver still holds after the feed, the larger of the two outputs, becomes the
	// heap's size limit, so both methods order against a similar depth. It must be read before the
	// outputs are released.
	size_t backlog = 0;
	for (size_t o = 0; o < 2; o++)
		backlog = std::max(backlog, outputs[o]->interleaved_packets.num);

	packet_heap heaps[2];
	uint64_t popped = 0;
	const uint64_t heap_start = os_gettime_ns();
	for (Arrival &a : timeline) {
		for (size_t o = 0; o < 2; o++) {
			if (a.output == o || a.output == 2)
				heap_push(heaps[o], a.packet, backlog, &popped);
		}
	}
	// Stops before the drain below, just as the interleaver's leftovers are not in its time.
	const double heap_s = (double)(os_gettime_ns() - heap_start) / 1e9;
	for (packet_heap &heap : heaps) {
		while (!heap.empty()) {
			struct encoder_packet top = heap.top();
			heap.pop();
			zub_encoder_packet_release(&top);
		}
	}

	// Feeding is switched off before the outputs go, and each output is released before the
	// encoders it uses.
	for (size_t o = 0; o < 2; o++) {
		__atomic_store_n(&outputs[o]->data_active, false, __ATOMIC_RELEASE);
		zub_output_release(outputs[o]);
		zub_encoder_release(video[o]);
	}
	for (zub_encoder_t *encoder : audio)
		zub_encoder_release(encoder);
	zub_shutdown();

	// Both rates share the same packet count, so their ratio is heap time over interleaver time:
	// 0.2 s against 0.1 s gives 2.00, the interleaver being twice as fast.
	const double core_pps = (double)fed / core_s;
	const double heap_pps = (double)fed / heap_s;
	printf("packets fed: %llu (%d s of 2 video tracks, %zu audio tracks, 2 outputs)\n",
	       (unsigned long long)fed, kSeconds, kTracks);
	printf("handed to the types: %llu (still queued at the end: %zu per output at most)\n",
	       (unsigned long long)handed, backlog);
	printf("interleaver:         %.0f packets/s\n", core_pps);
	printf("std::priority_queue: %.0f packets/s (popped %llu)\n", heap_pps,
	       (unsigned long long)popped);
	printf("ratio (interleaver / priority_queue): %.2f\n", core_pps / heap_pps);
	return 0;
}
