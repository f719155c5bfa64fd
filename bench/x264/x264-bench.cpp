/* Encoding speed of the x264 encoder against ffmpeg's libx264 on the same raw frames.
 *
 * Usage: bench-x264 [frames] [threads]
 * Makes <frames> raw 1280x720 NV12 frames once with ffmpeg into a temporary file, encodes
 * them with the encoder's own session (veryfast, CBR 2500 kbit/s, 2 s keyframes) and then
 * with `ffmpeg -c:v libx264` at the same preset, rate and thread count, and prints both
 * frame rates and their ratio. */
#include "x264-session.h"
#include "peer-process.h"

#include "util/base.h"
#include "util/platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// The ffmpeg source string and the printed summary in main() spell out 1280x720 and rate 30 as
// text, so a change here must be made there too.
constexpr uint32_t W = 1280;
constexpr uint32_t H = 720;
constexpr uint32_t FPS = 30;
// NV12 holds a full-size luma plane and a chroma plane half as large: 1280 * 720 * 3 / 2 = 1382400
// bytes for one frame.
constexpr size_t FRAME_BYTES = W * H * 3 / 2;

bool run(const std::vector<std::string> &args)
{
	return peer::run(args, 600000).ok();
}

// Drops each message. main() installs it before the timed encodes, so that printing log lines
// takes no time from the measurement.
void quiet_log(int, const char *, va_list, void *) {}

/* Seconds our session takes for all frames, including what x264 still holds at the end. */
double encode_ours(const std::vector<uint8_t> &raw, int frames, int threads, size_t *bytes)
{
	// settings.x264opts points into this string, so it must stay alive and unchanged while the
	// settings are in use.
	std::string opts = "threads=" + std::to_string(threads);
	struct x264_settings settings = {};
	settings.rate_control = "CBR";
	settings.bitrate = 2500;
	// One second of data at the set bit rate, the same as -maxrate and -bufsize in
	// encode_ffmpeg().
	settings.buffer_size = 2500;
	settings.crf = 23;
	settings.keyint_sec = 2;
	settings.preset = "veryfast";
	settings.profile = "";
	settings.tune = "";
	settings.x264opts = opts.c_str();
	struct x264_video_setup video = {VIDEO_FORMAT_NV12,  W, H, FPS, 1, VIDEO_CS_709,
					 VIDEO_RANGE_PARTIAL};
	struct x264_session session;
	if (!x264_session_open(&session, "bench", &settings, &video))
		return -1;

	*bytes = 0;
	// The clock starts after the session is open, so set-up is not counted here, while the ffmpeg
	// figure includes its whole process.
	uint64_t start = os_gettime_ns();
	for (int n = 0; n < frames; n++) {
		uint8_t *base = const_cast<uint8_t *>(raw.data()) + (size_t)n * FRAME_BYTES;
		// The chroma plane starts after the 921600 luma bytes. Its rows are also 1280 bytes long,
		// 640 pairs of two bytes, hence the equal line sizes.
		uint8_t *planes[2] = {base, base + W * H};
		uint32_t linesizes[2] = {W, W};
		struct x264_session_packet packet;
		bool received = false;
		if (!x264_session_encode(&session, planes, linesizes, n, &packet, &received))
			return -1;
		// A call may take a frame in without giving a packet back; the loop below collects what is
		// still held.
		if (received)
			*bytes += packet.size;
	}
	// A null picture asks x264 for a frame it has delayed. Without this drain the last frames
	// would be missing from both the time and the byte count.
	while (x264_encoder_delayed_frames(session.context) > 0) {
		x264_nal_t *nals;
		int count;
		x264_picture_t out;
		if (x264_encoder_encode(session.context, &nals, &count, nullptr, &out) < 0)
			break;
		for (int i = 0; i < count; i++)
			*bytes += (size_t)nals[i].i_payload;
	}
	double seconds = (double)(os_gettime_ns() - start) / 1e9;
	x264_session_close(&session);
	return seconds;
}

double encode_ffmpeg(const std::string &path, int threads)
{
	// Wall time of the whole process: start-up, reading the file, encoding and discarding the
	// result. A failed run gives -1, which main() rejects with its test for values of zero or
	// less.
	uint64_t start = os_gettime_ns();
	bool ok = run({"ffmpeg",
		       "-hide_banner",
		       "-loglevel",
		       "error",
		       "-f",
		       "rawvideo",
		       "-pix_fmt",
		       "nv12",
		       "-s",
		       std::to_string(W) + "x" + std::to_string(H),
		       "-r",
		       std::to_string(FPS),
		       "-i",
		       path,
		       "-c:v",
		       "libx264",
		       "-preset",
		       "veryfast",
		       "-b:v",
		       "2500k",
		       "-maxrate",
		       "2500k",
		       "-bufsize",
		       "2500k",
		       "-g",
		       std::to_string(2 * FPS),
		       "-x264-params",
		       "filler=1",
		       "-threads",
		       std::to_string(threads),
		       "-f",
		       "null",
		       "-"});
	double seconds = (double)(os_gettime_ns() - start) / 1e9;
	return ok ? seconds : -1;
}

} // namespace

int main(int argc, char **argv)
{
	// atoi gives 0 for text that is not a number, so such arguments end in the usage message. The
	// default 150 frames are five seconds of video.
	int frames = argc > 1 ? atoi(argv[1]) : 150;
	int threads = argc > 2 ? atoi(argv[2]) : 4;
	if (frames <= 0 || threads <= 0) {
		fprintf(stderr, "usage: %s [frames] [threads]\n", argv[0]);
		return 2;
	}

	// mkstemp writes the final name over the X characters, so this has to be a writable array.
	char path[] = "/tmp/bench-x264-XXXXXX";
	int fd = mkstemp(path);
	if (fd < 0)
		return 1;
	// Only the name is needed from here on. The file already exists, which is why ffmpeg gets -y
	// to overwrite it.
	close(fd);
	bool made = run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
			 "testsrc2=size=1280x720:rate=30", "-frames:v", std::to_string(frames),
			 "-pix_fmt", "nv12", "-f", "rawvideo", path});
	// All frames are held in memory, 207360000 bytes for the default 150, so our encode reads no
	// file while it is timed.
	std::vector<uint8_t> raw((size_t)frames * FRAME_BYTES);
	FILE *f = made ? fopen(path, "rb") : nullptr;
	bool read_all = f && fread(raw.data(), 1, raw.size(), f) == raw.size();
	if (f)
		fclose(f);
	if (!read_all) {
		fprintf(stderr, "could not make the raw frames with ffmpeg\n");
		unlink(path);
		return 1;
	}

	base_set_log_handler(quiet_log, nullptr);
	size_t bytes = 0;
	double ours = encode_ours(raw, frames, threads, &bytes);
	double theirs = encode_ffmpeg(path, threads);
	// The file can go only now, because encode_ffmpeg() reads it again.
	unlink(path);
	if (ours <= 0 || theirs <= 0) {
		fprintf(stderr, "an encode failed\n");
		return 1;
	}

	double ours_fps = frames / ours, theirs_fps = frames / theirs;
	printf("frames: %d at 1280x720, veryfast, CBR 2500 kbit/s, %d threads\n", frames, threads);
	printf("zub_x264 session: %.1f fps (%zu bytes)\n", ours_fps, bytes);
	printf("ffmpeg libx264:   %.1f fps (process, including start-up)\n", theirs_fps);
	printf("ratio (ours / ffmpeg): %.2f\n", ours_fps / theirs_fps);
	return 0;
}
