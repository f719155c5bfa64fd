/* Settings of the QuickSync encoders: defaults, upgrade of older keys, translation into the
 * session parameter block. */
#include "qsv-settings.h"
#include "qsv-platform.h"

#include "util/base.h"
#include "util/dstr.h"

#include <strings.h>

// Turns an encoder's key-value settings into the parameter block a session is opened with.
// qsv_settings_read drives the work: it upgrades older keys in place, looks names up in the
// tables, applies the latency choice, copies the numeric values and logs the result. A name that
// matches no table entry leaves its field as it was, so after an update such a field still holds
// the earlier value. Nothing is kept between calls except what is in the settings and the block.
#define do_log(level, name, format, ...)                                                           \
	blog(level, "[qsv encoder: '%s'] " format, name, ##__VA_ARGS__)

// The ids are compared as plain numbers in log_settings, so a changed id here needs the same
// change there. Loops stop at the null name, which must stay last.
const struct qsv_rate_control qsv_rate_controls[] = {
    {"CBR", 1, false},    {"VBR", 2, false},     {"VCM", 10, true},
    {"CQP", 3, false},    {"AVBR", 4, false},    {"ICQ", 9, true},
    {"LA_ICQ", 11, true}, {"LA_CBR", 13, true},  {"LA_VBR", 8, true},
    {nullptr, 0, false},
};

// Several names share a value: "quality" and "veryslow" both give 1, "balanced" and "medium" both
// give 4.
const struct qsv_usage qsv_usages[] = {
    {"quality", 1}, {"balanced", 4}, {"speed", 7},  {"veryslow", 1}, {"slower", 2},
    {"slow", 3},    {"medium", 4},   {"fast", 5},   {"faster", 6},   {"veryfast", 7},
    {nullptr, 0},
};

static const struct qsv_usage profiles[] = {
    {"baseline", 66}, {"main", 77}, {"high", 100}, {nullptr, 0}};

void qsv_settings_defaults(zub_data_t *settings)
{
	zub_data_set_default_string(settings, "target_usage", "balanced");
	zub_data_set_default_int(settings, "bitrate", 2500);
	zub_data_set_default_int(settings, "max_bitrate", 3000);
	zub_data_set_default_string(settings, "profile", "high");
	zub_data_set_default_string(settings, "rate_control", "CBR");
	zub_data_set_default_int(settings, "accuracy", 1000);
	zub_data_set_default_int(settings, "convergence", 1);
	zub_data_set_default_int(settings, "qpi", 23);
	zub_data_set_default_int(settings, "qpp", 23);
	zub_data_set_default_int(settings, "qpb", 23);
	zub_data_set_default_int(settings, "icq_quality", 23);
	zub_data_set_default_int(settings, "keyint_sec", 3);
	zub_data_set_default_string(settings, "latency", "normal");
	zub_data_set_default_int(settings, "bframes", 3);
	zub_data_set_default_bool(settings, "enhancements", false);
}

// The lookup hands back a reference that has to be released; only its presence matters here.
static bool exists(zub_data_t *settings, const char *name)
{
	zub_data_item_t *item = zub_data_item_byname(settings, name);
	if (!item)
		return false;
	zub_data_item_release(&item);
	return true;
}

static bool is_lookahead(const char *rate_control)
{
	return strcmp(rate_control, "LA_CBR") == 0 || strcmp(rate_control, "LA_VBR") == 0 ||
	       strcmp(rate_control, "LA_ICQ") == 0;
}

// Because the old keys are erased once converted, a second call finds none and leaves a "latency"
// chosen since then untouched.
void qsv_settings_upgrade(zub_data_t *settings)
{
	if (exists(settings, "async_depth") || exists(settings, "la_depth")) {
		long long async_depth =
		    exists(settings, "async_depth") ? zub_data_get_int(settings, "async_depth") : 4;
		long long la_depth =
		    exists(settings, "la_depth") ? zub_data_get_int(settings, "la_depth") : 15;
		zub_data_erase(settings, "async_depth");
		zub_data_erase(settings, "la_depth");

		const char *latency;
		// Only the depth that matters for the rate control counts. With LA_VBR a la_depth of 10
		// gives "low", while 0, 15 or 40 give "normal"; with CBR an async_depth of 1 gives
		// "ultra-low" whatever la_depth says.
		if (is_lookahead(zub_data_get_string(settings, "rate_control")))
			latency = la_depth > 0 && la_depth < 15 ? "low" : "normal";
		else
			latency = async_depth == 1 ? "ultra-low" : "normal";
		zub_data_set_string(settings, "latency", latency);
	}

	if (exists(settings, "mbbrc") || exists(settings, "CQM")) {
		// One flag replaces two, so it is set only if both were on. A missing "mbbrc" counts as on
		// and a missing "CQM" as off: "CQM" true alone enables enhancements, "mbbrc" true alone
		// does not.
		bool mbbrc = exists(settings, "mbbrc") ? zub_data_get_bool(settings, "mbbrc") : true;
		bool cqm = exists(settings, "CQM") ? zub_data_get_bool(settings, "CQM") : false;
		zub_data_erase(settings, "mbbrc");
		zub_data_erase(settings, "CQM");
		zub_data_set_bool(settings, "enhancements", mbbrc && cqm);
	}
}

// Ignores case, and writes *value only on a match.
static void find_value(const struct qsv_usage *table, const char *name, uint16_t *value)
{
	for (; table->name; table++)
		if (strcasecmp(table->name, name) == 0)
			*value = table->value;
}

const char *qsv_rate_control_name(uint16_t id)
{
	for (const struct qsv_rate_control *rc = qsv_rate_controls; rc->name; rc++)
		if (rc->id == id)
			return rc->name;
	return "";
}

static void set_latency(struct qsv_param_t *params, const char *latency,
			const struct qsv_video_setup *video)
{
	// Integer division drops the fraction, so 60000/1001 counts as 59. A zero denominator gives 0
	// instead of dividing by it.
	uint32_t fps = video->fps_den ? video->fps_num / video->fps_den : 0;
	// The lookahead depth is in frames: half a second for "low", a full second for "normal". An
	// unknown name changes neither depth.
	if (strcmp(latency, "ultra-low") == 0) {
		params->nAsyncDepth = 1;
		params->nLADEPTH = 0;
	} else if (strcmp(latency, "low") == 0) {
		params->nAsyncDepth = 4;
		params->nLADEPTH = (uint16_t)(fps / 2);
	} else if (strcmp(latency, "normal") == 0) {
		params->nAsyncDepth = 4;
		params->nLADEPTH = (uint16_t)fps;
	}
	// Zero means no lookahead and must stay zero; other depths are held within 10 to 100. At 15
	// fps "low" gives 7, raised to 10; at 144 fps "normal" is cut to 100.
	if (params->nLADEPTH > 0)
		params->nLADEPTH = params->nLADEPTH < 10    ? 10
				   : params->nLADEPTH > 100 ? 100
							    : params->nLADEPTH;
}

static void log_settings(const struct qsv_param_t *p, const char *name)
{
	// Lists only the values that matter for the chosen mode, by the ids in qsv_rate_controls: 3, 9
	// and 11 work by quality, so they show no target bitrate.
	uint16_t rc = p->nRateControl;
	struct dstr text = {};
	dstr_printf(&text, "[qsv encoder: '%s'] settings:\n\trate_control:   %s", name,
		    qsv_rate_control_name(rc));
	if (rc != 3 && rc != 9 && rc != 11)
		dstr_catf(&text, "\n\ttarget_bitrate: %d", (int)p->nTargetBitRate);
	if (rc == 2 || rc == 10)
		dstr_catf(&text, "\n\tmax_bitrate:    %d", (int)p->nMaxBitRate);
	if (rc == 9 || rc == 11)
		dstr_catf(&text, "\n\tICQ Quality:    %d", (int)p->nICQQuality);
	if (rc == 8 || rc == 11 || rc == 13)
		dstr_catf(&text, "\n\tLookahead Depth:%d", (int)p->nLADEPTH);
	if (rc == 3)
		dstr_catf(&text, "\n\tqpi:            %d\n\tqpb:            %d\n\tqpp:            %d",
			  (int)p->nQPI, (int)p->nQPB, (int)p->nQPP);
	dstr_catf(&text,
		  "\n\tfps_num:        %d\n\tfps_den:        %d\n\twidth:          %d\n\theight:         %d",
		  (int)p->nFpsNum, (int)p->nFpsDen, (int)p->nWidth, (int)p->nHeight);
	// The finished text goes in as an argument, so a percent sign in the encoder's name is not
	// taken for a format.
	blog(LOG_INFO, "%s", text.array);
	do_log(LOG_INFO, name, "debug info:");
	dstr_free(&text);
}

void qsv_settings_read(struct qsv_param_t *params, zub_data_t *settings,
		       const struct qsv_video_setup *video, const char *name)
{
	// Has to run before the reads below, since it may write "latency" and "enhancements".
	qsv_settings_upgrade(settings);

	const char *rate_control = zub_data_get_string(settings, "rate_control");
	int bframes = (int)zub_data_get_int(settings, "bframes");
	// A "bf" value set by the user wins over "bframes".
	if (zub_data_has_user_value(settings, "bf"))
		bframes = (int)zub_data_get_int(settings, "bf");

	find_value(qsv_usages, zub_data_get_string(settings, "target_usage"),
		   &params->nTargetUsage);
	find_value(profiles, zub_data_get_string(settings, "profile"), &params->nCodecProfile);

	// The old "cbr" switch overrides whatever rate control is set, for this read only; the setting
	// itself is not rewritten.
	if (zub_data_get_bool(settings, "cbr")) {
		do_log(LOG_WARNING, name,
		       "\"cbr\" setting has been deprecated for all encoders!  Please set "
		       "\"rate_control\" to \"CBR\" instead.  Forcing CBR mode.  (Note to all: this "
		       "is why you shouldn't use strings for common settings)");
		rate_control = "CBR";
	}
	for (const struct qsv_rate_control *rc = qsv_rate_controls; rc->name; rc++)
		if (strcasecmp(rc->name, rate_control) == 0)
			params->nRateControl = rc->id;

	set_latency(params, zub_data_get_string(settings, "latency"), video);

	params->nWidth = (uint16_t)video->width;
	params->nHeight = (uint16_t)video->height;
	params->nFpsNum = (uint16_t)video->fps_num;
	params->nFpsDen = (uint16_t)video->fps_den;
	params->nTargetBitRate = (uint16_t)zub_data_get_int(settings, "bitrate");
	params->nMaxBitRate = (uint16_t)zub_data_get_int(settings, "max_bitrate");
	params->nAccuracy = (uint16_t)zub_data_get_int(settings, "accuracy");
	params->nConvergence = (uint16_t)zub_data_get_int(settings, "convergence");
	params->nQPI = (uint16_t)zub_data_get_int(settings, "qpi");
	params->nQPP = (uint16_t)zub_data_get_int(settings, "qpp");
	params->nQPB = (uint16_t)zub_data_get_int(settings, "qpb");
	params->nICQQuality = (uint16_t)zub_data_get_int(settings, "icq_quality");
	params->nKeyIntSec = (uint16_t)zub_data_get_int(settings, "keyint_sec");
	// One setting switches both flags together.
	params->bMBBRC = params->bCQM = zub_data_get_bool(settings, "enhancements");

	enum qsv_cpu_platform platform = qsv_get_cpu_platform();
	// On these two platforms B-frames are forced to 0, whatever the settings ask for.
	bool no_bframes = platform == QSV_CPU_PLATFORM_SNB || platform == QSV_CPU_PLATFORM_IVB;
	params->nbFrames = no_bframes ? 0 : (uint16_t)bframes;

	log_settings(params, name);
}
