/* Sample loops of the gain, polarity and noise gate filters, over planes of 32-bit
 * floats so that they run without the core.  Null planes are skipped as each filter
 * defines; nothing here allocates or locks. */
#pragma once

#include <stddef.h>
#include <stdint.h>

/* Multiplies frames samples of each of the first channels planes (null ones skipped). */
void gain_apply(float *const planes[], size_t channels, uint32_t frames, float multiplier);

/* Negates frames samples of each plane in order, stopping at the first null one (at
 * most eight). */
void polarity_invert(float *const planes[], uint32_t frames);

/* The noise gate's settings and running state. */
struct noise_gate_state {
	float sample_period;
	size_t channels;
	float open_threshold;
	float close_threshold;
	float decay_rate;
	float attack_rate;
	float release_rate;
	float hold_time;
	bool open;
	float attenuation;
	float level;
	float held_time;
};

/* Sets the rates for rate Hz and channels channels from thresholds in dB and times in
 * ms, and resets the gate to closed and silent. */
void noise_gate_configure(struct noise_gate_state *gate, float rate, size_t channels, float open_db,
			  float close_db, int attack_ms, int hold_ms, int release_ms);

/* Gates frames samples of the first gate->channels planes in place; every plane up to
 * the channel count must be valid. */
void noise_gate_process(struct noise_gate_state *gate, float *const planes[], uint32_t frames);
