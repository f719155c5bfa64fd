/* The direct NVENC encoder's process-wide side (the one initialisation of the runtime and
 * the reporting of NVENC results) and its encoder configuration from the settings. */
#include "zox-nvenc.h"
#include "zox-nvenc-internal.h"
#include "ffmpeg-media.h"
#include "nvenc-check.h"

#include "util/base.h"
#include "util/dstr.h"
#include "util/platform.h"

#include <algorithm>
#include <pthread.h>

extern "C" {
#include <libavutil/rational.h>
}

// Brings the NVENC runtime up once per process and turns encoder settings into an initialised
// NVENC encoder. init_nvenc runs init_nvenc_internal under a mutex, which fills this function
// list, and gives later callers the stored result; zox_nvenc_lock_init has to come first.
// init_encoder needs the filled list and an open session: it starts from the preset's
// configuration, overrides it from the settings and derives the number of buffers the instance
// cycles through. Failed NVENC calls go through nv_failed, which logs them and leaves a text on
// the encoder.
NV_ENCODE_API_FUNCTION_LIST nv = {NV_ENCODE_API_FUNCTION_LIST_VER};

namespace
{

// Guards init_tried and init_success. It has no static initialiser, so it may be locked only while
// init_mutex_ready is true.
pthread_mutex_t init_mutex;
bool init_mutex_ready = false;
bool init_tried = false;
bool init_success = false;

struct status_name {
	NVENCSTATUS status;
	const char *name;
};

// A status missing here is still reported by its number, with "Unknown Error" in place of the
// name.
const status_name status_names[] = {
    {NV_ENC_SUCCESS, "NV_ENC_SUCCESS"},
    {NV_ENC_ERR_UNSUPPORTED_DEVICE, "NV_ENC_ERR_UNSUPPORTED_DEVICE"},
    {NV_ENC_ERR_OUT_OF_MEMORY, "NV_ENC_ERR_OUT_OF_MEMORY"},
    {NV_ENC_ERR_INVALID_VERSION, "NV_ENC_ERR_INVALID_VERSION"},
    {NV_ENC_ERR_NEED_MORE_INPUT, "NV_ENC_ERR_NEED_MORE_INPUT"},
    {NV_ENC_ERR_EVENT_NOT_REGISTERD, "NV_ENC_ERR_EVENT_NOT_REGISTERD"},
};

/* Only the stand-in's runtime speaks the structures this encoder is written with. */
void *load_function(void *runtime, const char *name)
{
	// The marker is looked up before the wanted name, so a runtime without it gives null for
	// whatever function is asked for. The log then names the marker instead of the function, which
	// tells the two failures apart.
	void *func = runtime && os_dlsym(runtime, NVENC_STANDIN_MARKER) ? os_dlsym(runtime, name)
									 : nullptr;
	if (!func)
		blog(LOG_ERROR, "[zox-nvenc] Could not load function: %s",
		     runtime && os_dlsym(runtime, NVENC_STANDIN_MARKER) ? name
									: NVENC_STANDIN_MARKER);
	return func;
}

// Loads the runtime, checks its version, then lets it fill nv. Each step that fails sets the
// encoder's last error before returning false.
bool init_nvenc_internal(zub_encoder_t *encoder)
{
	void *runtime = nvenc_load_runtime();
	auto max_ver = (PNVENCODEAPIGETMAXSUPPORTEDVERSION)load_function(
	    runtime, "NvEncodeAPIGetMaxSupportedVersion");
	if (!max_ver) {
		zub_encoder_set_last_error(encoder, "Missing NvEncodeAPIGetMaxSupportedVersion, "
						    "check your video card drivers are up to date.");
		return false;
	}
	uint32_t ver = 0;
	if (NV_FAILED(encoder, max_ver(&ver), "init_nvenc_internal"))
		return false;
	// The version holds the major number above the lowest four bits and the minor number in them:
	// 11.0 is (11 << 4) | 0 = 176 and is refused, 11.1 is 177 and passes. Sessions are opened with
	// API version 11.1, so 11.0 would not be enough.
	if (ver <= ((11u << 4) | 0u)) {
		zub_encoder_set_last_error(encoder, ffmpeg_text("NVENC.OutdatedDriver"));
		blog(LOG_ERROR, "[zox-nvenc] Current driver version does not support this NVENC "
				"version, please upgrade your driver");
		return false;
	}
	auto create = (PNVENCODEAPICREATEINSTANCE)load_function(runtime,
								   "NvEncodeAPICreateInstance");
	if (!create) {
		zub_encoder_set_last_error(encoder, "Missing NvEncodeAPICreateInstance, check "
						    "your video card drivers are up to date.");
		return false;
	}
	return !NV_FAILED(encoder, create(&nv), "init_nvenc_internal");
}

} // namespace

