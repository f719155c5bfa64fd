/* Decode timestamps of one QuickSync encoder. */
#include "qsv-timestamps.h"

#include <mfxstructures.h>

// Works out each packet's decode timestamp. Init chooses the mode once: with shift -1 the
// runtime's 90 kHz value is only rescaled, otherwise it is built from pts and the previous result,
// so packets must come in output order.
void qsv_timestamps_init(struct qsv_timestamps *ts, const struct qsv_param_t *params,
			 unsigned short major, unsigned short minor)
{
	ts->first = true;
	ts->previous = 0;
	ts->gop_size = 0;
	ts->shift = -1;
	if (major == 1 && minor < 7 && params->nFpsDen) {
		int interval = params->nbFrames + 1;
		// With 3 seconds, 30/1 fps and 3 B-frames, the GOP is 90, the interval 4 and the shift 2.
		ts->gop_size = (int64_t)((float)params->nKeyIntSec * (float)params->nFpsNum /
					 (float)params->nFpsDen);
		ts->shift = ts->gop_size % interval;
	}
}

int64_t qsv_timestamps_dts(struct qsv_timestamps *ts, int64_t pts, int64_t runtime_dts,
			   uint16_t frame_type, uint32_t fps_num, uint32_t fps_den)
{
	int64_t dts;
	if (ts->shift == -1) {
		dts = runtime_dts * fps_num / 90000;
	} else if (ts->first) {
		dts = pts - 3 * (int64_t)fps_den;
	} else if (frame_type & MFX_FRAMETYPE_P) {
		dts = pts - 10 * (int64_t)fps_den;
		ts->previous = dts;
	} else {
		dts = ts->previous + fps_den;
		ts->previous = dts;
	}
	ts->first = false;
	return dts;
}
