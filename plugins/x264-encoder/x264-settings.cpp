/* Settings of the x264 encoder: defaults, reading, and the pass that maps them onto x264's
 * parameter block at creation and on reconfiguration. */
#include "x264-settings.h"
#include "x264-log.h"
#include "x264-options.h"

#include "util/base.h"
#include "util/dstr.h"

#include <cstring>

// Turns a settings tree, free option text and the picture's properties into an x264 parameter
// block. The tree is first read into a plain struct; the settings pass then parses the option
// text, at creation resets the block to a preset, writes the mapped values, and applies the
// options on top. That order sets the precedence: options override mapped settings, which override
// the preset, and the profile comes last. The block is the only state carried from one pass to the
// next, so whatever a reconfiguring pass does not write keeps its earlier value.
void zub_x264_get_defaults(zub_data_t *settings)
{
	zub_data_set_default_int(settings, "bitrate", 2500);
	zub_data_set_default_bool(settings, "use_bufsize", false);
	zub_data_set_default_int(settings, "buffer_size", 2500);
	// Zero means that no interval is written, which leaves the preset's own one in place at
	// creation.
	zub_data_set_default_int(settings, "keyint_sec", 0);
	zub_data_set_default_int(settings, "crf", 23);
	zub_data_set_default_string(settings, "rate_control", "CBR");
	zub_data_set_default_string(settings, "preset", "veryfast");
	zub_data_set_default_string(settings, "profile", "");
	zub_data_set_default_string(settings, "tune", "");
	zub_data_set_default_string(settings, "x264opts", "");
	zub_data_set_default_bool(settings, "repeat_headers", false);
}

void x264_settings_read(struct x264_settings *out, zub_data_t *settings)
{
	out->rate_control = zub_data_get_string(settings, "rate_control");
	out->bitrate = (int)zub_data_get_int(settings, "bitrate");
	out->buffer_size = (int)zub_data_get_int(settings, "buffer_size");
	out->use_bufsize = zub_data_get_bool(settings, "use_bufsize");
	out->crf = (int)zub_data_get_int(settings, "crf");
	out->keyint_sec = (int)zub_data_get_int(settings, "keyint_sec");
	// "bf" gets no default above, so a plain read cannot tell an unset value from a chosen 0; this
	// flag can.
	out->has_bf = zub_data_has_user_value(settings, "bf");
	out->bf = (int)zub_data_get_int(settings, "bf");
	out->cbr = zub_data_get_bool(settings, "cbr");
	out->preset = zub_data_get_string(settings, "preset");
	out->profile = zub_data_get_string(settings, "profile");
	out->tune = zub_data_get_string(settings, "tune");
	out->x264opts = zub_data_get_string(settings, "x264opts");
	out->repeat_headers = zub_data_get_bool(settings, "repeat_headers");
}

// The custom buffer switch affects only the last field. For "VBR" with the switch on, all four
// controls show; for "CRF" only the crf control does, whatever the switch says.
struct x264_form_visibility x264_form_visibility_for(const char *rate_control, bool use_bufsize)
{
	const char *mode = rate_control ? rate_control : "";
	bool abr = astrcmpi(mode, "CBR") == 0 || astrcmpi(mode, "ABR") == 0;
	bool crf = astrcmpi(mode, "CRF") == 0;
	return {!abr, !crf, !crf, !crf && use_bufsize};
}

enum video_format x264_choose_format(enum video_format preferred, enum video_format pipeline)
{
	auto usable = [](enum video_format f) {
		return f == VIDEO_FORMAT_I420 || f == VIDEO_FORMAT_NV12 || f == VIDEO_FORMAT_I444;
	};
	if (usable(preferred))
		return preferred;
	if (usable(pipeline))
		return pipeline;
	// NV12 is also what x264_csp_for_format falls back to, so both functions agree on the
	// fallback.
	return VIDEO_FORMAT_NV12;
}

enum x264_rate_mode x264_rate_mode_from_text(const char *text)
{
	if (!text)
		return X264_RATE_CBR;
	if (astrcmpi(text, "ABR") == 0)
		return X264_RATE_ABR;
	if (astrcmpi(text, "VBR") == 0)
		return X264_RATE_VBR;
	if (astrcmpi(text, "CRF") == 0)
		return X264_RATE_CRF;
	return X264_RATE_CBR;
}