// A repeated call leaves a working mutex alone. The ready flag is read without a lock, so neither
// this nor zox_nvenc_lock_free may run at the same time as init_nvenc.
void zox_nvenc_lock_init(void)
{
	if (!init_mutex_ready)
		init_mutex_ready = pthread_mutex_init(&init_mutex, nullptr) == 0;
}

// The stored result outlives the mutex: after another zox_nvenc_lock_init, init_nvenc returns the
// first outcome without a new attempt.
void zox_nvenc_lock_free(void)
{
	if (init_mutex_ready)
		pthread_mutex_destroy(&init_mutex);
	init_mutex_ready = false;
}

bool init_nvenc(zub_encoder_t *encoder)
{
	// Without the mutex there is no attempt, and the encoder gets no error text from here.
	if (!init_mutex_ready)
		return false;
	pthread_mutex_lock(&init_mutex);
	// A failure is kept just like a success, so it is not retried within the process, and only the
	// encoder that made the attempt gets an error text. Concurrent callers wait on the mutex until
	// the attempt is over.
	if (!init_tried) {
		init_success = init_nvenc_internal(encoder);
		init_tried = true;
	}
	const bool success = init_success;
	pthread_mutex_unlock(&init_mutex);
	return success;
}

NVENCSTATUS nv_create_instance(NV_ENCODE_API_FUNCTION_LIST *list)
{
	auto create = (PNVENCODEAPICREATEINSTANCE)os_dlsym(nvenc_load_runtime(),
							   "NvEncodeAPICreateInstance");
	// A missing function is given a status of its own, so the caller can pass it to NV_FAILED,
	// which shows the outdated-driver text for it.
	return create ? create(list) : NV_ENC_ERR_INVALID_VERSION;
}

const char *nv_error_name(NVENCSTATUS err)
{
	for (const status_name &s : status_names)
		if (s.status == err)
			return s.name;
	return "Unknown Error";
}

// Returns true when the call failed, so callers write "if (NV_FAILED(...)) return false". The
// macro passes the source text of the call expression as call, which is what the messages print.
bool nv_failed(zub_encoder_t *encoder, NVENCSTATUS err, const char *func, const char *call)
{
	if (err == NV_ENC_SUCCESS)
		return false;
	switch (err) {
	case NV_ENC_ERR_UNSUPPORTED_DEVICE:
		zub_encoder_set_last_error(encoder, ffmpeg_text("NVENC.UnsupportedDevice"));
		break;
	case NV_ENC_ERR_OUT_OF_MEMORY:
		zub_encoder_set_last_error(encoder, ffmpeg_text("NVENC.TooManySessions"));
		break;
	case NV_ENC_ERR_INVALID_VERSION:
		zub_encoder_set_last_error(encoder, ffmpeg_text("NVENC.OutdatedDriver"));
		break;
	// These codes have no translated text, so the user sees the function, the call, the number and
	// the name.
	default: {
		struct dstr text = {};
		dstr_printf(&text, "NVENC Error: %s: %s failed: %d (%s)", func, call, (int)err,
			    nv_error_name(err));
		zub_encoder_set_last_error(encoder, text.array);
		dstr_free(&text);
	}
	}
	blog(LOG_ERROR, "[zox-nvenc] %s: %s failed: %d (%s)", func, call, (int)err,
	     nv_error_name(err));
	return true;
}

/* ------------------------------------------------------------------------------------- */

