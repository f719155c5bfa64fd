// Resampling 48 kHz float planar stereo to 44.1 kHz signed 16-bit interleaved, period by
// period through the audio resampler, next to ffmpeg converting the same samples (as
// interleaved f32le) to s16le in the same run.  ffmpeg's start-up is measured on one
// period and reported separately, so both the raw and the start-up-free ratios show.
//
// Usage: bench-audio-io [periods]   (default 4000 periods of 1024 frames)
#include "media-io/audio-resampler.h"
#include "peer-process.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
}

/* A tone with a little noise on each channel, the same every run. */
std::vector<std::vector<float>> make_samples(size_t frames)
{
	std::vector<std::vector<float>> planes(2, std::vector<float>(frames));
	std::mt19937 gen(7);
	std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
	for (size_t i = 0; i < frames; i++) {
		planes[0][i] = 0.4f * (float)sin(2 * M_PI * 440.0 * i / 48000.0) + noise(gen);
		planes[1][i] = 0.4f * (float)sin(2 * M_PI * 660.0 * i / 48000.0) + noise(gen);
	}
	return planes;
}

/* Converts every period; returns the frames produced. */
uint64_t run_resampler(const std::vector<std::vector<float>> &planes, size_t periods)
{
	const audio_convert_info src = {48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO};
	const audio_convert_info dst = {44100, AUDIO_FORMAT_16BIT, SPEAKERS_STEREO};
	audio_resampler_t *rs = audio_resampler_create(&dst, &src);
	if (!rs)
		return 0;

	uint64_t produced = 0;
	for (size_t p = 0; p < periods; p++) {
		const uint8_t *in[MAX_AV_PLANES] = {
		    reinterpret_cast<const uint8_t *>(planes[0].data() + p * 1024),
		    reinterpret_cast<const uint8_t *>(planes[1].data() + p * 1024)};
		uint8_t *out[MAX_AV_PLANES] = {};
		uint32_t frames = 0;
		uint64_t offset = 0;
		if (!audio_resampler_resample(rs, out, &frames, &offset, in, 1024))
			break;
		produced += frames;
	}
	audio_resampler_destroy(rs);
	return produced;
}

/* ffmpeg converting the first frames of file; returns its output frames, or -1. */
long long run_ffmpeg(const std::string &file, double &secs)
{
	const auto start = Clock::now();
	peer::Result r =
	    peer::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "f32le", "-ar",
		       "48000", "-ac", "2", "-i", file, "-ar", "44100", "-f", "s16le", "-"},
		      600000);
	secs = seconds_since(start);
	return r.ok() ? (long long)(r.output.size() / 4) : -1;
}

void write_interleaved(const std::string &path, const std::vector<std::vector<float>> &planes,
		       size_t frames)
{
	std::vector<float> interleaved(frames * 2);
	for (size_t i = 0; i < frames; i++) {
		interleaved[i * 2] = planes[0][i];
		interleaved[i * 2 + 1] = planes[1][i];
	}
	std::ofstream out(path, std::ios::binary);
	out.write(reinterpret_cast<const char *>(interleaved.data()),
		  (std::streamsize)(interleaved.size() * sizeof(float)));
}

} // namespace

int main(int argc, char **argv)
{
	const size_t periods = argc > 1 ? strtoul(argv[1], nullptr, 10) : 4000;
	if (periods == 0) {
		fprintf(stderr, "usage: %s [periods]\n", argv[0]);
		return 2;
	}
	const size_t frames = periods * 1024;
	const auto planes = make_samples(frames);

	char dir_tmpl[] = "/tmp/tavi-bench-audio-XXXXXX";
	if (!mkdtemp(dir_tmpl))
		return 1;
	const std::string dir = dir_tmpl;
	const std::string all = dir + "/all.f32", one = dir + "/one.f32";
	write_interleaved(all, planes, frames);
	write_interleaved(one, planes, 1024);

	const auto start = Clock::now();
	const uint64_t ours_frames = run_resampler(planes, periods);
	const double ours = seconds_since(start);

	double ffmpeg_all = 0.0, ffmpeg_start = 0.0;
	const long long ffmpeg_frames = run_ffmpeg(all, ffmpeg_all);
	run_ffmpeg(one, ffmpeg_start);

	unlink(all.c_str());
	unlink(one.c_str());
	rmdir(dir.c_str());

	if (ffmpeg_frames < 0) {
		fprintf(stderr, "ffmpeg failed\n");
		return 1;
	}

	const double audio_secs = frames / 48000.0;
	const double ffmpeg_work =
	    ffmpeg_all > ffmpeg_start ? ffmpeg_all - ffmpeg_start : ffmpeg_all;
	printf("periods %zu (%.1f s of audio), 48000 Hz float planar stereo -> 44100 Hz s16\n",
	       periods, audio_secs);
	printf("audio_resampler: %8.3f ms  %10llu frames out  %8.0fx real time\n", ours * 1e3,
	       (unsigned long long)ours_frames, audio_secs / ours);
	printf("ffmpeg:          %8.3f ms  %10lld frames out  (start-up %.3f ms)\n",
	       ffmpeg_all * 1e3, ffmpeg_frames, ffmpeg_start * 1e3);
	printf("ratio ffmpeg/ours: %.2f (whole run), %.2f (without ffmpeg start-up)\n",
	       ffmpeg_all / ours, ffmpeg_work / ours);
	return 0;
}
