/* CPU cost of "CoreAudio_AAC" (the module over the converter stand-in) against ffmpeg's
 * AAC encoder on the same raw audio.
 *
 * Usage: bench-coreaudio-aac [seconds]   (default 60)
 * Writes <seconds> of 48 kHz stereo packed float (a tone over noise) to a temporary file,
 * encodes it at 128 kb/s through the module as the core drives an encoder, then runs
 * `ffmpeg -f f32le -ar 48000 -ac 2 -i same.raw -c:a aac -b:a 128k -f adts -y /dev/null`, and
 * prints CPU seconds per audio second for each and their ratio. */
#include "peer-process.h"
#include "util/profiler.h"
#include "win-compat.h"
#include "zub-encoder-internal.h"
#include "zub-module.h"
#include "zub.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{

// Rate of the generated samples, the core and the audio output alike; the ffmpeg arguments spell
// out 48000 themselves, so a change here must be made there too.
constexpr uint32_t kRate = 48000;

// User plus system time of this process (RUSAGE_SELF) or of its children (RUSAGE_CHILDREN). The
// kernel adds a child only once it has ended and been waited for, so take differences around a
// finished run.
double cpu_seconds(int who)
{
	struct rusage ru = {};
	getrusage(who, &ru);
	return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
	       (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Interleaved left and right, two floats per step: 60 s gives 48000 * 60 * 2 = 5,760,000 floats.
// The fixed seed repeats the same noise on each run, and the peak stays near 0.4 + 0.05, below
// full scale.
std::vector<float> make_audio(int seconds)
{
	std::vector<float> s;
	std::mt19937 random(3);
	std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
	for (uint32_t i = 0; i < kRate * (uint32_t)seconds; i++) {
		const float v = 0.4f * (float)std::sin(2 * M_PI * 1000 * i / kRate);
		s.push_back(v + noise(random));
		s.push_back(v + noise(random));
	}
	return s;
}

// Delivers no audio: the samples go straight to the encoder's encode call instead of through this
// output.
bool silent(void *, uint64_t, uint64_t, uint64_t *, uint32_t, struct audio_mix_data *)
{
	return false;
}

/* Encodes the samples through the module; CPU seconds, or a negative value on failure. */
double encode_ours(const std::vector<float> &samples, const std::string &dir)
{
	const std::string lib_dir = dir + "/iTunes";
	mkdir(lib_dir.c_str(), 0700);
	if (symlink(COREAUDIO_LIBRARY, (lib_dir + "/CoreAudioToolbox.so").c_str()) != 0)
		return -1;
	win_compat_set_known_folder(WIN_COMPAT_FOLDER_PROGRAM_FILES, dir.c_str());

	profiler_name_store_t *names = profiler_name_store_create();
	// Stays negative until the whole encode loop has succeeded, so a failure at any step below
	// reaches the caller as -1 after the common cleanup.
	double cpu = -1;
	zub_module_t *module = nullptr;
	struct zub_audio_info oai = {kRate, SPEAKERS_STEREO};
	struct audio_output_info ai = {};
	ai.name = "bench audio";
	ai.samples_per_sec = kRate;
	ai.format = AUDIO_FORMAT_FLOAT_PLANAR;
	ai.speakers = SPEAKERS_STEREO;
	ai.input_callback = silent;
	audio_t *audio = nullptr;
	// Each step relies on the one before, and the chain stops at the first failure; audio may then
	// still be null, hence the check before closing it.
	if (zub_startup("en-US", nullptr, names) && zub_reset_audio(&oai) &&
	    zub_open_module(&module, COREAUDIO_MODULE, COREAUDIO_DATA) == 0 &&
	    zub_init_module(module) && audio_output_open(&audio, &ai) == AUDIO_OUTPUT_SUCCESS) {
		zub_data_t *settings = zub_encoder_defaults("CoreAudio_AAC");
		zub_data_set_int(settings, "bitrate", 128);
		zub_encoder_t *encoder =
			zub_audio_encoder_create("CoreAudio_AAC", "bench", settings, 0, nullptr);
		void *data = nullptr;
		if (encoder) {
			zub_encoder_set_audio(encoder, audio);
			// Created directly through the encoder's function table, so this function owns data
			// and must destroy it before releasing the encoder.
			data = encoder->info.create(settings, encoder);
		}
		if (data) {
			const size_t frame = encoder->info.get_frame_size(data);
			std::vector<float> block(frame * 2);
			size_t bytes = 0;
			bool ok = true;
			// Started after creation, so set-up is not counted on this side.
			const double start = cpu_seconds(RUSAGE_SELF);
			// Only whole blocks are encoded. With a frame size of 1024, a block is 2048 floats,
			// and 60 s (2,880,000 frames) gives 2812 blocks with the last 512 frames left out.
			for (size_t at = 0; ok && at + frame * 2 <= samples.size(); at += frame * 2) {
				std::copy(samples.begin() + at, samples.begin() + at + frame * 2,
					  block.begin());
				struct encoder_frame f = {};
				f.data[0] = reinterpret_cast<uint8_t *>(block.data());
				f.linesize[0] = (uint32_t)(frame * 2 * sizeof(float));
				f.frames = (uint32_t)frame;
				struct encoder_packet packet = {};
				// An encode call can succeed without yielding a packet, so size counts only when
				// this is set.
				bool received = false;
				ok = encoder->info.encode(data, &f, &packet, &received);
				bytes += received ? packet.size : 0;
			}
			if (ok) {
				cpu = cpu_seconds(RUSAGE_SELF) - start;
				printf("CoreAudio_AAC:     %zu bytes of AAC\n", bytes);
			}
			encoder->info.destroy(data);
		}
		if (encoder)
			zub_encoder_release(encoder);
		zub_data_release(settings);
	}
	zub_shutdown();
	if (audio)
		audio_output_close(audio);
	// Freed after shutdown because the core was given this store at start-up.
	profiler_name_store_free(names);
	return cpu;
}

double encode_ffmpeg(const std::string &raw)
{
	const double start = cpu_seconds(RUSAGE_CHILDREN);
	const bool ok = peer::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "f32le",
				   "-ar", "48000", "-ac", "2", "-i", raw, "-c:a", "aac", "-b:a",
				   "128k", "-f", "adts", "-y", "/dev/null"},
				  600000)
				.ok();
	return ok ? cpu_seconds(RUSAGE_CHILDREN) - start : -1;
}

} // namespace