namespace
{

bool has_cap(nvenc_data *enc, NV_ENC_CAPS cap)
{
	NV_ENC_CAPS_PARAM param = {NV_ENC_CAPS_PARAM_VER};
	param.capsToQuery = cap;
	// The status of the query is not looked at; a query that leaves value untouched counts as an
	// unsupported capability.
	int value = 0;
	nv.nvEncGetEncodeCaps(enc->session, NV_ENC_CODEC_H264_GUID, &param, &value);
	return value != 0;
}

// Names are compared without regard to case. "mq" shares the GUID of "hq"; init_encoder sets them
// apart by switching on two-pass rate control for "mq". An unknown name gets the default preset.
NV_ENC_GUID preset_guid(const char *preset)
{
	if (astrcmpi(preset, "hq") == 0 || astrcmpi(preset, "mq") == 0)
		return NV_ENC_PRESET_HQ_GUID;
	if (astrcmpi(preset, "hp") == 0)
		return NV_ENC_PRESET_HP_GUID;
	if (astrcmpi(preset, "ll") == 0)
		return NV_ENC_PRESET_LOW_LATENCY_DEFAULT_GUID;
	if (astrcmpi(preset, "llhq") == 0)
		return NV_ENC_PRESET_LOW_LATENCY_HQ_GUID;
	if (astrcmpi(preset, "llhp") == 0)
		return NV_ENC_PRESET_LOW_LATENCY_HP_GUID;
	return NV_ENC_PRESET_DEFAULT_GUID;
}

void set_colour(NV_ENC_CONFIG_H264_VUI_PARAMETERS &vui, const video_output_info *voi)
{
	vui.videoSignalTypePresentFlag = 1;
	vui.videoFullRangeFlag = voi->range == VIDEO_RANGE_FULL;
	uint32_t value;
	switch (voi->colorspace) {
	case VIDEO_CS_DEFAULT:
	case VIDEO_CS_709:
		value = 1;
		break;
	case VIDEO_CS_601:
		value = 6;
		break;
	// sRGB keeps the primaries and matrix of the 709 case and differs only in the transfer code,
	// so it cannot use the shared assignment at the end.
	case VIDEO_CS_SRGB:
		vui.colourDescriptionPresentFlag = 1;
		vui.colourPrimaries = 1;
		vui.transferCharacteristics = 13;
		vui.colourMatrix = 1;
		return;
	// Other colour spaces leave the description fields as the preset had them; the range flag
	// above is already set.
	default:
		return;
	}
	vui.colourDescriptionPresentFlag = 1;
	vui.colourPrimaries = vui.transferCharacteristics = vui.colourMatrix = value;
}

} // namespace

