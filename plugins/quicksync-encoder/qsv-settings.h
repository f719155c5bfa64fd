/* The session parameter block of the QuickSync encoders and everything that turns the
 * encoder's settings into it: defaults, the upgrade of older settings, the name tables of
 * target usage and rate control, the latency table and the settings log lines. */
#pragma once

#include "zub-data.h"

#include <cstdint>

/* What a session is opened with (sizes in pixels, bitrates in kbit/s). */
struct qsv_param_t {
	uint16_t nTargetUsage;
	uint16_t nWidth;
	uint16_t nHeight;
	uint16_t nAsyncDepth;
	uint16_t nFpsNum;
	uint16_t nFpsDen;
	uint16_t nTargetBitRate;
	uint16_t nMaxBitRate;
	uint16_t nCodecProfile;
	uint16_t nRateControl;
	uint16_t nAccuracy;
	uint16_t nConvergence;
	uint16_t nQPI;
	uint16_t nQPP;
	uint16_t nQPB;
	uint16_t nLADEPTH;
	uint16_t nKeyIntSec;
	uint16_t nbFrames;
	uint16_t nICQQuality;
	bool bMBBRC;
	bool bCQM;
};

/* The picture and clock the settings are read for. */
struct qsv_video_setup {
	uint32_t width, height;
	uint32_t fps_num, fps_den;
};

/* Rate-control names in form order with their runtime ids; `haswell` marks the ones listed
 * only on Haswell or later. Ends with a null name. */
struct qsv_rate_control {
	const char *name;
	uint16_t id;
	bool haswell;
};
extern const struct qsv_rate_control qsv_rate_controls[];

/* Target-usage names with their values; ends with a null name. */
struct qsv_usage {
	const char *name;
	uint16_t value;
};
extern const struct qsv_usage qsv_usages[];

/* Sets the defaults of every settings key. */
void qsv_settings_defaults(zub_data_t *settings);

/* Converts the keys of older settings ("async_depth", "la_depth", "mbbrc", "CQM") into
 * "latency" and "enhancements" and erases them; settings without them are left alone. */
void qsv_settings_upgrade(zub_data_t *settings);

/* Upgrades the settings, then fills `params` from them for the picture `video` (fields
 * whose setting names nothing known keep their value) and logs the settings lines with
 * the encoder's `name`. */
void qsv_settings_read(struct qsv_param_t *params, zub_data_t *settings,
		       const struct qsv_video_setup *video, const char *name);

/* The name of a rate-control id ("" when unknown). */
const char *qsv_rate_control_name(uint16_t id);