// Two seconds at 30000/1001 give 60000 / 1001 = 59 frames. The multiplication comes first to keep
// the fraction of the rate; dividing first would give 29 x 2 = 58. The denominator must not be
// zero, and the product must fit in 32 bits.
uint32_t x264_keyint_frames(uint32_t keyint_sec, uint32_t fps_num, uint32_t fps_den)
{
	return keyint_sec * fps_num / fps_den;
}

int x264_name_index(const char *const *names, const char *name)
{
	for (int i = 0; names[i]; i++)
		if (strcmp(names[i], name) == 0)
			return i;
	// The result is the same for a missing name and for the first entry, so membership has to be
	// tested with x264_name_known instead.
	return 0;
}

bool x264_name_known(const char *const *names, const char *name)
{
	for (int i = 0; names[i]; i++)
		if (strcmp(names[i], name) == 0)
			return true;
	return false;
}

struct x264_vui x264_vui_for_colorspace(enum video_colorspace colorspace)
{
	// BT.709 is the starting point for all three values, and each case changes only what differs:
	// sRGB replaces just the transfer curve, while the two 2100 spaces share primaries and matrix
	// and differ in transfer.
	const char *primaries = "bt709", *transfer = "bt709", *matrix = "bt709";
	switch (colorspace) {
	case VIDEO_CS_601:
		primaries = transfer = matrix = "smpte170m";
		break;
	case VIDEO_CS_SRGB:
		transfer = "iec61966-2-1";
		break;
	case VIDEO_CS_2100_PQ:
	case VIDEO_CS_2100_HLG:
		primaries = "bt2020";
		transfer = colorspace == VIDEO_CS_2100_PQ ? "smpte2084" : "arib-std-b67";
		matrix = "bt2020nc";
		break;
	default:
		break;
	}
	// x264 orders these lists by H.264 code point, so the position is the number to signal:
	// "bt709" gives 1 and "smpte170m" gives 6.
	return {x264_name_index(x264_colorprim_names, primaries),
		x264_name_index(x264_transfer_names, transfer),
		x264_name_index(x264_colmatrix_names, matrix)};
}

int x264_csp_for_format(enum video_format format)
{
	switch (format) {
	case VIDEO_FORMAT_I420:
		return X264_CSP_I420;
	case VIDEO_FORMAT_I444:
		return X264_CSP_I444;
	default:
		return X264_CSP_NV12;
	}
}

/* Option names that would undo what the encoder itself decides about the picture and the
 * preset; they are never handed to x264's option parser. */
static bool option_skipped(const char *name)
{
	static const char *const skipped[] = {"preset",    "profile", "tune",   "fps",
					      "force-cfr", "width",   "height", "opencl"};
	for (const char *s : skipped)
		if (strcmp(name, s) == 0)
			return true;
	return false;
}

static void apply_options(x264_param_t *params, const struct x264_option_list *options,
			  const char *name)
{
	for (size_t i = 0; i < options->ignored.num; i++)
		x264_enc_log(name, LOG_WARNING, "ignoring invalid x264 option: %s",
			     options->ignored.array[i]);

	// Options are applied in written order, so of two pairs with the same name the later one wins.
	// A pair that x264 refuses is logged and the rest still apply.
	for (size_t i = 0; i < options->pairs.num; i++) {
		const struct x264_option *opt = &options->pairs.array[i];
		if (option_skipped(opt->name))
			continue;
		const char *param_name = opt->name;
		// Plain "opencl" was skipped just above; only this long name reaches x264's switch, so
		// nobody turns it on by accident. The test must come after the skip check, or the renamed
		// option would be dropped too.
		if (strcmp(param_name, "opencl_is_experimental_and_potentially_unstable") == 0)
			param_name = "opencl";
		if (x264_param_parse(params, param_name, opt->value) != 0)
			x264_enc_log(name, LOG_WARNING, "x264 param: %s=%s failed", param_name,
				     opt->value);
	}
}

