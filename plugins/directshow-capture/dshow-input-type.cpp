/* The "dshow_input" type record and its callbacks, the "activate" procedure, the capture
 * library's log handler and the registration of the type. */
#include "dshow-input.h"

#include "util/base.h"
#include "zub-module.h"
#include "zub-source-object.h"

#include <stdexcept>

namespace
{

const char *dshow_input_get_name(void *)
{
	return zub_module_text("VideoCaptureDevice");
}

void dshow_activate_proc(void *data, calldata_t *params)
{
	bool active = false;
	calldata_get_bool(params, "active", &active);
	static_cast<DShowInput *>(data)->SetActiveState(active);
}

void *dshow_input_create(zub_data_t *settings, zub_source_t *source)
{
	DShowInput *input = nullptr;
	try {
		input = new DShowInput(source, settings);
	} catch (const std::exception &e) {
		// The constructor throws when its device thread cannot be started; the source then has no
		// instance.
		blog(LOG_ERROR, "Could not create device '%s': %s", zub_source_get_name(source),
		     e.what());
		return nullptr;
	}
	// The procedure keeps the bare instance pointer, so it is added only once construction has
	// succeeded.
	proc_handler_add(zub_source_get_proc_handler(source), "void activate(bool active)",
			 dshow_activate_proc, input);
	return input;
}

void dshow_input_destroy(void *data)
{
	delete static_cast<DShowInput *>(data);
}

void dshow_input_get_defaults(zub_data_t *settings)
{
	// -1 asks for the core's own frame rate, worked out when the device is started.
	zub_data_set_default_int(settings, "frame_interval", -1);
	// 0 uses the device's default format; resolution, frame interval and video format are read
	// only for 1.
	zub_data_set_default_int(settings, "res_type", 0);
	zub_data_set_default_int(settings, "video_format", 0);
	zub_data_set_default_bool(settings, "active", true);
	zub_data_set_default_string(settings, "color_space", "default");
	zub_data_set_default_string(settings, "color_range", "default");
	zub_data_set_default_int(settings, "audio_output_mode", 0);
	zub_data_set_default_bool(settings, "autorotation", true);
	zub_data_set_default_bool(settings, "hw_decode", false);
}

void dshow_input_update(void *data, zub_data_t *settings)
{
	DShowInput *input = static_cast<DShowInput *>(data);
	// An inactive source ignores the change for now: SetActiveState reads the source's settings
	// afresh when it is switched on.
	if (input->Active())
		input->PostActivate(settings);
}

void dshow_input_show(void *data)
{
	// Showing and hiding only queue device actions and leave the active flag alone, so a source
	// hidden this way can start again when shown. The device thread then uses the settings kept
	// earlier.
	DShowInput *input = static_cast<DShowInput *>(data);
	if (input->DeactivateWhenNotShowing() && input->Active())
		input->PostAction(DeviceAction::Activate);
}

void dshow_input_hide(void *data)
{
	DShowInput *input = static_cast<DShowInput *>(data);
	if (input->DeactivateWhenNotShowing() && input->Active())
		input->PostAction(DeviceAction::Deactivate);
}

} // namespace

// The lambda runs once to fill the record; fields it does not name stay zero.
const struct zub_source_info dshow_input_info = [] {
	struct zub_source_info info = {};
	info.id = "dshow_input";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags =
	    ZUB_SOURCE_VIDEO | ZUB_SOURCE_AUDIO | ZUB_SOURCE_ASYNC | ZUB_SOURCE_DO_NOT_DUPLICATE;
	info.get_name = dshow_input_get_name;
	info.create = dshow_input_create;
	info.destroy = dshow_input_destroy;
	info.get_defaults = dshow_input_get_defaults;
	info.get_properties = dshow_input_get_properties;
	info.update = dshow_input_update;
	info.show = dshow_input_show;
	info.hide = dshow_input_hide;
	info.icon_type = 9;
	return info;
}();

void dshow_log_handler(DShow::LogType type, const wchar_t *msg, void *)
{
	int level;
	switch (type) {
	case DShow::LogType::Error:
		level = LOG_ERROR;
		break;
	case DShow::LogType::Warning:
		level = LOG_WARNING;
		break;
	case DShow::LogType::Info:
		level = LOG_INFO;
		break;
	// Debug messages and any type not listed above go to the lowest of these levels.
	default:
		level = LOG_DEBUG;
		break;
	}
	// The message is passed as an argument, not as the format, so a percent sign in it is
	// harmless. A null message is logged as empty text.
	blog(level, "DShow: %s", WideToUtf8(msg ? msg : L"").c_str());
}

void RegisterCaptureSource()
{
	// Set before the type is registered, so that messages from the first source's device already
	// reach the log.
	DShow::SetLogCallback(dshow_log_handler, nullptr);
	zub_register_source_s(&dshow_input_info, sizeof(dshow_input_info));
}
