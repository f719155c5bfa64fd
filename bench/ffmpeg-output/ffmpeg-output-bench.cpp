/* Speed of the FFmpeg output's lossless recording path and of the SVT-AV1 encoder type
 * against the ffmpeg program doing the same work on the same raw frames.
 *
 * Usage: bench-ffmpeg-output [frames]
 * Makes <frames> raw 1280x720 I420 frames and the matching 16-bit stereo sound once with
 * ffmpeg, then:
 *  - lossless: our output's encode-and-mux path (utvideo, pcm_s16le, AVI into a file)
 *    against `ffmpeg -c:v utvideo -c:a pcm_s16le -f avi`;
 *  - SVT-AV1: our encoder type (preset 10, CBR 2500 kbit/s, 2 s keyframes) against
 *    `ffmpeg -c:v libsvtav1` with the same options;
 * and prints both frame rates and their ratio.  The ffmpeg figures include its start-up
 * and reading the raw files; ours start from frames in memory.  Our AV1 run is fed until
 * every picture came out (the encoder type has no end-of-stream call), so it encodes a
 * little more than ffmpeg does. */
#include "ffmpeg-av1.h"
#include "ffmpeg-media.h"
#include "ffmpeg-output-internal.h"
#include "peer-process.h"

#include "media-io/video-io.h"
#include "util/base.h"
#include "util/platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Makes raw frames and sound once, then times four runs over them: in-process lossless, the ffmpeg
// program lossless, in-process AV1, and ffmpeg AV1. main loads the raw files into memory before
// any clock starts. The in-process runs walk those buffers by plane offset, while the ffmpeg runs
// read the same data from the files. Each run gives back its seconds, or -1 on a failure, and
// report turns a pair into frame rates. The core has to be started before the in-process runs and
// shut down after them.
const char *ffmpeg_text(const char *key)
{
	return key;
}

