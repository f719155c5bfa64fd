/* Raw video output figures: 1080p60 NV12 delivery to one scaling receiver (skipped frames
 * and CPU per frame), the scaling step against ffmpeg's scale filter converting the same
 * frames in the same run, and the U, Y, V, X to NV12 compression throughput. */
#include "media-io/format-conversion.h"
#include "media-io/video-io.h"
#include "media-io/video-scaler.h"
#include "util/bmem.h"
#include "util/platform.h"
#include "peer-process.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Source and receiver share the 16:9 shape, so each side shrinks by 1.5 (1920 to 1280, 1080 to
// 720). run_ffmpeg and make_frames also halve src_h for the chroma plane, so it must stay even.
constexpr uint32_t src_w = 1920, src_h = 1080;
constexpr uint32_t dst_w = 1280, dst_h = 720;
constexpr int distinct_frames = 8;

// The clock picks whose work is counted: the process clock adds up all threads, while the thread
// clock covers only the caller.
double cpu_seconds(clockid_t clock)
{
	struct timespec ts;
	clock_gettime(clock, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

double wall_seconds()
{
	return (double)os_gettime_ns() / 1e9;
}

/* NV12 pictures with a moving gradient, so no two frames are alike. */
std::vector<struct video_frame> make_frames()
{
	std::vector<struct video_frame> frames(distinct_frames);
	for (int i = 0; i < distinct_frames; i++) {
		struct video_frame &f = frames[i];
		video_frame_init(&f, VIDEO_FORMAT_NV12, src_w, src_h);
		// The sum wraps at 256 through the cast. Each picture shifts luma by 9, so the top left
		// byte is 0 in picture 0 and 63 in picture 7.
		for (uint32_t y = 0; y < src_h; y++)
			for (uint32_t x = 0; x < src_w; x++)
				f.data[0][y * f.linesize[0] + x] = (uint8_t)(x + y + i * 9);
		// NV12 keeps U and V interleaved in one plane at half height, so a row is still src_w
		// bytes wide.
		for (uint32_t y = 0; y < src_h / 2; y++)
			for (uint32_t x = 0; x < src_w; x++)
				f.data[1][y * f.linesize[1] + x] = (uint8_t)(x * 3 + y + i * 5);
	}
	return frames;
}

// Only the first plane's pointer is released, which relies on video_frame_init placing both planes
// in one block.
void free_frames(std::vector<struct video_frame> &frames)
{
	for (struct video_frame &f : frames)
		bfree(f.data[0]);
}

// The two CPU figures have different divisors: process time is shared over the output's total,
// producer time over the pictures offered. Process time also contains the producer's share.
struct DeliveryResult {
	uint32_t skipped, total;
	double process_cpu_per_frame_ms;
	double producer_cpu_per_frame_ms;
};

// Adding one byte makes the receiver touch the delivered picture. The sum is atomic because the
// callback need not run on the producer's thread, and its value is not reported.
void on_frame(void *param, struct video_data *frame)
{
	static_cast<std::atomic<uint64_t> *>(param)->fetch_add(frame->data[0][0]);
}

/* Produces frames at 60 per second (or as fast as possible when paced is false) into a
 * 1080p NV12 output with one receiver asking for 720p I420. */
DeliveryResult run_delivery(const std::vector<struct video_frame> &frames, int count, bool paced)
{
	struct video_output_info info = {};
	info.name = "bench";
	info.format = VIDEO_FORMAT_NV12;
	info.fps_num = 60;
	info.fps_den = 1;
	info.width = src_w;
	info.height = src_h;
	info.cache_size = 16;
	info.colorspace = VIDEO_CS_709;
	info.range = VIDEO_RANGE_PARTIAL;
	video_t *video = nullptr;
	if (video_output_open(&video, &info) != VIDEO_OUTPUT_SUCCESS) {
		fprintf(stderr, "video_output_open failed\n");
		exit(1);
	}
	std::atomic<uint64_t> sink{0};
	// Range and colour space equal the source's, so the conversion changes only the size and the
	// chroma layout.
	const struct video_scale_info to_720p = {VIDEO_FORMAT_I420, dst_w, dst_h,
						 VIDEO_RANGE_PARTIAL, VIDEO_CS_709};
	video_output_connect(video, &to_720p, on_frame, &sink);

	const uint64_t interval = video_output_get_frame_time(video);
	const double cpu0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
	const double thread0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
	// Timestamps are the start time plus i intervals, about 16.67 ms apart at 60 fps, in both
	// modes; pacing changes only when pictures are offered.
	uint64_t next = os_gettime_ns();
	for (int i = 0; i < count; i++) {
		struct video_frame f;
		if (video_output_lock_frame(video, &f, 1, next)) {
			video_frame_copy(&f, &frames[i % distinct_frames], VIDEO_FORMAT_NV12,
					 src_h);
			video_output_unlock_frame(video);
		}
		// This advances even when no frame could be locked, so a dropped picture leaves a gap
		// instead of shifting later timestamps.
		next += interval;
		// Sleeping to an absolute time keeps one late wake-up from delaying all the following
		// frames.
		if (paced)
			os_sleepto_ns(next);
	}
	// The output may still be working through queued frames, so the CPU clocks are read only once
	// its counter reaches count. There is no time limit: the loop depends on the counter getting
	// there even after skipped frames.
	while (video_output_get_total_frames(video) < (uint32_t)count)
		os_sleep_ms(1);
	const double producer = cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
	const double process = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;

	DeliveryResult r;
	r.skipped = video_output_get_skipped_frames(video);
	r.total = video_output_get_total_frames(video);
	r.process_cpu_per_frame_ms = process * 1000 / r.total;
	r.producer_cpu_per_frame_ms = producer * 1000 / count;
	// The receiver holds a pointer to the local sink, so it must be disconnected before this
	// function returns.
	video_output_disconnect(video, on_frame, &sink);
	video_output_close(video);
	return r;
}

/* CPU seconds of our scaler converting count frames 1080p NV12 -> 720p I420. */
double run_scaler(const std::vector<struct video_frame> &frames, int count)
{
	const struct video_scale_info src = {VIDEO_FORMAT_NV12, src_w, src_h, VIDEO_RANGE_PARTIAL,
					     VIDEO_CS_709};
	const struct video_scale_info dst = {VIDEO_FORMAT_I420, dst_w, dst_h, VIDEO_RANGE_PARTIAL,
					     VIDEO_CS_709};
	video_scaler_t *scaler = nullptr;
	if (video_scaler_create(&scaler, &dst, &src, VIDEO_SCALE_FAST_BILINEAR) != 0) {
		fprintf(stderr, "video_scaler_create failed\n");
		exit(1);
	}
	struct video_frame out;
	video_frame_init(&out, VIDEO_FORMAT_I420, dst_w, dst_h);

	// Creating the scaler and allocating the output stay outside the timed part, and one output
	// picture is overwritten on every pass.
	const double t0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
	for (int i = 0; i < count; i++) {
		const struct video_frame &in = frames[i % distinct_frames];
		video_scaler_scale(scaler, out.data, out.linesize, in.data, in.linesize);
	}
	const double cpu = cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - t0;
	bfree(out.data[0]);
	video_scaler_destroy(scaler);
	return cpu;
}

/* CPU seconds (user + system) of ffmpeg reading count raw NV12 frames from a pipe and
 * writing them through the filter vf as raw out_format to /dev/null; -1 when it fails. */
double run_ffmpeg(const std::vector<struct video_frame> &frames, int count, const std::string &vf,
		  const std::string &out_format)
{
	const std::string size = std::to_string(src_w) + "x" + std::to_string(src_h);
	// ffmpeg applies options to the file that follows them, so the thread limit is given once for
	// the input and once for the output, with a separate one for filters. This keeps the
	// comparison with the single-threaded scaler loop fair.
	std::vector<std::string> args = {"ffmpeg",   "-hide_banner", "-loglevel", "error",
					 "-nostdin", "-threads",     "1",         "-filter_threads",
					 "1",        "-f",           "rawvideo",  "-pix_fmt",
					 "nv12",     "-s",           size,        "-r",
					 "60",       "-i",           "pipe:0",    "-vf",
					 vf,         "-pix_fmt",     "yuv420p",   "-threads",
					 "1",        "-f",           "rawvideo",  "-y",
					 "/dev/null"};
	peer::Options options;
	options.timeout_ms = 600000;
	options.feed_stdin = [&frames, count](int fd) {
		for (int i = 0; i < count; i++) {
			const struct video_frame &f = frames[i % distinct_frames];
			// The planes are sent as solid blocks of 2,073,600 and 1,036,800 bytes, which is right
			// only while linesize equals src_w, with no padding between rows.
			const size_t sizes[2] = {(size_t)src_w * src_h, (size_t)src_w * src_h / 2};
			for (int p = 0; p < 2; p++) {
				size_t done = 0;
				// A pipe may accept fewer bytes than offered, so the rest is sent again from where
				// the last write stopped. An error ends the feeding early.
				while (done < sizes[p]) {
					const ssize_t n =
					    write(fd, f.data[p] + done, sizes[p] - done);
					if (n <= 0)
						return;
					done += (size_t)n;
				}
			}
		}
	};
	const peer::Result r = peer::run(args, options);
	return r.ok() ? r.cpu_seconds : -1;
}

/* GB/s of packed U, Y, V, X input compressed to NV12 at 1080p. */
double run_compress(int count)
{
	const uint32_t in_linesize = src_w * 4;
	std::vector<uint8_t> input((size_t)in_linesize * src_h + 64);
	// The multiplication scatters the index and the cast keeps bits 24 to 31, so byte 1 becomes
	// 158 and byte 2 becomes 60.
	for (size_t i = 0; i < input.size(); i++)
		input[i] = (uint8_t)(i * 2654435761u >> 24);
	struct video_frame out;
	video_frame_init(&out, VIDEO_FORMAT_NV12, src_w, src_h);

	const double t0 = wall_seconds();
	for (int i = 0; i < count; i++)
		compress_uyvx_to_nv12(input.data(), in_linesize, 0, src_h, out.data, out.linesize);
	const double seconds = wall_seconds() - t0;
	bfree(out.data[0]);
	// Only input bytes count: a picture is 7680 x 1080 = 8,294,400 bytes, so 300 of them in one
	// second would give about 2.49 GB/s.
	return (double)in_linesize * src_h * count / seconds / 1e9;
}

} // namespace

int main()
{
	std::vector<struct video_frame> frames = make_frames();

	printf("1080p60 NV12 output, one receiver scaled to 720p I420:\n");
	// 300 frames at 60 per second make this run last about five seconds.
	const DeliveryResult paced = run_delivery(frames, 300, true);
	printf("  paced at 60 fps:   %u frames, %u skipped, %.3f ms CPU per frame "
	       "(producer copy %.3f ms)\n",
	       paced.total, paced.skipped, paced.process_cpu_per_frame_ms,
	       paced.producer_cpu_per_frame_ms);
	const DeliveryResult burst = run_delivery(frames, 300, false);
	printf("  unpaced burst:     %u deliveries (repeats included), %u skipped, %.3f ms CPU per "
	       "delivery\n",
	       burst.total, burst.skipped, burst.process_cpu_per_frame_ms);

	const int count = 240;
	const double ours = run_scaler(frames, count);
	const double ffmpeg_scale = run_ffmpeg(frames, count,
					       "scale=" + std::to_string(dst_w) + ":" +
						   std::to_string(dst_h) + ":flags=fast_bilinear",
					       "yuv420p");
	const double ffmpeg_copy = run_ffmpeg(frames, count, "null", "nv12");
	printf("Scaling %d frames 1080p NV12 -> 720p I420, fast bilinear, one thread:\n", count);
	printf("  video_scaler_scale:          %.3f ms CPU per frame\n", ours * 1000 / count);
	// A failed run returns -1, which must not reach the subtraction below: 2 s less -1 would show
	// as 3 s.
	if (ffmpeg_scale < 0 || ffmpeg_copy < 0) {
		printf("  ffmpeg: could not run\n");
	} else {
		const double filter = ffmpeg_scale - ffmpeg_copy;
		printf("  ffmpeg -vf scale (process):  %.3f ms CPU per frame\n",
		       ffmpeg_scale * 1000 / count);
		printf("  ffmpeg pass-through (I/O):   %.3f ms CPU per frame\n",
		       ffmpeg_copy * 1000 / count);
		printf("  ratio ffmpeg process / ours:         %.2f\n", ffmpeg_scale / ours);
		printf("  ratio ffmpeg minus pass-through / ours: %.2f\n", filter / ours);
	}

	printf("compress_uyvx_to_nv12 at 1080p: %.2f GB/s of input\n", run_compress(300));
	free_frames(frames);
	return 0;
}