int main(int argc, char **argv)
{
	const int seconds = argc > 1 ? atoi(argv[1]) : 60;
	// atoi turns text without a number into 0, so this also refuses such input and keeps the
	// divisions by seconds valid.
	if (seconds <= 0) {
		fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
		return 2;
	}
	char tmpl[] = "/tmp/tavi-bench-coreaudio-XXXXXX";
	if (!mkdtemp(tmpl))
		return 1;
	const std::string dir = tmpl;
	const std::string raw = dir + "/same.raw";
	const std::vector<float> samples = make_audio(seconds);
	FILE *f = fopen(raw.c_str(), "wb");
	const bool written = f && fwrite(samples.data(), sizeof(float), samples.size(), f) ==
					  samples.size();
	// Closing flushes buffered samples to disk before ffmpeg reads the file.
	if (f)
		fclose(f);

	const double ours = written ? encode_ours(samples, dir) : -1;
	const double theirs = written ? encode_ffmpeg(raw) : -1;
	// Runs before the results are checked, so failed runs are cleaned up too; rm removes the
	// library link, not its target.
	peer::run({"rm", "-rf", dir}, 10000);
	if (ours < 0 || theirs < 0) {
		fprintf(stderr, "encoding failed (ours %.3f, ffmpeg %.3f)\n", ours, theirs);
		return 1;
	}
	printf("audio:             %d s of 48 kHz stereo at 128 kb/s\n", seconds);
	printf("CoreAudio_AAC:     %.4f CPU s per audio s\n", ours / seconds);
	printf("ffmpeg -c:a aac:   %.4f CPU s per audio s (process, including start-up)\n",
	       theirs / seconds);
	printf("ratio (ours / ffmpeg): %.2f\n", ours / theirs);
	return 0;
}