namespace
{

constexpr uint32_t W = 1280;
constexpr uint32_t H = 720;
constexpr uint32_t FPS = 30;
// I420 holds a full-size luma plane and two chroma planes of a quarter size each: 1280 * 720 * 3 /
// 2 = 1382400 bytes.
constexpr size_t FRAME_BYTES = W * H * 3 / 2;
constexpr size_t SAMPLES_PER_FRAME = 48000 / FPS;
// Each stereo sample takes 4 bytes, two channels of 16 bits, so a picture's share of sound is 1600
// samples or 6400 bytes.
constexpr size_t AUDIO_BYTES = SAMPLES_PER_FRAME * 4;

void quiet_log(int, const char *, va_list, void *) {}

bool run(const std::vector<std::string> &args)
{
	return peer::run(args, 600000).ok();
}

double seconds_since(uint64_t start)
{
	return (double)(os_gettime_ns() - start) / 1e9;
}

// Fills out to the size it already has, so the caller must size it first. A shorter file counts as
// a failure; bytes past that size are left unread.
bool read_file(const char *path, std::vector<uint8_t> &out)
{
	FILE *f = fopen(path, "rb");
	bool ok = f && fread(out.data(), 1, out.size(), f) == out.size();
	if (f)
		fclose(f);
	return ok;
}

// Muxes the queued packets on the calling thread, so the file writing falls inside the measured
// time. av_interleaved_write_frame takes over the packet's data, which leaves only the packet
// structure for av_packet_free. Setting num to 0 keeps the array's memory for the next frame.
void write_queued(struct ffmpeg_output_instance *out)
{
	for (size_t i = 0; i < out->packets.num; i++) {
		av_interleaved_write_frame(out->ff_data.output, out->packets.array[i]);
		av_packet_free(&out->packets.array[i]);
	}
	out->packets.num = 0;
}

/* Our lossless path: encode every picture and its sound, mux into an AVI file. */
double lossless_ours(const std::vector<uint8_t> &video, const std::vector<uint8_t> &audio,
		     int frames, const std::string &target)
{
	// The instance is built by hand, so its locks and semaphore must be initialised here before
	// any output call gets it.
	struct ffmpeg_output_instance out = {};
	pthread_mutex_init(&out.write_mutex, nullptr);
	pthread_rwlock_init(&out.data_lock, nullptr);
	os_sem_init(&out.write_sem, 0);

	struct ffmpeg_output_config c;
	c.url = target;
	c.format_name = "avi";
	c.video_encoder = "utvideo";
	c.audio_encoder = "pcm_s16le";
	c.format = AV_PIX_FMT_YUV420P;
	c.color_range = AVCOL_RANGE_MPEG;
	c.color_primaries = AVCOL_PRI_BT709;
	c.color_trc = AVCOL_TRC_BT709;
	c.colorspace = AVCOL_SPC_BT709;
	c.width = c.scale_width = W;
	c.height = c.scale_height = H;
	c.audio_mixes = 1;
	c.audio_mix_count = 1;
	c.video_info.format = VIDEO_FORMAT_I420;
	c.video_info.fps_num = FPS;
	c.video_info.fps_den = 1;
	c.has_video_info = true;
	c.audio_info.samples_per_sec = 48000;
	c.audio_info.speakers = SPEAKERS_STEREO;
	c.has_audio_info = true;

	// Opening the encoders and the file is part of the measured time, since ffmpeg's figure
	// includes its own set-up too.
	const uint64_t start = os_gettime_ns();
	if (!ffmpeg_data_init(&out.ff_data, &c))
		return -1;
	for (int n = 0; n < frames; n++) {
		// The const_cast is there because the frame's plane pointers are not const.
		uint8_t *base = const_cast<uint8_t *>(video.data()) + (size_t)n * FRAME_BYTES;
		struct video_data frame = {};
		frame.data[0] = base;
		frame.data[1] = base + W * H;
		// The second chroma plane follows luma and the first chroma plane: 921600 + 230400 =
		// 1152000 = W * H * 5 / 4.
		frame.data[2] = base + W * H * 5 / 4;
		frame.linesize[0] = W;
		frame.linesize[1] = frame.linesize[2] = W / 2;
		// Nanoseconds starting at 1, so no frame has the timestamp 0: frame 1 gets 33333334. The
		// multiplication comes before the division, so rounding does not add up over the frames.
		frame.timestamp = 1 + (uint64_t)n * 1000000000 / FPS;
		receive_video(&out, &frame);

		struct audio_data sound = {};
		sound.data[0] = const_cast<uint8_t *>(audio.data()) + (size_t)n * AUDIO_BYTES;
		sound.frames = SAMPLES_PER_FRAME;
		// Sound and picture of one step share a timestamp, and 1600 samples last exactly one
		// picture, so the two streams stay aligned.
		sound.timestamp = frame.timestamp;
		ffmpeg_output_raw_audio2(&out, 0, &sound);
		write_queued(&out);
	}
	// Packets still held by the encoders reach the queue only here, so a second write_queued must
	// follow before the queue and the muxer are freed.
	ffmpeg_output_flush_encoders(&out);
	write_queued(&out);
	da_free(out.packets);
	ffmpeg_data_free(&out.ff_data);
	const double seconds = seconds_since(start);

	os_sem_destroy(out.write_sem);
	pthread_rwlock_destroy(&out.data_lock);
	pthread_mutex_destroy(&out.write_mutex);
	return seconds;
}

// Raw files carry no header, so size, pixel format, rate and channel count must stand before the
// -i they describe. They are literals and have to be changed together with W, H and FPS.
double lossless_ffmpeg(const std::string &video, const std::string &audio,
		       const std::string &target)
{
	const uint64_t start = os_gettime_ns();
	const bool ok = run({"ffmpeg",   "-hide_banner", "-loglevel", "error", "-y",       "-f",
			     "rawvideo", "-pix_fmt",     "yuv420p",   "-s",    "1280x720", "-r",
			     "30",       "-i",           video,       "-f",    "s16le",    "-ar",
			     "48000",    "-ac",          "2",         "-i",    audio,      "-c:v",
			     "utvideo",  "-c:a",         "pcm_s16le", "-f",    "avi",      target});
	return ok ? seconds_since(start) : -1;
}

/* The AV1 queue check reads this clock: it keeps pace with the pictures fed. */
uint64_t fed_clock_ns = 1;
uint64_t fed_clock(void)
{
	return fed_clock_ns;
}

// Feeds pictures until as many packets as frames have come out. A result other than that exact
// count, after an encode error or at the feeding limit, gives -1.
double svt_ours(const std::vector<uint8_t> &raw, int frames)
{
	video_t *video = nullptr;
	struct video_output_info vi = {};
	vi.name = "bench video";
	vi.format = VIDEO_FORMAT_I420;
	vi.fps_num = FPS;
	vi.fps_den = 1;
	vi.width = W;
	vi.height = H;
	vi.cache_size = 2;
	vi.colorspace = VIDEO_CS_709;
	vi.range = VIDEO_RANGE_PARTIAL;
	if (video_output_open(&video, &vi) != VIDEO_OUTPUT_SUCCESS)
		return -1;
	// Only the preset and the keyframe interval are set here; the other options come from the
	// encoder's defaults.
	zub_data_t *settings = zub_data_create();
	av1_get_defaults(settings);
	zub_data_set_int(settings, "preset", 10);
	zub_data_set_int(settings, "keyint_sec", 2);
	zub_encoder_t *encoder = zub_video_encoder_create("bench_av1", "bench", settings, nullptr);
	zub_encoder_set_video(encoder, video);
	// The clock is installed before the encoder is created and taken away only after it is
	// destroyed.
	av1_set_clock(fed_clock);

	const uint64_t start = os_gettime_ns();
	void *instance = svt_av1_create(settings, encoder);
	int packets = 0;
	// Pictures are reused from the start once the raw ones run out, while pts keeps rising. With
	// 150 frames, n = 150 sends picture 0 again with pts 150, and feeding gives up after 600
	// pictures.
	for (int n = 0; instance && packets < frames && n < frames * 4; n++) {
		uint8_t *base =
		    const_cast<uint8_t *>(raw.data()) + (size_t)(n % frames) * FRAME_BYTES;
		struct encoder_frame frame = {};
		frame.data[0] = base;
		frame.data[1] = base + W * H;
		frame.data[2] = base + W * H * 5 / 4;
		frame.linesize[0] = W;
		frame.linesize[1] = frame.linesize[2] = W / 2;
		frame.frames = 1;
		frame.pts = n;
		// Moves the clock to this picture's time before the encode call, so time advances by
		// picture and not by how fast the machine runs.
		fed_clock_ns = 1 + (uint64_t)n * 1000000000 / FPS;
		struct encoder_packet packet = {};
		bool received = false;
		if (!av1_encode(instance, &frame, &packet, &received))
			break;
		packets += received;
	}
	av1_destroy(instance);
	const double seconds = seconds_since(start);
	av1_set_clock(nullptr);
	zub_encoder_release(encoder);
	zub_data_release(settings);
	video_output_close(video);
	return packets == frames ? seconds : -1;
}

// The null muxer throws the packets away, so no file writing is timed. A keyframe distance of 60
// pictures at 30 fps equals the 2 seconds set in svt_ours.
double svt_ffmpeg(const std::string &video)
{
	const uint64_t start = os_gettime_ns();
	const bool ok =
	    run({"ffmpeg",   "-hide_banner", "-loglevel", "error",     "-f",       "rawvideo",
		 "-pix_fmt", "yuv420p",      "-s",        "1280x720",  "-r",       "30",
		 "-i",       video,          "-c:v",      "libsvtav1", "-preset",  "10",
		 "-rc",      "cvbr",         "-b:v",      "2500k",     "-minrate", "2500k",
		 "-bufsize", "2500k",        "-g",        "60",        "-flags",   "+global_header",
		 "-f",       "null",         "-"});
	return ok ? seconds_since(start) : -1;
}

void report(const char *what, int frames, double ours, double theirs)
{
	// Catches the -1 of a failed run and also a zero time, which would divide by zero below.
	if (ours <= 0 || theirs <= 0) {
		printf("%s: a run failed\n", what);
		return;
	}
	// Both runs cover the same frames, so the ratio is their seconds over ours. For 150 frames in
	// 1.5 s and 3 s it prints 100 fps, 50 fps and 2.00; above 1 means ours was faster.
	const double ours_fps = frames / ours, theirs_fps = frames / theirs;
	printf("%s: ours %.1f fps, ffmpeg %.1f fps, ratio (ours / ffmpeg) %.2f\n", what, ours_fps,
	       theirs_fps, ours_fps / theirs_fps);
}

} // namespace

