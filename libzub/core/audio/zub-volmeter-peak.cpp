// Sample and true peak of one channel's block for the volume meter.
#include "zub-volmeter-peak.h"

#include <math.h>
#include <string.h>

static float max4(const float v[4])
{
	float m = v[0];
	for (int i = 1; i < 4; i++)
		m = v[i] > m ? v[i] : m;
	return m;
}

float zub_volmeter_sample_peak(const float prev[4], const float *samples, size_t count)
{
	float peak = max4(prev);
	for (size_t i = 0; i < count; i++) {
		float v = fabsf(samples[i]);
		peak = v > peak ? v : peak;
	}
	return peak;
}

/* Taps for the window's oldest to newest sample at four points between the two middle
 * ones: sinc(x - p) for p = -1.5, -0.5, 0.5, 1.5 and x = -0.3, -0.1, 0.1, 0.3. */
static const float taps[4][4] = {
    {-0.155915f, 0.935489f, 0.233872f, -0.103943f},
    {-0.216236f, 0.756827f, 0.504551f, -0.189207f},
    {-0.189207f, 0.504551f, 0.756827f, -0.216236f},
    {-0.103943f, 0.233872f, 0.935489f, -0.155915f},
};

float zub_volmeter_true_peak(const float prev[4], const float *samples, size_t count)
{
	float peak = max4(prev);
	float w[4];
	memcpy(w, prev, sizeof(w));

	for (size_t i = 0; i < count; i++) {
		float v = fabsf(samples[i]);
		peak = v > peak ? v : peak;

		w[0] = w[1];
		w[1] = w[2];
		w[2] = w[3];
		w[3] = samples[i];
		for (int t = 0; t < 4; t++) {
			float x = fabsf(w[0] * taps[t][0] + w[1] * taps[t][1] + w[2] * taps[t][2] +
					w[3] * taps[t][3]);
			peak = x > peak ? x : peak;
		}
	}
	return peak;
}

void zub_volmeter_update_prev(float prev[4], const float *samples, size_t count)
{
	if (count >= 4) {
		memcpy(prev, samples + count - 4, 4 * sizeof(float));
		return;
	}
	for (size_t i = 0; i < count; i++) {
		prev[0] = prev[1];
		prev[1] = prev[2];
		prev[2] = prev[3];
		prev[3] = samples[i];
	}
}
