/* Envelope followers and gain computers of the dynamics filters. */
#include "dynamics-dsp.h"
#include "audio-filter-common.h"
#include "util/bmem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Measures loudness per sample and turns it into gain. The compressor path makes one envelope from
// the loudest channel and applies the same gain to all channels; the expander path detects and
// scales each channel by itself. Both carry their last values over, so smoothing continues across
// block borders, and both expect at least one frame.
void dynamics_envelope(float *env, float *const planes[], size_t channels, uint32_t n,
		       float attack_gain, float release_gain, float *carried)
{
	memset(env, 0, n * sizeof(float));
	for (size_t c = 0; c < channels; c++) {
		const float *x = planes[c];
		if (!x)
			continue;
		float e = *carried;
		for (uint32_t j = 0; j < n; j++) {
			const float in = fabsf(x[j]);
			// Moves e towards in by 1 minus the coefficient: from 0 to an input of 1 with 0.9, e
			// becomes 0.1, then 0.19.
			e = in + (e - in) * (in > e ? attack_gain : release_gain);
			env[j] = std::max(env[j], e);
		}
	}
	*carried = env[n - 1];
}

void dynamics_apply_gain(const float *env, float *const planes[], size_t channels, uint32_t n,
			 float threshold, float slope, float output_gain)
{
	for (uint32_t j = 0; j < n; j++) {
		const float level = gain_to_decibels(env[j]);
		// A level of -8 dB against a threshold of -18 with slope 0.9 gives -9 dB, a factor of
		// about 0.355. Below the threshold the product is positive, and the limit at 0 leaves just
		// output_gain.
		const float gain_db = std::min(0.0f, (threshold - level) * slope);
		const float g = decibels_to_gain(gain_db);
		for (size_t c = 0; c < channels; c++) {
			if (planes[c])
				planes[c][j] *= g * output_gain;
		}
	}
}

float dynamics_time_gain(float ms, float rate)
{
	const float exponent = -1.0f / (ms / 1000.0f * rate);
	return (float)exp((double)exponent);
}

// Sizes all eight channel slots whatever ex->channels is, so a later change of channel count needs
// no new memory.
void expander_reserve(struct expander_state *ex, uint32_t frames)
{
	if (ex->capacity >= frames)
		return;
	const size_t bytes = frames * sizeof(float);
	for (size_t c = 0; c < 8; c++) {
		ex->envelope[c] = static_cast<float *>(brealloc(ex->envelope[c], bytes));
		ex->runaverage[c] = static_cast<float *>(brealloc(ex->runaverage[c], bytes));
		ex->gain_db[c] = static_cast<float *>(brealloc(ex->gain_db[c], bytes));
	}
	ex->env_in = static_cast<float *>(brealloc(ex->env_in, bytes));
	ex->capacity = frames;
}

void expander_free(struct expander_state *ex)
{
	for (size_t c = 0; c < 8; c++) {
		bfree(ex->envelope[c]);
		bfree(ex->runaverage[c]);
		bfree(ex->gain_db[c]);
		ex->envelope[c] = ex->runaverage[c] = ex->gain_db[c] = nullptr;
	}
	bfree(ex->env_in);
	ex->env_in = nullptr;
	ex->capacity = 0;
}

// At 48 kHz the factor a to the power of 480 is 1/2, which gives the 10 ms half-life. A null plane
// keeps a zeroed envelope and its earlier runave.
static void expander_detect(struct expander_state *ex, float *const planes[], uint32_t n)
{
	/* RMS averaging with a half-life of 10 ms. */
	const float a = powf(2.0f, -100.0f / ex->sample_rate);
	const size_t bytes = n * sizeof(float);

	for (size_t c = 0; c < 8; c++) {
		memset(ex->envelope[c], 0, bytes);
		memset(ex->runaverage[c], 0, bytes);
	}
	memset(ex->env_in, 0, bytes);

	for (size_t c = 0; c < ex->channels; c++) {
		const float *x = planes[c];
		if (!x)
			continue;
		float *r = ex->runaverage[c];
		if (ex->detector == EXPANDER_RMS) {
			r[0] = x[0] * x[0] * (1.0f - a) + a * ex->runave[c];
			ex->env_in[0] = sqrtf(std::max(0.0f, r[0]));
			for (uint32_t j = 1; j < n; j++) {
				r[j] = x[j] * x[j] * (1.0f - a) + a * r[j - 1];
				ex->env_in[j] = sqrtf(r[j]);
			}
		} else {
			for (uint32_t j = 0; j < n; j++) {
				// Squares are stored in peak mode too, so runave is a usable starting point if the
				// detector changes to RMS.
				r[j] = x[j] * x[j];
				ex->env_in[j] = fabsf(x[j]);
			}
		}
		ex->runave[c] = r[n - 1];
		for (uint32_t j = 0; j < n; j++)
			ex->envelope[c][j] = std::max(ex->envelope[c][j], ex->env_in[j]);
	}
}

static void expander_gain(struct expander_state *ex, float *const planes[], uint32_t n)
{
	for (size_t c = 0; c < 8; c++)
		memset(ex->gain_db[c], 0, n * sizeof(float));

	for (size_t c = 0; c < ex->channels; c++) {
		float *g = ex->gain_db[c];
		float *x = planes[c];
		for (uint32_t j = 0; j < n; j++) {
			const float level = gain_to_decibels(ex->envelope[c][j]);
			// With threshold -40 and slope -1, a level of -50 gives a target of -10 dB; a slope of
			// -9 would give -90, held at -60.
			const float diff = ex->threshold - level;
			/* The reduction is clamped at 60 dB. */
			const float target =
			    diff > 0.0f ? std::max(diff * ex->slope, -60.0f) : 0.0f;
			const float prev = j > 0 ? g[j - 1] : ex->gain_db_last[c];
			// A rising gain uses the attack coefficient, a falling one the release. The smoothing
			// works in dB and starts from the previous block's last gain.
			if (target > prev)
				g[j] = (1.0f - ex->attack_gain) * target + ex->attack_gain * prev;
			else
				g[j] = (1.0f - ex->release_gain) * target + ex->release_gain * prev;
			if (x)
				x[j] *= decibels_to_gain(std::min(0.0f, g[j])) * ex->output_gain;
		}
		ex->gain_db_last[c] = g[n - 1];
	}
}

void expander_process(struct expander_state *ex, float *const planes[], uint32_t n)
{
	expander_detect(ex, planes, n);
	expander_gain(ex, planes, n);
}