bool init_encoder(nvenc_data *enc, zub_data_t *settings, bool psycho_aq)
{
	const char *rc = zub_data_get_string(settings, "rate_control");
	int bitrate = (int)zub_data_get_int(settings, "bitrate");
	const int max_bitrate = (int)zub_data_get_int(settings, "max_bitrate");
	int cqp = (int)zub_data_get_int(settings, "cqp");
	const int keyint_sec = (int)zub_data_get_int(settings, "keyint_sec");
	const char *preset = zub_data_get_string(settings, "preset");
	const char *profile = zub_data_get_string(settings, "profile");
	const bool lookahead = zub_data_get_bool(settings, "lookahead");
	const int bf = (int)zub_data_get_int(settings, "bf");
	const bool vbr = astrcmpi(rc, "VBR") == 0;
	const bool repeat_headers = zub_data_get_bool(settings, "repeat_headers");
	const char *name = zub_encoder_get_name(enc->encoder);

	const video_output_info *voi = video_output_get_info(zub_encoder_video(enc->encoder));
	enc->cx = voi->width;
	enc->cy = voi->height;

	NV_ENC_GUID nv_preset = preset_guid(preset);
	const bool twopass = astrcmpi(preset, "mq") == 0;
	const bool hp = astrcmpi(preset, "hp") == 0 || astrcmpi(preset, "llhp") == 0;
	bool lossless = false;
	if (astrcmpi(rc, "lossless") == 0) {
		// On a device without lossless support the chosen preset stays, and the rate control below
		// ends up as constant QP with the configured cqp.
		if (has_cap(enc, NV_ENC_CAPS_SUPPORT_LOSSLESS_ENCODE)) {
			nv_preset = hp ? NV_ENC_PRESET_LOSSLESS_HP_GUID
				       : NV_ENC_PRESET_LOSSLESS_DEFAULT_GUID;
			lossless = true;
		} else {
			blog(LOG_WARNING, "[zox-nvenc: '%s'] lossless encode is not supported, ignoring",
			     name);
		}
	}

	NV_ENC_PRESET_CONFIG preset_config = {NV_ENC_PRESET_CONFIG_VER};
	preset_config.presetCfg.version = NV_ENC_CONFIG_VER;
	if (NV_FAILED(enc->encoder,
		      nv.nvEncGetEncodePresetConfig(enc->session, NV_ENC_CODEC_H264_GUID,
						    nv_preset, &preset_config),
		      "init_encoder"))
		return false;

	// The preset's configuration is copied first and the settings are laid over it; copying later
	// would wipe them out.
	NV_ENC_CONFIG *config = &enc->config;
	*config = preset_config.presetCfg;
	NV_ENC_CONFIG_H264 *h264 = &config->encodeCodecConfig.h264Config;
	NV_ENC_RC_PARAMS *rc_params = &config->rcParams;

	// The key-frame interval in frames, rounded down: 2 seconds at 60000/1001 fps give 120000 /
	// 1001 = 119. Zero seconds means 250 frames.
	const uint32_t gop_size =
	    keyint_sec ? (uint32_t)keyint_sec * voi->fps_num / voi->fps_den : 250;
	// The display aspect ratio is the frame size in lowest terms, so 1920x1080 becomes 16:9.
	int dar_x = 0, dar_y = 0;
	av_reduce(&dar_x, &dar_y, voi->width, voi->height, 1024 * 1024);

	NV_ENC_INITIALIZE_PARAMS *params = &enc->params;
	*params = {};
	params->version = NV_ENC_INITIALIZE_PARAMS_VER;
	params->encodeGUID = NV_ENC_CODEC_H264_GUID;
	params->presetGUID = nv_preset;
	params->encodeWidth = voi->width;
	params->encodeHeight = voi->height;
	params->darWidth = (uint32_t)dar_x;
	params->darHeight = (uint32_t)dar_y;
	params->frameRateNum = voi->fps_num;
	params->frameRateDen = voi->fps_den;
	params->enableEncodeAsync = 1;
	params->enablePTD = 1;
	// This points into enc rather than to a copy, so nvenc_update can change enc->config and pass
	// the same params again. The instance must therefore stay at its address.
	params->encodeConfig = config;

	config->gopLength = gop_size;
	// The distance between P-frames: 2 b-frames give 3, none gives 1.
	config->frameIntervalP = 1 + bf;
	h264->idrPeriod = gop_size;
	if (repeat_headers) {
		h264->repeatSPSPPS = 1;
		h264->disableSPSPPS = 0;
		h264->outputAUD = 1;
	}
	h264->sliceMode = 3;
	h264->sliceModeData = 1;
	h264->useBFramesAsRef = 0;
	set_colour(h264->h264VUIParameters, voi);

	/* Look-ahead needs buffers for its depth on top of the reordering. */
	uint32_t depth = 0;
	const bool lookahead_wanted =
	    has_cap(enc, NV_ENC_CAPS_SUPPORT_LOOKAHEAD) &&
	    (lookahead || rc_params->enableLookahead);
	// The preset's own depth wins over the default of 8.
	if (lookahead_wanted)
		depth = rc_params->enableLookahead ? rc_params->lookaheadDepth : 8;

	// With 2 b-frames the interval is 3, giving 12 buffers; a look-ahead of 8 raises that to 8 + 3
	// + 5 = 16. The output delay is one less than the count, here 15.
	size_t buf_count = std::max<size_t>(4, (size_t)config->frameIntervalP * 4);
	if (lookahead_wanted)
		buf_count = std::max<size_t>(buf_count, depth + config->frameIntervalP + 5);
	buf_count = std::min<size_t>(buf_count, 64);
	enc->buf_count = buf_count;
	enc->output_delay = buf_count - 1;

	enc->lookahead = false;
	if (lookahead_wanted) {
		// The depth the buffers have room for. With 16 buffers and an interval of 3 it is 15 - 3 -
		// 4 = 8, the depth asked for; with 4 b-frames there are 20 buffers, and 19 - 5 - 4 = 10
		// raises the depth from 8 to 10.
		const int bound = (int)enc->output_delay - config->frameIntervalP - 4;
		if (bound >= 0) {
			rc_params->lookaheadDepth = std::max<uint32_t>(depth, (uint32_t)bound);
			rc_params->enableLookahead = 1;
			rc_params->disableIadapt = 0;
			rc_params->disableBadapt = 0;
			enc->lookahead = true;
			enc->lookahead_depth = rc_params->lookaheadDepth;
		} else {
			rc_params->enableLookahead = 0;
		}
	}

	if (has_cap(enc, NV_ENC_CAPS_SUPPORT_TEMPORAL_AQ)) {
		// Both flags are written even when psycho_aq is false, so a preset cannot leave them on.
		rc_params->enableAQ = psycho_aq;
		rc_params->enableTemporalAQ = psycho_aq;
		rc_params->aqStrength = 8;
	} else if (psycho_aq) {
		blog(LOG_WARNING, "[zox-nvenc: '%s'] Ignoring Psycho Visual Tuning request since GPU "
				  "is not capable",
		     name);
	}

	enc->can_change_bitrate =
	    has_cap(enc, NV_ENC_CAPS_SUPPORT_DYN_BITRATE_CHANGE) && !enc->lookahead;

	// VBR is the starting point; the branches below replace it for constant QP and for CBR, which
	// also serves any unknown rate control name.
	rc_params->rateControlMode = twopass ? NV_ENC_PARAMS_RC_VBR_HQ : NV_ENC_PARAMS_RC_VBR;
	if (astrcmpi(rc, "cqp") == 0 || astrcmpi(rc, "lossless") == 0) {
		if (lossless) {
			h264->qpPrimeYZeroTransformBypassFlag = 1;
			cqp = 0;
		}
		rc_params->rateControlMode = NV_ENC_PARAMS_RC_CONSTQP;
		rc_params->constQP.qpInterP = (uint32_t)cqp;
		rc_params->constQP.qpInterB = (uint32_t)cqp;
		rc_params->constQP.qpIntra = (uint32_t)cqp;
		// With a constant QP there is no bitrate to change, so nvenc_update will do nothing. The
		// zeroed bitrate also feeds the rate fields and the log below.
		enc->can_change_bitrate = false;
		bitrate = 0;
	} else if (astrcmpi(rc, "vbr") != 0) {
		h264->outputBufferingPeriodSEI = 1;
		rc_params->rateControlMode =
		    twopass ? NV_ENC_PARAMS_RC_CBR_LOWDELAY_HQ : NV_ENC_PARAMS_RC_CBR;
	}
	h264->outputPictureTimingSEI = 1;
	// The settings are scaled by 1000: 6000 becomes 6000000 bits per second. The VBV buffer then
	// holds one second at the average rate, and only VBR has a separate maximum.
	rc_params->averageBitRate = (uint32_t)bitrate * 1000;
	rc_params->maxBitRate = vbr ? (uint32_t)max_bitrate * 1000 : (uint32_t)bitrate * 1000;
	rc_params->vbvBufferSize = (uint32_t)bitrate * 1000;

	// A lossless encode with any other profile name keeps the profile of its preset.
	if (astrcmpi(profile, "main") == 0)
		config->profileGUID = NV_ENC_H264_PROFILE_MAIN_GUID;
	else if (astrcmpi(profile, "baseline") == 0)
		config->profileGUID = NV_ENC_H264_PROFILE_BASELINE_GUID;
	else if (!lossless)
		config->profileGUID = NV_ENC_H264_PROFILE_HIGH_GUID;

	// This must come before init_bitstreams and init_textures, which create their resources on the
	// initialised encoder.
	if (NV_FAILED(enc->encoder, nv.nvEncInitializeEncoder(enc->session, params),
		      "init_encoder"))
		return false;

	enc->bframes = bf;
	// bitrate and cqp are logged as used, not as configured: constant QP shows bitrate 0, and
	// lossless shows cqp 0.
	blog(LOG_INFO,
	     "[zox-nvenc: '%s'] settings:\n"
	     "\trate_control: %s\n"
	     "\tbitrate:      %d\n"
	     "\tcqp:          %d\n"
	     "\tkeyint:       %d\n"
	     "\tpreset:       %s\n"
	     "\tprofile:      %s\n"
	     "\twidth:        %d\n"
	     "\theight:       %d\n"
	     "\t2-pass:       %s\n"
	     "\tb-frames:     %d\n"
	     "\tlookahead:    %s\n"
	     "\tpsycho_aq:    %s\n",
	     name, rc, bitrate, cqp, (int)gop_size, preset, profile, (int)enc->cx, (int)enc->cy,
	     twopass ? "true" : "false", bf, enc->lookahead ? "true" : "false",
	     psycho_aq ? "true" : "false");
	return true;
}
