/* Single precision to IEEE 754 binary16, as the LUT filter uploads its tables. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The half float nearest to f (ties to even), sign kept.  Magnitudes above 65504 give
 * infinity (0x7C00 with the sign), any NaN gives 0x7FFF, results below the normal range
 * become denormals.  Safe on any thread. */
uint16_t half_from_float(float f);

#ifdef __cplusplus
}
#endif