static void map_settings(x264_param_t *params, const struct x264_settings *s,
			 const struct x264_video_setup *video,
			 const struct x264_option_list *options, bool create, char *const *name_ref)
{
	const char *name = *name_ref;
	const char *mode_text = s->rate_control ? s->rate_control : "";
	// The old switch outranks "rate_control", so a tree with both set ends up in CBR mode.
	if (s->cbr) {
		x264_enc_log(name, LOG_WARNING,
			     "\"cbr\" setting has been deprecated for all encoders!  Please set "
			     "\"rate_control\" to \"CBR\" instead.  Forcing CBR mode.  (Note to "
			     "all: this is why you shouldn't use strings for common settings)");
		mode_text = "CBR";
	}
	enum x264_rate_mode mode = x264_rate_mode_from_text(mode_text);

	int bitrate = s->bitrate;
	int buffer_size = s->buffer_size;
	// Constant quality has no rate target. Zero for both values turns off x264's rate buffer
	// (VBV), which would otherwise cap the quality.
	if (mode == X264_RATE_CRF) {
		bitrate = 0;
		buffer_size = 0;
	}

	if (s->keyint_sec != 0)
		params->i_keyint_max = (int)x264_keyint_frames((uint32_t)s->keyint_sec,
							       video->fps_num, video->fps_den);

	params->i_width = (int)video->width;
	params->i_height = (int)video->height;
	// Without a custom size the buffer holds one second: a bitrate of 2500 gives a limit of 2500
	// kbit/s and a buffer of 2500 kbit. A custom size of 5000 at that bitrate would hold two
	// seconds.
	params->rc.i_vbv_buffer_size = s->use_bufsize ? buffer_size : bitrate;
	params->rc.i_vbv_max_bitrate = bitrate;
	params->rc.i_bitrate = bitrate;

	// Frames are evenly spaced, so x264 takes their duration from the frame rate and not from the
	// timestamps.
	params->b_vfr_input = 0;
	params->i_fps_num = video->fps_num;
	params->i_fps_den = video->fps_den;
	// The time base is the inverse of the frame rate, so one timestamp unit is one frame: at
	// 30000/1001 it lasts 1001/30000 of a second.
	params->i_timebase_num = video->fps_den;
	params->i_timebase_den = video->fps_num;

	params->pf_log = x264_enc_log_from_x264;
	// x264 gets the address of the name pointer, not the text. That pointer has to stay at the
	// same place until the encoder is closed.
	params->p_log_private = (void *)name_ref;
	params->i_log_level = X264_LOG_WARNING;

	if (s->has_bf)
		params->i_bframe = s->bf;

	struct x264_vui vui = x264_vui_for_colorspace(video->colorspace);
	params->vui.i_sar_width = 1;
	params->vui.i_sar_height = 1;
	params->vui.b_fullrange = video->range == VIDEO_RANGE_FULL;
	params->vui.i_colorprim = vui.primaries;
	params->vui.i_transfer = vui.transfer;
	params->vui.i_colmatrix = vui.matrix;

	// VBR is quality-driven like CRF, but it keeps the bitrate and buffer limits written above, so
	// it is constant quality with a ceiling. CRF mode reaches this point with those limits at
	// zero.
	if (mode == X264_RATE_VBR || mode == X264_RATE_CRF) {
		params->rc.i_rc_method = X264_RC_CRF;
		params->rc.f_rf_constant = (float)s->crf;
	} else {
		params->rc.i_rc_method = X264_RC_ABR;
	}
	// Filler data pads the stream when the picture needs fewer bits than the rate; this is what
	// sets CBR apart from ABR here.
	if (mode == X264_RATE_CBR)
		params->rc.b_filler = 1;

	params->i_csp = x264_csp_for_format(video->format);

	// Runs after all the mapped values so that an option can override them, as "keyint=120" does
	// with the interval computed above.
	apply_options(params, options, name);

	if (!create)
		return;
	// Most numbers are read back from the block after the options ran, so they show overrides; the
	// mode text and frame rate are still those of the settings and the video.
	x264_enc_log(name, LOG_INFO,
		     "settings:\n"
		     "\trate_control: %s\n"
		     "\tbitrate:      %d\n"
		     "\tbuffer size:  %d\n"
		     "\tcrf:          %d\n"
		     "\tfps_num:      %d\n"
		     "\tfps_den:      %d\n"
		     "\twidth:        %d\n"
		     "\theight:       %d\n"
		     "\tkeyint:       %d\n",
		     mode_text, params->rc.i_vbv_max_bitrate, params->rc.i_vbv_buffer_size,
		     (int)params->rc.f_rf_constant, (int)video->fps_num, (int)video->fps_den,
		     params->i_width, params->i_height, params->i_keyint_max);
}

/* Preset, profile and tune given among the options replace the settings' values when x264
 * knows them. */
