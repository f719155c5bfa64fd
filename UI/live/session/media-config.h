/* MediaConfig: one media configuration the push address query offers (size, bitrates,
 * frame rate), kept by the session store under its position in the reply. */
#pragma once

#include <cstdint>

struct MediaConfig {
	int32_t width = 0;
	int32_t height = 0;
	int32_t vbit_rate = 0;
	int32_t abit_rate = 0;
	int32_t frame_rate = 0;
};
