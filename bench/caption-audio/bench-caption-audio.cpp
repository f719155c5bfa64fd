/* Ten minutes (by default) of 48 kHz stereo source audio, one second of tone and one of
 * silence in turn, pushed through the captions handler (push_audio, its resampler and its
 * CaptionStream) and read by the speech stand-in's recogniser as fast as it goes; then
 * `ffmpeg -ar 16000 -ac 1 -f s16le` converting the same audio from a pipe.  Prints wall
 * and CPU seconds of both and their ratios.
 * Usage: bench-caption-audio [minutes, default 10] */
#include "captions-mssapi.h"
#include "peer-process.h"
#include "speech-script.h"
#include "zub-video.h"
#include "zub.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace
{

constexpr uint32_t rate = 48000;
constexpr uint32_t block_frames = 1024;

/* Two seconds of the pattern, per channel. */
std::vector<float> pattern()
{
	std::vector<float> p(2 * rate);
	for (uint32_t i = 0; i < rate; i++)
		p[i] = 0.5f * (float)std::sin(2 * M_PI * 440 * double(i) / rate);
	return p;
}

double process_cpu()
{
	timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double now()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

/* Block i of the endless pattern, as the two planes of a block. */
void fill(const std::vector<float> &p, uint64_t start, std::vector<float> &plane)
{
	for (uint32_t i = 0; i < block_frames; i++)
		plane[i] = p[(start + i) % p.size()];
}

} // namespace

int main(int argc, char **argv)
{
	const double minutes = argc > 1 ? atof(argv[1]) : 10;
	const uint64_t total_frames = uint64_t(minutes * 60 * rate);
	const uint64_t blocks = total_frames / block_frames;
	const std::vector<float> p = pattern();

	if (!zub_startup("en-US", nullptr, nullptr))
		return 1;
	struct zub_audio_info ai = {rate, SPEAKERS_STEREO};
	if (!zub_reset_audio(&ai))
		return 1;
	const uint16_t english = 0x0409;
	speech_script_set_languages(&english, 1);

	std::vector<float> plane(block_frames);
	struct audio_data data = {};
	data.data[0] = data.data[1] = (uint8_t *)plane.data();
	data.frames = block_frames;
	double ours_wall = 0, ours_cpu = 0;
	{
		mssapi_captions handler([](const std::string &) {}, "en-US");
		/* Until recognition runs, audio is dropped. */
		std::fill(plane.begin(), plane.end(), 0.0f);
		while (speech_script_bytes_read() == 0) {
			handler.push_audio(&data);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		const size_t read_before = speech_script_bytes_read();
		const double wall0 = now(), cpu0 = process_cpu();
		for (uint64_t b = 0; b < blocks; b++) {
			fill(p, b * block_frames, plane);
			handler.push_audio(&data);
		}
		/* The recogniser reads whole 100 ms blocks, and the resampler keeps a little back.
		 */
		const size_t expected = size_t(double(blocks * block_frames) / 3) * 2 - 6400;
		while (speech_script_bytes_read() - read_before < expected)
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		ours_wall = now() - wall0;
		ours_cpu = process_cpu() - cpu0;
		printf("%.1f min of 48 kHz stereo audio; the recogniser read %zu bytes\n", minutes,
		       speech_script_bytes_read() - read_before);
	}
	zub_shutdown();

	peer::Options options;
	options.stdout_path = "/dev/null";
	options.timeout_ms = 600000;
	options.feed_stdin = [&](int fd) {
		std::vector<float> interleaved(2 * block_frames);
		for (uint64_t b = 0; b < blocks; b++) {
			fill(p, b * block_frames, plane);
			for (uint32_t i = 0; i < block_frames; i++)
				interleaved[2 * i] = interleaved[2 * i + 1] = plane[i];
			const char *at = (const char *)interleaved.data();
			size_t left = interleaved.size() * sizeof(float);
			while (left) {
				ssize_t n = write(fd, at, left);
				if (n <= 0)
					return;
				at += n;
				left -= size_t(n);
			}
		}
	};
	const double ff0 = now();
	peer::Result ff = peer::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "f32le",
				     "-ar", "48000", "-ac", "2", "-i", "pipe:0", "-ar", "16000",
				     "-ac", "1", "-f", "s16le", "-"},
				    options);
	const double ff_wall = now() - ff0;
	if (!ff.ok()) {
		fprintf(stderr, "ffmpeg failed\n");
		return 1;
	}
	printf("%-18s %10s %10s\n", "", "wall s", "cpu s");
	printf("%-18s %10.3f %10.3f\n", "captions handler", ours_wall, ours_cpu);
	printf("%-18s %10.3f %10.3f\n", "ffmpeg", ff_wall, ff.cpu_seconds);
	printf("ratio (handler / ffmpeg): wall %.2f, cpu %.2f\n", ours_wall / ff_wall,
	       ours_cpu / ff.cpu_seconds);
	return 0;
}
