/* The raw pictures and the ffmpeg peer run of the encoder benchmarks. */
#include "encode-bench.h"

#include "peer-process.h"

#include "media-io/video-io.h"
#include "util/profiler.h"
#include "zub-encoder.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Gives encoder benchmarks their raw pictures, a started core with an encoder, and a timed ffmpeg
// run to compare with. BenchPictures::make has to succeed before picture() is used, because it
// sets the count that picture() divides by. bench_report has ffmpeg read the same file again, so
// the BenchPictures object must outlive that call.
double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The file is removed first because rmdir only takes an empty directory. An empty name means
// make() did not get that far.
BenchPictures::~BenchPictures()
{
	if (!path_.empty())
		remove(path_.c_str());
	if (!dir_.empty())
		rmdir(dir_.c_str());
}

bool BenchPictures::make(int distinct)
{
	char dir[] = "/tmp/tavi-bench-enc-XXXXXX";
	if (!mkdtemp(dir))
		return false;
	// The names are stored before ffmpeg runs, so the destructor also clears up after a failed
	// run.
	dir_ = dir;
	path_ = dir_ + "/same.yuv";
	if (!peer::run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
			"testsrc2=size=1280x720:rate=30", "-frames:v", std::to_string(distinct),
			"-pix_fmt", "nv12", "-f", "rawvideo", "-y", path_},
		       600000)
		 .ok()) {
		fprintf(stderr, "could not make the raw frames with ffmpeg\n");
		return false;
	}
	// One NV12 picture is 1280 * 720 * 3 / 2 = 1,382,400 bytes. Unless the full size is read,
	// distinct_ stays 0 and make() returns false.
	bytes_.resize(kBenchFrame * (size_t)distinct);
	FILE *in = fopen(path_.c_str(), "rb");
	const bool read = in && fread(bytes_.data(), 1, bytes_.size(), in) == bytes_.size();
	if (in)
		fclose(in);
	distinct_ = read ? distinct : 0;
	return read;
}

const uint8_t *BenchPictures::picture(int i) const
{
	// Wraps around as ffmpeg's looped input does: with 30 distinct pictures, picture 31 is picture
	// 1 again.
	return &bytes_[(size_t)(i % distinct_) * kBenchFrame];
}

double ffmpeg_x264_fps(const std::string &file, int frames,
		       const std::vector<std::string> &x264_args)
{
	// The input options must stand before -i. -stream_loop -1 repeats the file without end, so
	// -frames:v is what stops the run.
	std::vector<std::string> cmd = {
	    "ffmpeg", "-v",       "error",    "-nostdin", "-stream_loop", "-1",
	    "-f",     "rawvideo", "-pix_fmt", "nv12",     "-s",           "1280x720",
	    "-r",     "30",       "-i",       file,       "-frames:v",    std::to_string(frames),
	    "-c:v",   "libx264"};
	cmd.insert(cmd.end(), x264_args.begin(), x264_args.end());
	cmd.insert(cmd.end(), {"-f", "null", "-"});
	const auto start = std::chrono::steady_clock::now();
	if (!peer::run(cmd, 600000).ok())
		return -1;
	return frames / seconds_since(start);
}

BenchCore::BenchCore(zub_data_t *settings) : names_(profiler_name_store_create())
{
	// The name store is created in the initialiser list because the core takes it at start-up.
	zub_startup("en-US", nullptr, names_);
	video_output_info info = {};
	info.name = "bench";
	info.format = VIDEO_FORMAT_NV12;
	info.fps_num = 30;
	info.fps_den = 1;
	info.width = kBenchWidth;
	info.height = kBenchHeight;
	info.cache_size = 4;
	info.colorspace = VIDEO_CS_709;
	info.range = VIDEO_RANGE_PARTIAL;
	video_output_open(&video_, &info);
	encoder_ = zub_video_encoder_create("bench_object", "bench", settings, nullptr);
	zub_encoder_set_video(encoder_, video_);
}

// Undoes the constructor with the users going first: the encoder, the core, the video output it
// was attached to, and last the name store.
BenchCore::~BenchCore()
{
	zub_encoder_release(encoder_);
	zub_shutdown();
	video_output_close(video_);
	profiler_name_store_free(names_);
}

int bench_report(const char *ours_name, double ours, size_t bytes, int frames,
		 const char *settings_text, const BenchPictures &pictures,
		 const std::vector<std::string> &x264_args)
{
	const double theirs = ffmpeg_x264_fps(pictures.path(), frames, x264_args);
	if (theirs < 0) {
		fprintf(stderr, "ffmpeg failed\n");
		return 1;
	}
	printf("frames: %d at 1280x720 NV12, %s\n", frames, settings_text);
	printf("%s over the stand-ins: %.1f fps (%zu bytes)\n", ours_name, ours, bytes);
	printf("ffmpeg libx264: %.1f fps (process, including start-up)\n", theirs);
	// Above 1 means our side encoded more frames per second; 120 against 100 fps prints 1.20.
	printf("ratio (ours / ffmpeg): %.2f\n", ours / theirs);
	return 0;
}
