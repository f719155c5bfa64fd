/* Sample loops of the compressor, limiter and expander, over planes of 32-bit floats so
 * that they run without the core.  Nothing here allocates or locks; buffers are sized by
 * the caller to at least the block's frame count. */
#pragma once

#include <stddef.h>
#include <stdint.h>

/* The envelope follower of the compressor and limiter: env[0..n) becomes, per frame, the
 * loudest channel's envelope.  Every non-null plane among the first channels starts from
 * *carried; *carried becomes env[n - 1].  n must be above 0. */
void dynamics_envelope(float *env, float *const planes[], size_t channels, uint32_t n,
		       float attack_gain, float release_gain, float *carried);

/* The gain stage of the compressor and limiter: frame j of every non-null plane among
 * the first channels is multiplied by the gain for env[j] and by output_gain. */
void dynamics_apply_gain(const float *env, float *const planes[], size_t channels, uint32_t n,
			 float threshold, float slope, float output_gain);

/* attack or release coefficient exp(-1 / (ms / 1000 * rate)), exponent in single
 * precision and the exponential in double. */
float dynamics_time_gain(float ms, float rate);

/* The expander's detector and gain stage, with its buffers and carried state. */
enum expander_detector {
	EXPANDER_RMS = 0,
	EXPANDER_PEAK = 2,
};

struct expander_state {
	size_t channels;
	float sample_rate;
	float ratio, threshold, attack_gain, release_gain, output_gain, slope;
	enum expander_detector detector;
	float runave[8];
	float gain_db_last[8];
	/* Buffers of capacity frames each: envelopes, running averages and gains per
	 * channel, and one input envelope. */
	float *envelope[8];
	float *runaverage[8];
	float *gain_db[8];
	float *env_in;
	uint32_t capacity;
};

/* Makes every buffer hold at least frames floats (existing contents kept). */
void expander_reserve(struct expander_state *ex, uint32_t frames);
/* Frees the buffers. */
void expander_free(struct expander_state *ex);
/* Detects and applies the gain to n > 0 frames in place; buffers must hold n floats. */
void expander_process(struct expander_state *ex, float *const planes[], uint32_t n);