static void take_named_options(const struct x264_option_list *options, struct dstr *preset,
			       struct dstr *profile, struct dstr *tune, const char *name)
{
	struct {
		const char *kind;
		const char *const *names;
		struct dstr *target;
	} kinds[] = {
	    {"preset", x264_preset_names, preset},
	    {"profile", x264_profile_names, profile},
	    {"tune", x264_tune_names, tune},
	};

	// With "preset=fast preset=slow" the second value stays. An unknown value is only logged and
	// leaves the earlier choice in place.
	for (size_t i = 0; i < options->pairs.num; i++) {
		const struct x264_option *opt = &options->pairs.array[i];
		for (auto &k : kinds) {
			if (astrcmpi(opt->name, k.kind) != 0)
				continue;
			if (x264_name_known(k.names, opt->value))
				dstr_copy(k.target, opt->value);
			else
				x264_enc_log(name, LOG_WARNING, "Invalid %s: %s", k.kind,
					     opt->value);
		}
	}
}

/* Drops a non-empty value that x264 does not know, with a warning. */
static void drop_unknown(struct dstr *value, const char *const *names, const char *kind,
			 const char *name)
{
	if (dstr_is_empty(value) || x264_name_known(names, value->array))
		return;
	x264_enc_log(name, LOG_WARNING, "Invalid %s: %s", kind, value->array);
	dstr_free(value);
}

static void log_custom_settings(const struct x264_option_list *options, const char *name)
{
	struct dstr text = {};
	dstr_copy(&text, "custom settings: ");
	for (size_t i = 0; i < options->pairs.num; i++)
		dstr_catf(&text, "\n\t%s = %s", options->pairs.array[i].name,
			  options->pairs.array[i].value);
	x264_enc_log(name, LOG_INFO, "%s", text.array);
	dstr_free(&text);
}

bool x264_settings_pass(x264_param_t *params, const struct x264_settings *settings,
			const struct x264_video_setup *video, bool create, char *const *name_ref)
{
	const char *name = *name_ref;
	struct dstr preset = {}, profile = {}, tune = {};
	dstr_copy(&preset, settings->preset ? settings->preset : "");
	dstr_copy(&profile, settings->profile ? settings->profile : "");
	dstr_copy(&tune, settings->tune ? settings->tune : "");
	struct x264_option_list options;
	x264_options_parse(&options, settings->x264opts);

	bool success = true;
	if (create) {
		x264_enc_log(name, LOG_INFO, "---------------------------------");
		take_named_options(&options, &preset, &profile, &tune, name);
		if (!dstr_is_empty(&preset))
			x264_enc_log(name, LOG_INFO, "preset: %s", preset.array);
		if (!dstr_is_empty(&profile))
			x264_enc_log(name, LOG_INFO, "profile: %s", profile.array);
		if (!dstr_is_empty(&tune))
			x264_enc_log(name, LOG_INFO, "tune: %s", tune.array);
		// Tune and preset are checked before the call below because x264 refuses unknown names,
		// which would fail the whole pass. A dropped preset becomes "veryfast" and a dropped tune
		// becomes none.
		drop_unknown(&tune, x264_tune_names, "tune", name);
		drop_unknown(&preset, x264_preset_names, "preset", name);
		success = x264_param_default_preset(
			      params, dstr_is_empty(&preset) ? "veryfast" : preset.array,
			      dstr_is_empty(&tune) ? nullptr : tune.array) == 0;
	}

	// Has to follow the preset call, which rewrites the whole block, and precede the mapping, so
	// that options can still change these flags.
	if (settings->repeat_headers) {
		params->b_aud = 1;
		params->b_repeat_headers = 1;
		params->b_annexb = 1;
	}

	if (success) {
		map_settings(params, settings, video, &options, create, name_ref);
		if (create && options.pairs.num)
			log_custom_settings(&options, name);
		// The profile goes last because it constrains what the preset, settings and options have
		// chosen. Its name is not checked beforehand; a refusal is logged here and the pass still
		// succeeds.
		if (create && !dstr_is_empty(&profile) &&
		    x264_param_apply_profile(params, profile.array) != 0)
			x264_enc_log(name, LOG_WARNING, "Failed to set x264 profile '%s'",
				     profile.array);
	}

	dstr_free(&preset);
	dstr_free(&profile);
	dstr_free(&tune);
	x264_options_free(&options);
	return success;
}