int main(int argc, char **argv)
{
	// atoi gives 0 for text that is not a number, so that ends in the usage message as well.
	const int frames = argc > 1 ? atoi(argv[1]) : 150;
	if (frames <= 0) {
		fprintf(stderr, "usage: %s [frames]\n", argv[0]);
		return 2;
	}

	// A name prefix, not a folder; the process id keeps runs at the same time from sharing files.
	const std::string dir = "/tmp/bench-ffmpeg-output-" + std::to_string(getpid());
	const std::string video_path = dir + "-video.yuv", audio_path = dir + "-audio.raw";
	const std::string ours_avi = dir + "-ours.avi", theirs_avi = dir + "-ffmpeg.avi";
	// The sound's length follows from the frame count: 150 frames are 5 s, or 240000 samples and
	// 960000 bytes, which is 150 * AUDIO_BYTES.
	const bool made =
	    run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
		 "testsrc2=size=1280x720:rate=30", "-frames:v", std::to_string(frames), "-pix_fmt",
		 "yuv420p", "-f", "rawvideo", video_path}) &&
	    run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
		 "sine=frequency=440:sample_rate=48000", "-ac", "2", "-t",
		 std::to_string((double)frames / FPS), "-f", "s16le", audio_path});
	std::vector<uint8_t> video((size_t)frames * FRAME_BYTES),
	    audio((size_t)frames * AUDIO_BYTES);
	if (!made || !read_file(video_path.c_str(), video) ||
	    !read_file(audio_path.c_str(), audio)) {
		fprintf(stderr, "could not make the raw media with ffmpeg\n");
		return 1;
	}

	base_set_log_handler(quiet_log, nullptr);
	av_log_set_level(AV_LOG_QUIET);
	profiler_name_store_t *names = profiler_name_store_create();
	if (!zub_startup("en-US", nullptr, names)) {
		fprintf(stderr, "the core did not start\n");
		return 1;
	}

	printf("frames: %d at 1280x720, 30 fps\n", frames);
	// C++ does not fix which of these two argument calls runs first; each one takes its own start
	// time.
	report("lossless AVI (utvideo, pcm_s16le)", frames,
	       lossless_ours(video, audio, frames, ours_avi),
	       lossless_ffmpeg(video_path, audio_path, theirs_avi));
	report("SVT-AV1 (preset 10, CBR 2500 kbit/s)", frames, svt_ours(video, frames),
	       svt_ffmpeg(video_path));

	// The name store was handed to the core at start-up, so it is freed only after the shutdown.
	zub_shutdown();
	profiler_name_store_free(names);
	for (const std::string &path : {video_path, audio_path, ours_avi, theirs_avi})
		unlink(path.c_str());
	return 0;
}
