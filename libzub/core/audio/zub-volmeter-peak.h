/* Peak measurement of the volume meter: the sample peak and the interpolated true peak
 * of one channel's block, carried across blocks by the channel's four previous samples.
 * Every sample of the block is measured, whatever the plane's alignment and however many
 * samples follow the last full group of four.  Exported for the meter's tests. */
#pragma once

#include "util/c99defs.h"
#include <stddef.h>

ZUB_EXTERN_C_BEGIN

/* The largest of prev (as stored, with sign) and |samples[i]|. */
EXPORT float zub_volmeter_sample_peak(const float prev[4], const float *samples, size_t count);
/* As the sample peak, with the four values interpolated between each pair of samples
 * (windowed-sinc taps over the last four samples) also taken into the maximum. */
EXPORT float zub_volmeter_true_peak(const float prev[4], const float *samples, size_t count);
/* Keeps the last four samples across blocks: a block of fewer than four shifts prev
 * towards the front and appends its samples. */
EXPORT void zub_volmeter_update_prev(float prev[4], const float *samples, size_t count);

ZUB_EXTERN_C_END
