/* "window_capture": one top-level window.  Linux has no capture methods to choose:
 * "method", "priority" and "visible" are kept with the source only. */
#include "capture-types.h"

#include <zub-module.h>

// Describes a capture source for one chosen window. The form's list stores a text value, the
// reader passes it on unparsed in the target, and the shared callbacks get the reader as their
// template argument. The reader does not check that the window exists.
static CaptureTarget ReadWindowTarget(zub_data_t *settings)
{
	CaptureTarget target;
	target.window = true;
	target.window_value = zub_data_get_string(settings, "window");
	// The key is "cursor" here but "capture_cursor" in the monitor and game types, so the readers
	// are not interchangeable.
	target.cursor = zub_data_get_bool(settings, "cursor");
	return target;
}

static const char *WindowName(void *)
{
	return module_text("WindowCapture");
}

static void WindowDefaults(zub_data_t *settings)
{
	zub_data_set_default_bool(settings, "cursor", true);
	zub_data_set_default_int(settings, "method", 0);
	zub_data_set_default_int(settings, "priority", 0);
}

static zub_properties_t *WindowProperties(void *)
{
	zub_properties_t *props = zub_properties_create();
	AddWindowListProperty(props);
	zub_properties_add_bool(props, "cursor", module_text("CaptureCursor"));
	return props;
}

static zub_source_info MakeWindowInfo()
{
	zub_source_info info = {};
	info.id = "window_capture";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_ASYNC_VIDEO;
	info.get_name = WindowName;
	info.create = CreateCapture<ReadWindowTarget>;
	info.destroy = DestroyCapture;
	info.update = UpdateCapture<ReadWindowTarget>;
	info.get_defaults = WindowDefaults;
	info.get_properties = WindowProperties;
	return info;
}

const struct zub_source_info window_capture_info = MakeWindowInfo();
