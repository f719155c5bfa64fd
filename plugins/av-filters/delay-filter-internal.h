/* Instances of the delay filters: the asynchronous delay's queue of borrowed frames and
 * the GPU delay's ring of render targets (both circular buffers of pointers, oldest
 * first). */
#pragma once

#include "video-filter-common.h"
#include "util/circlebuf.h"

struct async_delay_data {
	zub_source_t *source;
	struct circular_buffer frames; /* struct zub_source_frame *, owned by the parent */
	uint64_t last_timestamp;
	uint64_t interval;
	bool delay_reached;
	bool reset_pending;
};

struct gpu_delay_data {
	zub_source_t *source;
	struct circular_buffer frames; /* gs_texrender_t * */
	uint64_t delay;
	uint64_t interval; /* length of one output frame; 0: not known yet */
	uint32_t cx, cy;
	bool target_valid;
	bool processed;
};
