// audio-probe OUT.wav: runs the core with a real audio output at 48000 Hz stereo, plays a
// 1 kHz sine at -6 dB (amplitude 0.5) through a source on output channel 0, mutes the
// source 1.5 s in and writes 3 s of mix 0, from the source's first frame, as 16-bit WAV.
// Pushes are paced by the clock, so a run takes a little over 3 s.
#include "zub.h"
#include "zub-source-audio.h"
#include "zub-display.h"
#include "util/platform.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

// The main loop builds sine blocks and pushes them into the source, while receive() is the
// callback that collects the mixed output. The two meet in a Recording, and its mutex guards the
// start time and the samples. After each push the loop checks under that mutex whether enough
// frames have arrived. Once they have, or ten seconds have passed, the callback is disconnected,
// the core is shut down and write_wav() stores the result.
static const uint32_t RATE = 48000;
static const uint32_t BLOCK = 480;
static const uint64_t SECOND = 1000000000ull;

struct Recording {
	std::mutex mutex;
	uint64_t from = 0;            /* first frame's time; 0 until the source starts */
	std::vector<int16_t> samples; /* interleaved stereo */
	size_t wanted_frames = 3 * RATE;
};

static void receive(void *param, size_t, struct audio_data *data)
{
	Recording *rec = static_cast<Recording *>(param);
	std::lock_guard<std::mutex> lock(rec->mutex);
	// A block counts by its start time and is dropped whole if early. The 1000 ns slack keeps one
	// stamped at from - 800 but drops one at from - 1500.
	if (!rec->from || data->timestamp + 1000 < rec->from)
		return;
	const float *left = reinterpret_cast<const float *>(data->data[0]);
	const float *right = reinterpret_cast<const float *>(data->data[1]);
	// Two samples make a frame, so size() / 2 is the frame count. The loop can stop inside a
	// block, which holds the recording to exactly 144000 frames.
	for (uint32_t i = 0; i < data->frames && rec->samples.size() / 2 < rec->wanted_frames;
	     i++) {
		// Full scale is 32767, so the sine's 0.5 peak gives 16383.5, stored as 16384 under the
		// default rounding mode.
		rec->samples.push_back((int16_t)lrintf(left[i] * 32767.0f));
		rec->samples.push_back((int16_t)lrintf(right[i] * 32767.0f));
	}
}

static bool write_wav(const char *path, const std::vector<int16_t> &samples)
{
	FILE *f = fopen(path, "wb");
	if (!f)
		return false;
	uint32_t data_size = (uint32_t)(samples.size() * sizeof(int16_t));
	auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
	auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
	fwrite("RIFF", 1, 4, f);
	// The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36. A full
	// recording has 576000 data bytes, giving 576036.
	u32(36 + data_size);
	fwrite("WAVEfmt ", 1, 8, f);
	u32(16);
	u16(1);
	u16(2);
	u32(RATE);
	u32(RATE * 4);
	u16(4);
	u16(16);
	fwrite("data", 1, 4, f);
	u32(data_size);
	fwrite(samples.data(), 1, data_size, f);
	// The stream's error flag is sticky, so one test covers the writes above. fclose() can still
	// fail while flushing, so its result counts too.
	bool ok = ferror(f) == 0;
	return fclose(f) == 0 && ok;
}

static void *create_sine(zub_data_t *, zub_source_t *source)
{
	return source;
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: audio-probe OUT.wav\n");
		return 2;
	}
	if (!zub_startup("en-US", nullptr, nullptr))
		return 1;

	struct zub_source_info info = {};
	info.id = "probe_sine";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_AUDIO;
	info.get_name = [](void *) { return "sine"; };
	info.create = create_sine;
	info.destroy = [](void *) {};
	zub_register_source(&info);

	struct zub_audio_info ai = {RATE, SPEAKERS_STEREO};
	if (!zub_reset_audio(&ai)) {
		zub_shutdown();
		return 1;
	}

	Recording rec;
	audio_output_connect(zub_get_audio(), 0, nullptr, receive, &rec);
	zub_source_t *source = zub_source_create("probe_sine", "sine", nullptr, nullptr);
	zub_set_output_source(0, source);

	std::vector<float> plane(BLOCK);
	uint64_t start = os_gettime_ns();
	{
		std::lock_guard<std::mutex> lock(rec.mutex);
		// Until this is set, receive() discards what it gets, so silence mixed before the source
		// starts stays out of the file.
		rec.from = start;
	}
	bool muted = false;
	for (uint64_t frame = 0;; frame += BLOCK) {
		// Computed from the total frame count, so rounding does not build up. Frame 480 falls at
		// start + 10 ms, and frame 72000, where the mute happens, at exactly 1.5 s.
		uint64_t ts = start + frame * SECOND / RATE;
		os_sleepto_ns(ts);
		if (!muted && ts >= start + 3 * SECOND / 2) {
			zub_source_set_muted(source, true);
			muted = true;
		}
		// The modulo keeps the argument to sinf() small. One second holds 1000 whole cycles, so
		// the wrap causes no jump in the wave.
		for (uint32_t i = 0; i < BLOCK; i++)
			plane[i] = 0.5f * sinf(2.0f * (float)M_PI * 1000.0f *
					       (float)((frame + i) % RATE) / (float)RATE);
		struct zub_source_audio block = {};
		block.data[0] = reinterpret_cast<const uint8_t *>(plane.data());
		block.data[1] = reinterpret_cast<const uint8_t *>(plane.data());
		block.frames = BLOCK;
		block.speakers = SPEAKERS_STEREO;
		block.format = AUDIO_FORMAT_FLOAT_PLANAR;
		block.samples_per_sec = RATE;
		block.timestamp = ts;
		zub_source_output_audio(source, &block);

		std::lock_guard<std::mutex> lock(rec.mutex);
		if (rec.samples.size() / 2 >= rec.wanted_frames)
			break;
		if (os_gettime_ns() > start + 10 * SECOND)
			break;
	}

	// The callback holds a pointer to rec on this stack, so it is disconnected before the samples
	// are used and rec goes away.
	audio_output_disconnect(zub_get_audio(), 0, receive, &rec);
	zub_set_output_source(0, nullptr);
	zub_source_release(source);
	zub_shutdown();

	std::lock_guard<std::mutex> lock(rec.mutex);
	if (rec.samples.size() / 2 < rec.wanted_frames) {
		fprintf(stderr, "audio-probe: only %zu frames recorded\n", rec.samples.size() / 2);
		return 1;
	}
	return write_wav(argv[1], rec.samples) ? 0 : 1;
}
