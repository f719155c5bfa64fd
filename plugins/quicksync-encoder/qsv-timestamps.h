/* Decode timestamps of one QuickSync encoder.  Runtimes of API 1.6 and older give none, so
 * they are derived from the frame types; the state is per encoder, so that two encoders
 * at once (stream and recording) do not compute each other's. */
#pragma once

#include "qsv-settings.h"

#include <cstdint>

struct qsv_timestamps {
	int64_t shift;    /* GOP size modulo interval, or -1 when the runtime gives the DTS */
	int64_t gop_size; /* pictures per GOP (only with a shift) */
	int64_t previous; /* the last derived DTS */
	bool first;       /* no packet out yet */
};

/* Prepares the state for a session of runtime API version major.minor with `params`. */
void qsv_timestamps_init(struct qsv_timestamps *ts, const struct qsv_param_t *params,
			 unsigned short major, unsigned short minor);

/* The DTS (in frame-rate units) of a packet with presentation time `pts`, the runtime's
 * decode timestamp `runtime_dts` (90 kHz) and frame type `frame_type`. */
int64_t qsv_timestamps_dts(struct qsv_timestamps *ts, int64_t pts, int64_t runtime_dts,
			   uint16_t frame_type, uint32_t fps_num, uint32_t fps_den);
