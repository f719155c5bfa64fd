/* Sample loops of the gain, polarity and noise gate filters. */
#include "simple-audio-dsp.h"
#include "audio-filter-common.h"

#include <algorithm>
#include <cmath>

// Scales or negates samples in place and runs a noise gate sample by sample. noise_gate_configure
// must come before noise_gate_process: it derives the per-sample rates once, and the loop then
// carries open, level, attenuation and held_time across calls in noise_gate_state, so a ramp or
// hold continues over block boundaries.
void gain_apply(float *const planes[], size_t channels, uint32_t frames, float multiplier)
{
	for (size_t c = 0; c < channels; c++) {
		float *p = planes[c];
		if (!p)
			continue;
		for (uint32_t i = 0; i < frames; i++)
			p[i] *= multiplier;
	}
}

void polarity_invert(float *const planes[], uint32_t frames)
{
	for (size_t c = 0; c < 8 && planes[c]; c++) {
		float *p = planes[c];
		for (uint32_t i = 0; i < frames; i++)
			p[i] = -p[i];
	}
}

void noise_gate_configure(struct noise_gate_state *gate, float rate, size_t channels, float open_db,
			  float close_db, int attack_ms, int hold_ms, int release_ms)
{
	gate->sample_period = 1.0f / rate;
	gate->channels = channels;
	gate->open_threshold = decibels_to_gain(open_db);
	gate->close_threshold = decibels_to_gain(close_db);

	gate->open = false;
	gate->attenuation = 0.0f;
	gate->level = 0.0f;
	gate->held_time = 0.0f;

	// Gain change per sample: 25 ms at 48000 Hz is 1200 samples, so 1/1200 each. 0 ms divides to
	// infinity, which the clamps in noise_gate_process turn into a full step within one sample.
	gate->attack_rate = 1.0f / ((float)attack_ms / 1000.0f * rate);
	gate->release_rate = 1.0f / ((float)release_ms / 1000.0f * rate);
	gate->hold_time = (float)hold_ms / 1000.0f;
	/* The detector falls from the open to the close threshold in 1/75 s. */
	gate->decay_rate = (gate->open_threshold - gate->close_threshold) / (rate * 0.013333334f);
}

void noise_gate_process(struct noise_gate_state *gate, float *const planes[], uint32_t frames)
{
	const size_t channels = gate->channels;

	for (uint32_t i = 0; i < frames; i++) {
		float current = 0.0f;
		for (size_t c = 0; c < channels; c++)
			current = std::max(current, fabsf(planes[c][i]));

		if (current > gate->open_threshold && !gate->open)
			gate->open = true;
		// Reads the level left by the previous sample, before the update below. After silence the
		// first loud sample is therefore closed again here, and a second one opens the gate.
		if (gate->level < gate->close_threshold && gate->open) {
			gate->open = false;
			gate->held_time = 0.0f;
		}
		gate->level = std::max(gate->level, current) - gate->decay_rate;

		if (gate->open) {
			gate->attenuation = std::min(1.0f, gate->attenuation + gate->attack_rate);
		} else {
			// The attenuation stays where it was until the hold time has passed, then ramps down
			// to 0.
			gate->held_time += gate->sample_period;
			if (gate->held_time > gate->hold_time)
				gate->attenuation =
				    std::max(0.0f, gate->attenuation - gate->release_rate);
		}

		for (size_t c = 0; c < channels; c++)
			planes[c][i] *= gate->attenuation;
	}
}
