// bench-audio-mix [PERIODS]: CPU time per audio period of the core's mixer with 64 sources
// (one per output channel, each pushing one period of stereo audio per period), next to
// ffmpeg mixing 64 stereo inputs of the same length with amix, measured in the same run.
// Prints both figures and their ratio (ours / ffmpeg's).
#include "zub-source-internal.h"
#include "peer-process.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

// Measures the CPU cost of mixing the same length of stereo audio twice: ffmpeg's amix does it in
// a child process, then the core's mixer does it here, period by period under a hand-driven clock.
// The mixer's figure comes from this process's CPU clock around the push and mix loop, ffmpeg's
// from the cpu_seconds of its run, which also has to decode its inputs. Both are divided by the
// number of periods, and a ratio below 1 means the mixer used less CPU.
static const uint32_t RATE = 48000;
static const int SOURCES = 64;

// Counts CPU time across all threads of this process, so time spent waiting is left out.
static double cpu_now()
{
	timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

// The time handed to the core in place of a real clock. run_mixer moves it to the start of each
// period before pushing, so the run goes as fast as the CPU allows while timestamps still agree
// with the clock.
static uint64_t fake_now;
static uint64_t fake_clock(void)
{
	return fake_now;
}

static double run_mixer(int periods)
{
	zub_audio_set_core_format(RATE, SPEAKERS_STEREO);
	zub_audio_set_clock(fake_clock);

	struct zub_source_info info = {};
	info.id = "bench_audio";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_AUDIO;
	info.get_name = [](void *) { return "bench"; };
	info.create = [](zub_data_t *, zub_source_t *source) -> void * { return source; };
	info.destroy = [](void *) {};
	zub_register_source(&info);

	std::vector<zub_source_t *> sources;
	for (int i = 0; i < SOURCES; i++) {
		zub_source_t *source = zub_source_create("bench_audio", nullptr, nullptr, nullptr);
		zub_set_output_source((uint32_t)i, source);
		// 64 identical sources at 1/64 volume add up to the level of one, so a 0.5 peak stays 0.5.
		zub_source_set_volume(source, 1.0f / SOURCES);
		sources.push_back(source);
	}

	std::vector<float> plane(AUDIO_OUTPUT_FRAMES);
	for (size_t i = 0; i < plane.size(); i++)
		plane[i] = 0.5f * sinf((float)i * 0.13f);
	std::vector<float> out((size_t)MAX_AUDIO_MIXES * 2 * AUDIO_OUTPUT_FRAMES);
	struct audio_mix_data mixes[MAX_AUDIO_MIXES] = {};
	// Channel c of a mix starts at block mix * 2 + c, so channel 1 of mix 1 is the fourth block.
	// The pointers lead into out, which must not be resized while mixes is in use.
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++)
		for (size_t c = 0; c < 2; c++)
			mixes[mix].data[c] = &out[(mix * 2 + c) * AUDIO_OUTPUT_FRAMES];

	struct zub_audio_mixer mixer = {};
	const uint64_t t0 = 1000ull * 1000000000ull;
	double start = cpu_now();
	for (int p = 0; p < periods; p++) {
		// Both edges are computed from the period number, not by adding up a rounded length.
		// Rounding therefore cannot build up, and each period ends exactly where the next begins.
		uint64_t ts = t0 + zub_audio_ns((uint64_t)p * AUDIO_OUTPUT_FRAMES, RATE);
		uint64_t end = t0 + zub_audio_ns((uint64_t)(p + 1) * AUDIO_OUTPUT_FRAMES, RATE);
		fake_now = ts;
		for (zub_source_t *source : sources) {
			struct zub_source_audio block = {};
			block.data[0] = reinterpret_cast<const uint8_t *>(plane.data());
			block.data[1] = reinterpret_cast<const uint8_t *>(plane.data());
			block.frames = AUDIO_OUTPUT_FRAMES;
			block.speakers = SPEAKERS_STEREO;
			block.format = AUDIO_FORMAT_FLOAT_PLANAR;
			block.samples_per_sec = RATE;
			block.timestamp = ts;
			zub_source_output_audio(source, &block);
		}
		// Cleared so that no samples of the previous period remain; this is inside the measured
		// time.
		std::fill(out.begin(), out.end(), 0.0f);
		uint64_t out_ts = ts;
		zub_audio_mix_period(&mixer, RATE, 2, ts, end, &out_ts, 0x1, mixes);
	}
	double used = cpu_now() - start;

	zub_audio_mixer_reset(&mixer);
	// The output channels let go of the sources first, then the references from creation are
	// released.
	for (int i = 0; i < SOURCES; i++)
		zub_set_output_source((uint32_t)i, nullptr);
	for (zub_source_t *source : sources)
		zub_source_release(source);
	zub_audio_set_clock(nullptr);
	return used;
}

int main(int argc, char **argv)
{
	int periods = argc > 1 ? atoi(argv[1]) : 2000;
	if (periods <= 0)
		return 2;

	char dir[] = "/tmp/bench-audio-mix-XXXXXX";
	if (!mkdtemp(dir))
		return 1;
	std::string wav = std::string(dir) + "/in.wav";
	// Gives ffmpeg the same length of audio as the mixer: periods times frames per period, over
	// the sample rate.
	double seconds = (double)periods * AUDIO_OUTPUT_FRAMES / RATE;
	char source[128];
	snprintf(source, sizeof(source), "sine=f=440:sample_rate=%u:duration=%.6f", RATE, seconds);
	peer::Result made = peer::run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi",
				       "-i", source, "-ac", "2", "-c:a", "pcm_f32le", wav},
				      120000);
	if (!made.ok()) {
		fprintf(stderr, "ffmpeg could not make the input\n");
		return 1;
	}

	// The one file is opened 64 times, so every input is read and decoded separately.
	std::vector<std::string> args = {"ffmpeg", "-v", "error", "-nostdin", "-threads", "1"};
	for (int i = 0; i < SOURCES; i++) {
		args.push_back("-i");
		args.push_back(wav);
	}
	char filter[64];
	// normalize=1 makes amix scale its inputs down, the counterpart of the 1/64 volume in
	// run_mixer.
	snprintf(filter, sizeof(filter), "amix=inputs=%d:normalize=1", SOURCES);
	args.insert(args.end(), {"-filter_complex", filter, "-f", "null", "-"});
	peer::Result mixed = peer::run(args, 300000);
	// The input is removed before the result is checked, so a failed mix leaves no files behind.
	unlink(wav.c_str());
	rmdir(dir);
	if (!mixed.ok()) {
		fprintf(stderr, "ffmpeg amix failed\n");
		return 1;
	}

	if (!zub_startup("en-US", nullptr, nullptr))
		return 1;
	double ours = run_mixer(periods);
	zub_shutdown();

	// Seconds to microseconds per period: 0.1 s over 2000 periods is 50 us.
	double ours_us = ours / periods * 1e6;
	double theirs_us = mixed.cpu_seconds / periods * 1e6;
	printf("periods: %d, sources: %d, 48000 Hz stereo\n", periods, SOURCES);
	printf("mixer (push + mix):  %.2f us CPU per period\n", ours_us);
	printf("ffmpeg amix:         %.2f us CPU per period\n", theirs_us);
	printf("ratio (mixer / ffmpeg): %.3f\n", ours_us / theirs_us);
	return 0;
}
