/* "monitor_capture": the root screen or a rectangle of it. */
#include "capture-types.h"

#include <zub-module.h>

#include <algorithm>

// Describes a capture source for the root screen. The reader takes an optional rectangle from the
// settings and leaves the region at its default unless the size is usable; the shared create and
// update callbacks both go through it. The form has no fields for the rectangle, so its four keys
// must already be in the settings.
static CaptureTarget ReadMonitorTarget(zub_data_t *settings)
{
	CaptureTarget target;
	target.cursor = zub_data_get_bool(settings, "capture_cursor");
	// Kept as long long until checked, so a huge stored number cannot wrap into a plausible int.
	const long long width = zub_data_get_int(settings, "width");
	const long long height = zub_data_get_int(settings, "height");
	/* Out-of-range values make an empty region, which shows the whole monitor. */
	if (width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide) {
		// The position is clamped rather than rejected, and before the cast: 20000 becomes 16384,
		// while -100 stays, since a rectangle may start left of the screen.
		target.region.x = (int)std::max(-(long long)kMaxSide,
						std::min((long long)kMaxSide,
							 zub_data_get_int(settings, "x")));
		target.region.y = (int)std::max(-(long long)kMaxSide,
						std::min((long long)kMaxSide,
							 zub_data_get_int(settings, "y")));
		target.region.width = (int)width;
		target.region.height = (int)height;
	}
	return target;
}

static const char *MonitorName(void *)
{
	return module_text("MonitorCapture");
}

static void MonitorDefaults(zub_data_t *settings)
{
	zub_data_set_default_int(settings, "monitor", 0);
	zub_data_set_default_bool(settings, "capture_cursor", true);
	zub_data_set_default_bool(settings, "compatibility", false);
}

/* The X server shows one monitor here: the root screen. */
static zub_properties_t *MonitorProperties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *monitor = zub_properties_add_list(
	    props, "monitor", module_text("Monitor"), ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	// The value 0 matches the default of "monitor", so a new source shows this entry.
	zub_property_list_add_int(monitor, module_text("Screen"), 0);
	zub_properties_add_bool(props, "capture_cursor", module_text("CaptureCursor"));
	zub_properties_add_bool(props, "compatibility", module_text("Compatibility"));
	return props;
}

static zub_source_info MakeMonitorInfo()
{
	zub_source_info info = {};
	info.id = "monitor_capture";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_ASYNC_VIDEO;
	info.get_name = MonitorName;
	info.create = CreateCapture<ReadMonitorTarget>;
	info.destroy = DestroyCapture;
	info.update = UpdateCapture<ReadMonitorTarget>;
	info.get_defaults = MonitorDefaults;
	info.get_properties = MonitorProperties;
	return info;
}

const struct zub_source_info monitor_capture_info = MakeMonitorInfo();
