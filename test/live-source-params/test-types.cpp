/* The test camera and game capture types: lists, a button and counters, no pictures. */
#include "test-types.h"

#include "zub-module.h"
#include "zub.h"

#include <cstring>

// Builds two async video inputs on one shared create and destroy pair: a camera with device,
// resolution and button properties, and a capture type with an empty property set. Choosing a
// device runs a callback that refills the resolution list from the settings. A button press and a
// capture update each do no more than raise a global atomic counter, which a test can read from
// another thread.
std::atomic<int> test_camera_config_presses{0};
std::atomic<int> test_game_updates{0};

namespace
{

/* An instance of either type. */
struct Camera {
	zub_source_t *source;
};

const char *camera_name(void *)
{
	return "Test Camera";
}

void *camera_create(zub_data_t *, zub_source_t *source)
{
	return new Camera{source};
}

void camera_destroy(void *data)
{
	delete static_cast<Camera *>(data);
}

// Empties the list before filling it, so going from A (two sizes) to B leaves 1920x1080 alone, and
// an id that matches neither device leaves no sizes.
bool device_modified(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	zub_property_t *res = zub_properties_get(props, "resolution");
	zub_property_list_clear(res);
	const char *device = zub_data_get_string(settings, "video_device_id");
	if (strcmp(device, kTestCameraA) == 0) {
		zub_property_list_add_string(res, "1280x720", "1280x720");
		zub_property_list_add_string(res, "640x480", "640x480");
	} else if (strcmp(device, kTestCameraB) == 0) {
		zub_property_list_add_string(res, "1920x1080", "1920x1080");
	}
	return true;
}

bool config_clicked(zub_properties_t *, zub_property_t *, void *)
{
	test_camera_config_presses++;
	return false;
}

zub_properties_t *camera_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *devices = zub_properties_add_list(
	    props, "video_device_id", "Device", ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	zub_property_list_add_string(devices, "Camera A", kTestCameraA);
	zub_property_list_add_string(devices, "Camera B", kTestCameraB);
	zub_property_set_modified_callback(devices, device_modified);
	// Starts empty; the sizes come from device_modified, which finds this list by the name
	// "resolution".
	zub_properties_add_list(props, "resolution", "Resolution", ZUB_COMBO_TYPE_LIST,
				ZUB_COMBO_FORMAT_STRING);
	zub_properties_add_button(props, "video_config", "Configure Video", config_clicked);
	return props;
}

const char *game_name(void *)
{
	return "Test Game Capture";
}

zub_properties_t *game_properties(void *)
{
	return zub_properties_create();
}

void game_update(void *, zub_data_t *)
{
	test_game_updates++;
}

zub_source_info input_type(const char *id, const char *(*name)(void *))
{
	zub_source_info info = {};
	info.id = id;
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_ASYNC_VIDEO;
	info.get_name = name;
	info.create = camera_create;
	info.destroy = camera_destroy;
	return info;
}

} // namespace

void register_test_types()
{
	// A known camera id ends the whole call, so the capture type is skipped with it.
	if (zub_source_get_display_name("dshow_input"))
		return;
	// Static storage keeps the info at the same address after this function returns.
	static zub_source_info camera = input_type("dshow_input", camera_name);
	camera.get_properties = camera_properties;
	zub_register_source(&camera);

	static zub_source_info game = input_type("game_capture", game_name);
	game.get_properties = game_properties;
	game.update = game_update;
	zub_register_source(&game);
}
