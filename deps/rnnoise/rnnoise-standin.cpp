/* Level-based stand-in of the RNNoise calls, with a test mode recording input frames. */
#include "rnnoise.h"
#include "util/base.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

// Scales each frame by a gain that depends on how far its level stands above a tracked noise
// floor, and reports voice when that ratio is above 3. Floor and gain carry over from frame to
// frame, so the frames of one stream must pass through one state in order. Recorded input is
// shared by all states under record_lock.
struct DenoiseState {
	float noise_floor;
	float gain;
};

namespace
{
std::mutex record_lock;
bool recording = false;
std::vector<std::array<float, RNNOISE_FRAME_SIZE>> recorded;
std::once_flag announced;
} // namespace

DenoiseState *rnnoise_create(RNNModel *model)
{
	if (model)
		return nullptr;
	std::call_once(announced, [] {
		blog(LOG_INFO, "rnnoise stand-in: level-based denoiser, not the neural network");
	});
	auto *st = new DenoiseState;
	// Negative means no floor yet: the first frame sets it to its own level, which gives a ratio
	// of 1.
	st->noise_floor = -1.0f;
	st->gain = 1.0f;
	return st;
}

void rnnoise_destroy(DenoiseState *st)
{
	delete st;
}

int rnnoise_get_frame_size(void)
{
	return RNNOISE_FRAME_SIZE;
}

float rnnoise_process_frame(DenoiseState *st, float *out, const float *in)
{
	{
		std::lock_guard<std::mutex> guard(record_lock);
		if (recording) {
			recorded.emplace_back();
			std::copy(in, in + RNNOISE_FRAME_SIZE, recorded.back().begin());
		}
	}

	double energy = 0.0;
	for (int i = 0; i < RNNOISE_FRAME_SIZE; i++)
		energy += (double)in[i] * in[i];
	// The small offset keeps the floor above zero, so a silent frame does not divide by zero
	// below.
	const float rms = (float)std::sqrt(energy / RNNOISE_FRAME_SIZE) + 1e-3f;

	/* The floor follows quiet frames at once and loud ones only slowly. */
	if (st->noise_floor < 0.0f || rms < st->noise_floor)
		st->noise_floor = rms;
	else
		st->noise_floor *= 1.002f;

	const float snr = rms / st->noise_floor;
	// A ratio of 1.75 or less gives 0.1, 3 gives 0.6, and 4 or more gives 1.
	const float target = std::clamp((snr - 1.5f) / 2.5f, 0.1f, 1.0f);
	const float start = st->gain;
	for (int i = 0; i < RNNOISE_FRAME_SIZE; i++) {
		// Ramps from the last frame's gain and reaches the target at the last sample, so the level
		// does not jump between frames.
		const float g = start + (target - start) * (float)(i + 1) / RNNOISE_FRAME_SIZE;
		out[i] = in[i] * g;
	}
	st->gain = target;
	return snr > 3.0f ? 1.0f : 0.0f;
}

void rnnoise_standin_record(bool on)
{
	std::lock_guard<std::mutex> guard(record_lock);
	recording = on;
	if (!on)
		recorded.clear();
}

size_t rnnoise_standin_frames(void)
{
	std::lock_guard<std::mutex> guard(record_lock);
	return recorded.size();
}

const float *rnnoise_standin_frame(size_t i)
{
	std::lock_guard<std::mutex> guard(record_lock);
	return i < recorded.size() ? recorded[i].data() : nullptr;
}
