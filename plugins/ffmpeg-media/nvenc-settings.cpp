/* NVENC defaults and the settings form shared by the FFmpeg and the direct encoder. */
#include "nvenc-settings.h"
#include "ffmpeg-media.h"

#include "util/base.h"
#include "util/dstr.h"

#include <initializer_list>

namespace
{

// Matches the form to the chosen mode: CBR shows "bitrate", VBR adds "max_bitrate", CQP shows only
// "cqp", and lossless shows none of the three. An unknown mode is treated like CBR.
bool rate_control_modified(zub_properties_t *ppts, zub_property_t *, zub_data_t *settings)
{
	const char *rc = zub_data_get_string(settings, "rate_control");
	const bool cqp = astrcmpi(rc, "CQP") == 0;
	const bool vbr = astrcmpi(rc, "VBR") == 0;
	const bool lossless = astrcmpi(rc, "lossless") == 0;

	zub_property_set_visible(zub_properties_get(ppts, "bitrate"), !cqp && !lossless);
	zub_property_set_visible(zub_properties_get(ppts, "max_bitrate"), vbr);
	zub_property_set_visible(zub_properties_get(ppts, "cqp"), cqp);

	/* Lossless coding exists only for the quality ("mq") and performance ("hp") presets. */
	zub_property_t *preset = zub_properties_get(ppts, "preset");
	const size_t count = zub_property_list_item_count(preset);
	// Goes by position: nvenc_properties_internal adds "mq" at 0 and "hp" at 3, so reordering the
	// presets there means changing these numbers too. Lossless disables items 1, 2, 4, 5 and 6;
	// another mode enables all seven again.
	for (size_t i = 0; i < count; i++)
		zub_property_list_item_disable(preset, i, lossless && i != 0 && i != 3);
	return true;
}

} // namespace

// The values must stay within what nvenc_properties_internal offers: "cqp" 20 lies in 1 to 30,
// "bf" 2 in 0 to 4, and "hq" and "high" are list entries.
void nvenc_defaults(zub_data_t *settings)
{
	zub_data_set_default_string(settings, "rate_control", "CBR");
	zub_data_set_default_int(settings, "bitrate", 2500);
	zub_data_set_default_int(settings, "max_bitrate", 5000);
	zub_data_set_default_int(settings, "cqp", 20);
	zub_data_set_default_int(settings, "keyint_sec", 0);
	zub_data_set_default_string(settings, "preset", "hq");
	zub_data_set_default_string(settings, "profile", "high");
	zub_data_set_default_bool(settings, "psycho_aq", true);
	zub_data_set_default_int(settings, "gpu", 0);
	zub_data_set_default_int(settings, "bf", 2);
	zub_data_set_default_bool(settings, "repeat_headers", false);
}

// The keys given here are the ones nvenc_defaults fills and rate_control_modified looks up, so a
// renamed key must change in all three places.
zub_properties_t *nvenc_properties_internal(bool direct)
{
	zub_properties_t *props = zub_properties_create();

	zub_property_t *p =
	    zub_properties_add_list(props, "rate_control", ffmpeg_text("RateControl"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	for (const char *mode : {"CBR", "CQP", "VBR"})
		zub_property_list_add_string(p, mode, mode);
	// The label is looked up as text while the stored value is "lossless", the word
	// rate_control_modified compares with.
	zub_property_list_add_string(p, ffmpeg_text("Lossless"), "lossless");
	zub_property_set_modified_callback(p, rate_control_modified);

	p = zub_properties_add_int(props, "bitrate", ffmpeg_text("Bitrate"), 50, 300000, 50);
	zub_property_int_set_suffix(p, " Kbps");
	p = zub_properties_add_int(props, "max_bitrate", ffmpeg_text("MaxBitrate"), 50, 300000, 50);
	zub_property_int_set_suffix(p, " Kbps");
	zub_properties_add_int(props, "cqp", ffmpeg_text("NVENC.CQLevel"), 1, 30, 1);
	zub_properties_add_int(props, "keyint_sec", ffmpeg_text("KeyframeIntervalSec"), 0, 10, 1);

	p = zub_properties_add_list(props, "preset", ffmpeg_text("Preset"), ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_STRING);
	// The bare preset name is what gets stored; the label comes from a text key built from it,
	// such as "NVENC.Preset.llhq". A new preset needs a text under such a key.
	for (const char *preset : {"mq", "hq", "default", "hp", "ll", "llhq", "llhp"}) {
		struct dstr key = {};
		dstr_printf(&key, "NVENC.Preset.%s", preset);
		zub_property_list_add_string(p, ffmpeg_text(key.array), preset);
		dstr_free(&key);
	}

	p = zub_properties_add_list(props, "profile", ffmpeg_text("Profile"), ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_STRING);
	for (const char *profile : {"high", "main", "baseline"})
		zub_property_list_add_string(p, profile, profile);

	if (direct) {
		p = zub_properties_add_bool(props, "lookahead", ffmpeg_text("NVENC.LookAhead"));
		zub_property_set_long_description(p, ffmpeg_text("NVENC.LookAhead.ToolTip"));
		// Invisible in the form, so the switch changes only through the settings themselves.
		p = zub_properties_add_bool(props, "repeat_headers", "repeat_headers");
		zub_property_set_visible(p, false);
	}

	p = zub_properties_add_bool(props, "psycho_aq", ffmpeg_text("NVENC.PsychoVisualTuning"));
	zub_property_set_long_description(p, ffmpeg_text("NVENC.PsychoVisualTuning.ToolTip"));
	zub_properties_add_int(props, "gpu", ffmpeg_text("GPU"), 0, 8, 1);
	zub_properties_add_int(props, "bf", ffmpeg_text("BFrames"), 0, 4, 1);
	return props;
}
