/* The settings form of the QuickSync encoders, with the visibility rules of each rate
 * control. */
#include "qsv-form.h"
#include "qsv-platform.h"
#include "qsv-settings.h"

#include "zub-module.h"

#include <cstring>
#include <initializer_list>

// Builds the settings form and keeps its fields in step with the chosen rate control.
// qsv_get_properties adds the properties in order, filling its lists from null-terminated tables
// and leaving out what the processor generation does not support. It hangs rate_control_modified
// on the rate control list; when the choice changes, that callback shows the fields the method
// uses and hides the rest. With CQP, for example, the three QP fields appear and both bit rates
// disappear.
static bool rate_control_modified(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	const char *rc = zub_data_get_string(settings, "rate_control");
	auto is = [rc](const char *name) { return strcmp(rc, name) == 0; };

	// The session reads a separate maximum for these two methods only; LA_HRD uses the target bit
	// rate for both limits.
	zub_property_set_visible(zub_properties_get(props, "max_bitrate"),
				 is("VCM") || is("VBR"));
	// This rule lists the exceptions, so a method not named here, such as LA, shows the bit rate.
	zub_property_set_visible(zub_properties_get(props, "bitrate"),
				 !is("CQP") && !is("LA_ICQ") && !is("ICQ"));
	zub_property_set_visible(zub_properties_get(props, "accuracy"), is("AVBR"));
	zub_property_set_visible(zub_properties_get(props, "convergence"), is("AVBR"));
	for (const char *qp : {"qpi", "qpp", "qpb"})
		zub_property_set_visible(zub_properties_get(props, qp), is("CQP"));
	zub_property_set_visible(zub_properties_get(props, "icq_quality"),
				 is("ICQ") || is("LA_ICQ"));
	zub_property_set_visible(zub_properties_get(props, "enhancements"),
				 is("CBR") || is("VBR"));

	// Kept after the last use of rc, a string obtained from the same settings.
	qsv_settings_upgrade(settings);
	return true;
}

// The array must end in a null pointer, which stops the loop. Each string is both the label and
// the stored value, so it must stay untranslated.
static void add_strings(zub_property_t *list, const char *const *items)
{
	for (; *items; items++)
		zub_property_list_add_string(list, *items, *items);
}

zub_properties_t *qsv_get_properties(void *)
{
	static const char *const profiles[] = {"high", "main", "baseline", nullptr};
	static const char *const latencies[] = {"ultra-low", "low", "normal", nullptr};

	// Read once, so that both platform tests below see the same answer.
	enum qsv_cpu_platform platform = qsv_get_cpu_platform();
	zub_properties_t *props = zub_properties_create();

	zub_property_t *list =
	    zub_properties_add_list(props, "target_usage", module_text("TargetUsage"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	for (const struct qsv_usage *u = qsv_usages; u->name; u++)
		zub_property_list_add_string(list, u->name, u->name);

	list = zub_properties_add_list(props, "profile", module_text("Profile"),
				       ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	add_strings(list, profiles);

	zub_properties_add_int(props, "keyint_sec", module_text("KeyframeIntervalSec"), 1, 20, 1);

	list = zub_properties_add_list(props, "rate_control", module_text("RateControl"),
				       ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	// Methods flagged haswell are dropped below HSW (6): IVB (3) and an unknown processor (0) do
	// not get them.
	for (const struct qsv_rate_control *rc = qsv_rate_controls; rc->name; rc++)
		if (!rc->haswell || platform >= QSV_CPU_PLATFORM_HSW)
			zub_property_list_add_string(list, rc->name, rc->name);
	zub_property_set_modified_callback(list, rate_control_modified);

	zub_property_t *p =
	    zub_properties_add_int(props, "bitrate", module_text("Bitrate"), 50, 10000000, 50);
	zub_property_int_set_suffix(p, " Kbps");
	p = zub_properties_add_int(props, "max_bitrate", module_text("MaxBitrate"), 50, 10000000,
				   50);
	zub_property_int_set_suffix(p, " Kbps");

	zub_properties_add_int(props, "accuracy", module_text("Accuracy"), 0, 10000, 1);
	zub_properties_add_int(props, "convergence", module_text("Convergence"), 0, 10, 1);
	zub_properties_add_int(props, "qpi", "QPI", 1, 51, 1);
	zub_properties_add_int(props, "qpp", "QPP", 1, 51, 1);
	zub_properties_add_int(props, "qpb", "QPB", 1, 51, 1);
	zub_properties_add_int(props, "icq_quality", module_text("ICQQuality"), 1, 51, 1);

	list = zub_properties_add_list(props, "latency", module_text("Latency"),
				       ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	add_strings(list, latencies);
	zub_property_set_long_description(list, module_text("Latency.ToolTip"));

	// The session adds one to this number to get the reference distance, so 3 becomes 4.
	zub_properties_add_int(props, "bframes", module_text("B Frames"), 0, 3, 1);

	// SKL is 8, so BDW (7) gets no such box, while an unlisted Intel model (14) does.
	if (platform >= QSV_CPU_PLATFORM_SKL)
		zub_properties_add_bool(props, "enhancements",
					module_text("SubjectiveVideoEnhancements"));
	return props;
}
