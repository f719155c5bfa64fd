/* "game_capture": a game's window, copied like any window.  Linux has no game hooks:
 * "anti_cheat_hook", "hook_rate", the overlay and scaling keys are kept with the source
 * only. */
#include "capture-types.h"

#include <zub-module.h>

// Describes a capture source to the core as a table of callbacks. ReadGameTarget turns settings
// into a CaptureTarget and is passed as a template argument to the shared create and update
// callbacks, so both read settings the same way. The form and the defaults must use the reader's
// key names.
static CaptureTarget ReadGameTarget(zub_data_t *settings)
{
	CaptureTarget target;
	target.window = true;
	target.window_value = zub_data_get_string(settings, "window");
	target.cursor = zub_data_get_bool(settings, "capture_cursor");
	return target;
}

static const char *GameName(void *)
{
	return module_text("GameCapture");
}

static void GameDefaults(zub_data_t *settings)
{
	zub_data_set_default_string(settings, "capture_mode", "window");
	zub_data_set_default_bool(settings, "capture_cursor", true);
	zub_data_set_default_bool(settings, "anti_cheat_hook", true);
}

static zub_properties_t *GameProperties(void *)
{
	zub_properties_t *props = zub_properties_create();
	AddWindowListProperty(props);
	zub_properties_add_bool(props, "capture_cursor", module_text("CaptureCursor"));
	zub_properties_add_bool(props, "anti_cheat_hook", module_text("AntiCheatHook"));
	return props;
}

static zub_source_info MakeGameInfo()
{
	zub_source_info info = {};
	info.id = "game_capture";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_ASYNC_VIDEO;
	info.get_name = GameName;
	info.create = CreateCapture<ReadGameTarget>;
	info.destroy = DestroyCapture;
	info.update = UpdateCapture<ReadGameTarget>;
	info.get_defaults = GameDefaults;
	info.get_properties = GameProperties;
	return info;
}

// The extern declaration has to come first, from capture-types.h: without it this const would be
// local to the file and the module entry could not link to it.
const struct zub_source_info game_capture_info = MakeGameInfo();
